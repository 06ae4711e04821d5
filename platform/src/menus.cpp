/*
 * Builds menus, menu bars and menu fields on QMenu, QMenuBar and QPushButton. A MenuItem is tied
 * to a QAction; when Qt reports it triggered, the item puts its own mark back, updates a radio
 * menu and posts its message through the looper of its target. Menus own their items, items own
 * their submenus, and a bar or field owns the menu given to it, with plain pointers leading back
 * up. A field with a long menu opens a searchable pop-up list instead, which ends in the same
 * QAction. Accessibility support and functions that drive that list with synthetic input come
 * last.
 */
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/src/private.h"

namespace kw {

namespace {

// Items of a pop-up menu shown with Go(where, false) do not send their messages.
bool g_suppressInvoke = false;

// Our labels are plain text: a '&' shows as itself. mnemonic is the index of the character to
// underline (Alt with it opens a menu of the bar), -1 for none.
QString action_text(const std::string& label, int mnemonic = -1) {
    const QString plain = detail::qs(label);
    QString t;
    t.reserve(plain.size() + 2);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // Qt reads a single '&' as the mark of the next character and a double one as the
        // character itself. So "Save & exit" with mnemonic 0 becomes "&Save && exit".
        if (i == mnemonic) {
            t += QLatin1Char('&');
        }
        if (plain[i] == QLatin1Char('&')) {
            t += QLatin1String("&&");
        } else {
            t += plain[i];
        }
    }
    return t;
}

// The first character of title not taken by an earlier title: a plain Latin letter if there
// is one (Alt with a Polish letter is not typed on a Polish keyboard), else any letter or digit.
int pick_mnemonic(const QString& title, std::vector<QChar>* taken) {
    // Pass 0 accepts ASCII letters only, pass 1 letters and digits of any script. After "Plik" has
    // taken p, "Pomoc" finds p taken and gets o, at index 1.
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < title.size(); ++i) {
            const QChar c = title[i];
            const bool latin = c.unicode() < 128 && c.isLetter();
            if (pass == 0 ? !latin : !c.isLetterOrNumber()) {
                continue;
            }
            // Kept in lower case, so that P and p count as the same key.
            const QChar key = c.toLower();
            if (std::find(taken->begin(), taken->end(), key) == taken->end()) {
                taken->push_back(key);
                return static_cast<int>(i);
            }
        }
    }
    // No character was free; action_text then marks nothing, since no index equals -1.
    return -1;
}

} // namespace

namespace detail {

void open_chooser(MenuField* field);

// Whether the menu is too long to be shown as one: its items that can be chosen.
bool wants_chooser(const kw::Menu* menu) {
    int32 choosable = 0;
    for (int32 i = 0; i < menu->CountItems(); ++i) {
        const MenuItem* item = menu->ItemAt(i);
        // The Chooser constructor leaves out the same items, so this is also the number of rows it
        // will have.
        if (!item->IsSeparator() && item->Submenu() == nullptr) {
            ++choosable;
        }
    }
    return choosable > MenuField::kMenuFieldItems;
}

// Presses on the button of a long menu open the chooser instead of the menu.
class ChooserOpener : public QObject {
public:
    // Set by the MenuField constructor and cleared by its destructor. While it is null, events
    // pass through untouched.
    MenuField* field = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The length is counted again on each event, so a menu that grows or shrinks changes over
        // without being told.
        if (field == nullptr || field->Menu() == nullptr || !wants_chooser(field->Menu())) {
            return QObject::eventFilter(watched, event);
        }
        bool opens = false;
        // Qt reports the second press of a quick pair as a double click. Left out here, it would
        // reach the button and open the ordinary menu.
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            opens = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Down opens the list only together with Alt; alone it goes on to the button.
            opens = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                    key->key() == Qt::Key_Enter || key->key() == Qt::Key_F4 ||
                    (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier) != 0);
        }
        if (!opens) {
            return QObject::eventFilter(watched, event);
        }
        // The event is swallowed even when the button is disabled, so it does not get through to
        // the ordinary menu either way.
        if (static_cast<QWidget*>(watched)->isEnabled()) {
            open_chooser(field);
        }
        return true;
    }
};

// The label and the button of a menu field side by side, parted at the divider. The button shows
// the label of the menu's title item, which MenuItem::SetLabel copies to it.
struct MenuFieldImpl : ViewImpl {
    MenuFieldImpl() : ViewImpl(new ViewWidget) {
        label = new QLabel(widget);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        button = new QPushButton(widget);
        // In a dialog an auto-default button with the focus would take the Return key meant for
        // the dialog's default button.
        button->setAutoDefault(false);
        // Screen readers find the field's menu below this button (install_accessibility).
        button->setProperty("kw_menufield", true);
        // An event filter sees the button's events before the button does, which lets the opener
        // step in ahead of the menu set on it.
        button->installEventFilter(&opener);
        // Focus given to the field as a whole lands on the button.
        widget->setFocusProxy(button);
    }
    QLabel* label;
    QPushButton* button;
    ChooserOpener opener;
    // Negative means not set: effectiveDivider then works the value out from the label.
    float divider = -1;

    // A divider that was set is used as it is. Otherwise a label 62.4 wide gives 67.4, which
    // layout rounds to 67, and an empty label gives 0, so the button takes the whole width.
    float effectiveDivider() const {
        if (divider >= 0) {
            return divider;
        }
        return label->text().isEmpty()
                   ? 0
                   : static_cast<float>(
                         QFontMetricsF(label->font()).horizontalAdvance(label->text())) +
                         5;
    }
    float minHeight() const override {
        return static_cast<float>(QFontMetrics(widget->font()).height() + 6);
    }
    QWidget* focusTarget() override { return button; }
    void layout() override {
        const int w = widget->width();
        const int h = widget->height();
        // Kept within 0 and w so that neither part gets a negative width; in a field narrower than
        // the divider the button shrinks to 0.
        const int d = std::clamp(static_cast<int>(std::lround(effectiveDivider())), 0, w);
        label->setGeometry(0, 0, d, h);
        label->setVisible(d > 0 && !label->text().isEmpty());
        button->setGeometry(d, 0, w - d, h);
    }
    // Either pointer may be null when the caller wants only one of the sizes.
    void preferredSize(float* w, float* h) override {
        if (w != nullptr) {
            *w = effectiveDivider() + static_cast<float>(button->sizeHint().width());
        }
        if (h != nullptr) {
            *h = std::max(minHeight(), static_cast<float>(button->sizeHint().height()));
        }
    }
    void applyFont() override {
        if (font) {
            label->setFont(to_qfont(*font));
            button->setFont(to_qfont(*font));
            // An automatic divider depends on the width of the label's text, so a new font moves
            // the button too.
            layout();
        }
    }
};

struct MenuBarImpl : ViewImpl {
    // Keeps the bar inside the window on platforms that would move it to a shared bar of the
    // desktop.
    MenuBarImpl() : ViewImpl(new QMenuBar) { bar()->setNativeMenuBar(false); }
    QMenuBar* bar() const { return static_cast<QMenuBar*>(widget); }
    float minHeight() const override { return MenuBar::PreferredHeight(); }
    // Owns the items placed straight on the bar. Whole menus are kept apart, in MenuBar::menus_.
    std::vector<std::unique_ptr<MenuItem>> items;
};

// Copies the item's state to its QAction. The fields of the item are the truth and the action only
// mirrors them, so each setter changes a field and then calls this.
void MenuItemImpl::applyToAction() {
    // The action is null after the submenu that supplied it was deleted directly; see the Menu
    // destructor.
    if (action == nullptr) {
        return;
    }
    if (!separator) {
        // Only an item on a bar gets an underlined character; anywhere else a stored index is
        // ignored.
        action->setText(action_text(label, bar != nullptr ? mnemonic : -1));
    }
    action->setEnabled(enabled);
    if (submenu == nullptr && !separator) {
        // Checkable follows the mark, so an unmarked item does not show an empty check box.
        action->setCheckable(marked);
        action->setChecked(marked);
    }
    if (shortcut != 0 && submenu == nullptr) {
        // Qt's key codes for ASCII letters are those of the capitals: 's' (115) becomes 83, which
        // is Qt::Key_S. The cast to unsigned char is needed because toupper is undefined for
        // negative values other than EOF.
        const auto key = static_cast<Qt::Key>(std::toupper(static_cast<unsigned char>(shortcut)));
        // Control is part of the combination in each case; the flags can only add Shift and Alt to
        // it.
        Qt::KeyboardModifiers mods = Qt::ControlModifier;
        if ((modifiers & B_SHIFT_KEY) != 0) {
            mods |= Qt::ShiftModifier;
        }
        if ((modifiers & B_OPTION_KEY) != 0) {
            mods |= Qt::AltModifier;
        }
        action->setShortcut(QKeySequence(QKeyCombination(mods, key)));
        action->setShortcutContext(Qt::WindowShortcut);
    } else if (submenu == nullptr) {
        // Takes away an earlier key after SetShortcut was called with 0.
        action->setShortcut(QKeySequence());
    }
}

// Reached from QAction::triggered, whether the pick came from a menu, a shortcut or the chooser.
// The mark is settled first and the message posted last.
void MenuItemImpl::chosen() {
    // The toolkit toggles checkable actions itself; the marks are ours.
    applyToAction();
    if (menu != nullptr && menu->IsRadioMode()) {
        // Done even when messages are suppressed, so a pop-up shown without delivery still moves
        // its radio mark.
        item->SetMarked(true);
    }
    if (!g_suppressInvoke) {
        if (menu != nullptr) {
            if (kw::Window* w = menu->Window(); w != nullptr && w->Impl() != nullptr) {
                // Called before Invoke, so what it commits is done before the message is queued.
                commit_focused_text(w->Impl()->top);
            }
        }
        item->Invoke();
    }
}

// Climbs to whatever holds the menu: a bar, a field, or the menu above it and so on up. A free
// pop-up menu belongs to no window and gives null, so its items need a target of their own.
kw::Window* MenuImpl::window() const {
    if (bar != nullptr) {
        return bar->Window();
    }
    if (field != nullptr) {
        return field->Window();
    }
    if (supermenu != nullptr) {
        return supermenu->Window();
    }
    return nullptr;
}

// Called when an item becomes marked or a marked one is added, not when a mark is taken away. In a
// radio menu with A4 marked, marking A5 clears A4; with labelFromMarked the superitem is then
// renamed to A5, and for a menu field that changes the button.
void MenuImpl::markedChanged(MenuItem* marked) {
    if (radio) {
        for (MenuItem* other : items) {
            if (other != marked && other->IsMarked()) {
                other->Impl()->marked = false;
                other->Impl()->applyToAction();
            }
        }
    }
    if (labelFromMarked && superitem != nullptr) {
        superitem->SetLabel(marked->Label());
    }
}

} // namespace detail

// ---- MenuItem ----

MenuItem::MenuItem(const char* label, kw::Message* message, char shortcut, uint32 modifiers)
    : impl_(std::make_unique<detail::MenuItemImpl>()) {
    init_kit();
    impl_->item = this;
    impl_->label = detail::str(label);
    // The item takes the message over and deletes it, so the caller must not.
    impl_->message.reset(message);
    impl_->shortcut = shortcut;
    impl_->modifiers = modifiers;
    impl_->action = new QAction(action_text(impl_->label));
    // The action is also the context of the connection, so the connection ends together with the
    // action.
    QObject::connect(impl_->action, &QAction::triggered, impl_->action,
                     [impl = impl_.get()] { impl->chosen(); });
    impl_->applyToAction();
}

MenuItem::MenuItem(kw::Menu* submenu, kw::Message* message)
    : impl_(std::make_unique<detail::MenuItemImpl>()) {
    init_kit();
    impl_->item = this;
    impl_->message.reset(message);
    if (submenu == nullptr) {
        // With no submenu the item still gets an action, as Menu::AddItem passes the action on to
        // the toolkit. It is not connected, so choosing it does nothing.
        impl_->action = new QAction;
        return;
    }
    impl_->submenu.reset(submenu);
    impl_->label = submenu->Name();
    // The action belongs to the QMenu and is deleted with it, hence ownsAction is false.
    impl_->action = submenu->Impl()->qmenu->menuAction();
    impl_->ownsAction = false;
    // The way back from the menu to this item; SetEnabled and the label of a marked item go
    // through it.
    submenu->Impl()->superitem = this;
    impl_->applyToAction();
}

MenuItem::MenuItem(SeparatorTag) : impl_(std::make_unique<detail::MenuItemImpl>()) {
    init_kit();
    impl_->item = this;
    impl_->separator = true;
    impl_->action = new QAction;
    impl_->action->setSeparator(true);
}

MenuItem::~MenuItem() {
    // Taken out of its menu first, while the action is still there to be removed from the QMenu.
    if (impl_->menu != nullptr) {
        impl_->menu->RemoveItem(this);
    }
    if (impl_->field != nullptr) {
        impl_->field = nullptr;
    }
    // reset() empties the pointer before it deletes the menu, so the Menu destructor finds that
    // this item no longer holds it and leaves the item alone.
    impl_->submenu.reset();
    if (impl_->ownsAction) {
        delete impl_->action;
    }
}

void MenuItem::SetLabel(const char* label) {
    impl_->label = detail::str(label);
    impl_->applyToAction();
    // A new label may have lost its underlined character or may free one for others, so the whole
    // bar is lettered again.
    if (impl_->bar != nullptr) {
        impl_->bar->AssignMnemonics();
    }
    // Only the title item of a menu field has this pointer set; its label is what the button
    // shows.
    if (impl_->field != nullptr) {
        static_cast<detail::MenuFieldImpl*>(impl_->field->Impl())
            ->button->setText(action_text(impl_->label));
    }
}

const char* MenuItem::Label() const {
    return impl_->label.c_str();
}

void MenuItem::SetMarked(bool marked) {
    // A separator stays unmarked whatever is asked.
    impl_->marked = marked && !impl_->separator;
    impl_->applyToAction();
    // Only a new mark is reported. Taking a mark away leaves the other items, and a label copied
    // from the marked item, as they are.
    if (impl_->marked && impl_->menu != nullptr) {
        impl_->menu->Impl()->markedChanged(this);
    }
}

bool MenuItem::IsMarked() const {
    return impl_->marked;
}

void MenuItem::SetEnabled(bool enabled) {
    impl_->enabled = enabled;
    impl_->applyToAction();
}

bool MenuItem::IsEnabled() const {
    return impl_->enabled;
}

void MenuItem::SetShortcut(char shortcut, uint32 modifiers) {
    impl_->shortcut = shortcut;
    impl_->modifiers = modifiers;
    impl_->applyToAction();
}

char MenuItem::Shortcut(uint32* modifiers) const {
    if (modifiers != nullptr) {
        *modifiers = impl_->modifiers;
    }
    return impl_->shortcut;
}

// Takes the new message over and deletes the previous one; a pointer got earlier from Message() is
// then no longer valid.
void MenuItem::SetMessage(kw::Message* message) {
    impl_->message.reset(message);
}

kw::Message* MenuItem::Message() const {
    return impl_->message.get();
}

uint32 MenuItem::Command() const {
    // 0 also stands for an item without a message, so Menu::FindItem checks for the message before
    // it compares commands.
    return impl_->message != nullptr ? impl_->message->what : 0;
}

status_t MenuItem::SetTarget(Handler* target) {
    // Kept apart from the token, to tell a target never set, where the menu's window steps in,
    // from one that was set and has since been deleted, where Target() gives null.
    impl_->hasTarget = target != nullptr;
    impl_->targetToken = target != nullptr ? target->Token() : 0;
    return B_OK;
}

Handler* MenuItem::Target() const {
    if (impl_->hasTarget) {
        return handler_for_token(impl_->targetToken);
    }
    return impl_->menu != nullptr ? impl_->menu->Window() : nullptr;
}

// Posts the given message, or else the item's own one. The failures are told apart: no message
// gives B_BAD_VALUE, a disabled item B_ERROR, and a target that is gone or has no looper
// B_BAD_HANDLER. The message is only queued here; the handler gets it later, from the event loop.
status_t MenuItem::Invoke(const kw::Message* message) {
    const kw::Message* m = message != nullptr ? message : impl_->message.get();
    if (m == nullptr) {
        return B_BAD_VALUE;
    }
    if (!impl_->enabled) {
        return B_ERROR;
    }
    Handler* target = Target();
    kw::Looper* looper = target != nullptr ? target->Looper() : nullptr;
    if (looper == nullptr) {
        return B_BAD_HANDLER;
    }
    return looper->PostMessage(m, target == looper ? nullptr : target);
}

void MenuItem::SetDetail(const char* detail) {
    // Not passed to the QAction: the detail appears, and can be searched for, only in the chooser
    // of a long menu field.
    impl_->detail = detail::str(detail);
}

const char* MenuItem::Detail() const {
    return impl_->detail.c_str();
}

kw::Menu* MenuItem::Submenu() const {
    return impl_->submenu.get();
}

kw::Menu* MenuItem::Menu() const {
    return impl_->menu;
}

bool MenuItem::IsSeparator() const {
    return impl_->separator;
}

SeparatorItem::SeparatorItem() : MenuItem(SeparatorTag{}) {}

// ---- Menu ----

Menu::Menu(const char* name, menu_layout) : impl_(std::make_unique<detail::MenuImpl>()) {
    init_kit();
    impl_->menu = this;
    impl_->name = detail::str(name);
    impl_->qmenu = std::make_unique<QMenu>();
    // The title is what the QMenu's own action shows once the menu sits in a bar or in another
    // menu.
    impl_->qmenu->setTitle(action_text(impl_->name));
}

Menu::~Menu() {
    // The list is copied and emptied, and each item's way back cleared, because an item that still
    // had a menu would call RemoveItem while the items are being walked.
    std::vector<MenuItem*> items = impl_->items;
    impl_->items.clear();
    for (MenuItem* item : items) {
        item->Impl()->menu = nullptr;
        delete item;
    }
    // The title item of a menu field is ours: once it is gone it must not be looked at.
    if (impl_->superitem == impl_->ownSuperitem.get()) {
        impl_->superitem = nullptr;
    }
    impl_->ownSuperitem.reset();
    if (impl_->superitem != nullptr && impl_->superitem->Impl()->submenu.get() == this) {
        // Deleted directly while an item held it: the item lets go of it and of its action,
        // which goes with the toolkit menu.
        static_cast<void>(impl_->superitem->Impl()->submenu.release());
        impl_->superitem->Impl()->action = nullptr;
    }
}

bool Menu::AddItem(MenuItem* item) {
    return AddItem(item, CountItems());
}

bool Menu::AddItem(MenuItem* item, int32 index) {
    // An item can be in one menu at a time. On failure the caller still owns it; on success the
    // menu does.
    if (item == nullptr || item->Impl()->menu != nullptr) {
        return false;
    }
    // An index out of range is moved to the nearest end: -3 inserts at the front, 99 appends.
    index = std::clamp<int32>(index, 0, CountItems());
    // Looked up before the insertion shifts the indexes. A null action makes insertAction append.
    QAction* before =
        index < CountItems() ? impl_->items[static_cast<size_t>(index)]->Impl()->action : nullptr;
    impl_->items.insert(impl_->items.begin() + index, item);
    item->Impl()->menu = this;
    if (Menu* sub = item->Submenu()) {
        sub->Impl()->supermenu = this;
    }
    impl_->qmenu->insertAction(before, item->Impl()->action);
    // An item marked beforehand takes over the mark of a radio menu as it is added.
    if (item->IsMarked()) {
        impl_->markedChanged(item);
    }
    return true;
}

bool Menu::AddItem(Menu* submenu) {
    if (submenu == nullptr) {
        return false;
    }
    // The menu gets a wrapping item, which owns it from then on.
    return AddItem(new MenuItem(submenu));
}

bool Menu::AddSeparatorItem() {
    return AddItem(new SeparatorItem);
}

// Takes the item out without deleting it, so ownership goes back to the caller. False means it was
// not in this menu; submenus are not searched.
bool Menu::RemoveItem(MenuItem* item) {
    auto it = std::find(impl_->items.begin(), impl_->items.end(), item);
    if (it == impl_->items.end()) {
        return false;
    }
    impl_->items.erase(it);
    // The action is null when the item's submenu was deleted directly.
    if (item->Impl()->action != nullptr) {
        impl_->qmenu->removeAction(item->Impl()->action);
    }
    item->Impl()->menu = nullptr;
    if (Menu* sub = item->Submenu()) {
        sub->Impl()->supermenu = nullptr;
    }
    return true;
}

MenuItem* Menu::RemoveItem(int32 index) {
    MenuItem* item = ItemAt(index);
    if (item != nullptr) {
        RemoveItem(item);
    }
    return item;
}

bool Menu::RemoveItems(int32 index, int32 count, bool deleteItems) {
    // An empty or misplaced range succeeds only if nothing was to be removed.
    if (index < 0 || count < 0 || index >= CountItems()) {
        return count == 0;
    }
    // Removes at the same index each time, since the rest move down. Of 5 items, index 3 with
    // count 4 removes two and then stops at the end, which still counts as success.
    for (int32 i = 0; i < count && index < CountItems(); ++i) {
        MenuItem* item = RemoveItem(index);
        // Without deleteItems the removed items belong to the caller again, who must already have
        // pointers to them.
        if (deleteItems) {
            delete item;
        }
    }
    return true;
}

int32 Menu::CountItems() const {
    return static_cast<int32>(impl_->items.size());
}

MenuItem* Menu::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems()) {
        return nullptr;
    }
    return impl_->items[static_cast<size_t>(index)];
}

int32 Menu::IndexOf(const MenuItem* item) const {
    auto it = std::find(impl_->items.begin(), impl_->items.end(), item);
    return it == impl_->items.end() ? -1 : static_cast<int32>(it - impl_->items.begin());
}

// Searches depth first, in menu order: an item is compared before its submenu is entered, so the
// item that holds a submenu can itself be the result. With equal labels the first one met wins.
MenuItem* Menu::FindItem(const char* label) const {
    const std::string l = detail::str(label);
    for (MenuItem* item : impl_->items) {
        if (!item->IsSeparator() && l == item->Label()) {
            return item;
        }
        if (Menu* sub = item->Submenu()) {
            if (MenuItem* found = sub->FindItem(label)) {
                return found;
            }
        }
    }
    return nullptr;
}

MenuItem* Menu::FindItem(uint32 command) const {
    for (MenuItem* item : impl_->items) {
        // Without the check for a message, command 0 would match the first item that has none.
        if (item->Message() != nullptr && item->Command() == command) {
            return item;
        }
        if (Menu* sub = item->Submenu()) {
            if (MenuItem* found = sub->FindItem(command)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Gives the first marked item of this menu only; submenus are not entered.
MenuItem* Menu::FindMarked() const {
    for (MenuItem* item : impl_->items) {
        if (item->IsMarked()) {
            return item;
        }
    }
    return nullptr;
}

const char* Menu::Name() const {
    return impl_->name.c_str();
}

void Menu::SetName(const char* name) {
    impl_->name = detail::str(name);
    // A menu added to a bar as such has neither a supermenu nor a superitem. Its title carries the
    // underlined character, so the bar sets it again along with the others.
    if (impl_->bar != nullptr && impl_->supermenu == nullptr && impl_->superitem == nullptr) {
        impl_->bar->AssignMnemonics();
    } else {
        impl_->qmenu->setTitle(action_text(impl_->name));
    }
}

void Menu::SetRadioMode(bool on) {
    // Sets the flag only. Items already marked stay as they are until the next one is marked.
    impl_->radio = on;
}
bool Menu::IsRadioMode() const {
    return impl_->radio;
}
void Menu::SetLabelFromMarked(bool on) {
    impl_->labelFromMarked = on;
}
bool Menu::IsLabelFromMarked() const {
    return impl_->labelFromMarked;
}

// Reaches the items present now, submenus included; items added later need a target of their own
// or fall back to the window.
status_t Menu::SetTargetForItems(Handler* target) {
    for (MenuItem* item : impl_->items) {
        item->SetTarget(target);
        if (Menu* sub = item->Submenu()) {
            sub->SetTargetForItems(target);
        }
    }
    return B_OK;
}

void Menu::SetEnabled(bool enabled) {
    impl_->enabled = enabled;
    impl_->qmenu->setEnabled(enabled);
    // Greys the entry that leads to this menu as well.
    if (impl_->superitem != nullptr) {
        impl_->superitem->SetEnabled(enabled);
    }
}

bool Menu::IsEnabled() const {
    return impl_->enabled;
}

MenuItem* Menu::Superitem() const {
    return impl_->superitem;
}

Menu* Menu::Supermenu() const {
    return impl_->supermenu;
}

kw::Window* Menu::Window() const {
    return impl_->window();
}

// ---- PopUpMenu ----

PopUpMenu::PopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : Menu(name, layout) {
    SetRadioMode(radioMode);
    SetLabelFromMarked(labelFromMarked);
}

PopUpMenu::~PopUpMenu() = default;

MenuItem* PopUpMenu::Go(Point where, bool deliversMessage) {
    // The old value is put back instead of false, because exec() runs an event loop in which
    // another Go may be called.
    const bool old = g_suppressInvoke;
    g_suppressInvoke = !deliversMessage;
    // Blocks until the menu closes. The chosen action fires meanwhile, so MenuItemImpl::chosen
    // sees the flag set above. The point is in screen coordinates.
    QAction* chosen = Impl()->qmenu->exec(
        QPoint(static_cast<int>(std::lround(where.x)), static_cast<int>(std::lround(where.y))));
    g_suppressInvoke = old;
    if (chosen == nullptr) {
        return nullptr;
    }
    for (MenuItem* item : Impl()->items) {
        // Only this menu's own items are compared, so a pick inside a submenu gives null here.
        if (item->Impl()->action == chosen) {
            return item;
        }
    }
    return nullptr;
}

// ---- MenuBar ----

MenuBar::MenuBar(Rect frame, const char* name, uint32 resizingMode, menu_layout, bool)
    : View(std::make_unique<detail::MenuBarImpl>(), frame, name, resizingMode, B_WILL_DRAW) {}

MenuBar::~MenuBar() {
    auto* impl = static_cast<detail::MenuBarImpl*>(Impl());
    for (auto& item : impl->items) {
        // Cleared before anything is deleted, so no item or menu on its way out asks this bar for
        // new mnemonics. Items and menus go here, while the toolkit bar still exists.
        item->Impl()->bar = nullptr;
    }
    impl->items.clear();
    for (auto& m : menus_) {
        m->Impl()->bar = nullptr;
    }
    menus_.clear();
}

bool MenuBar::AddItem(Menu* menu) {
    if (menu == nullptr) {
        return false;
    }
    menu->Impl()->bar = this;
    static_cast<detail::MenuBarImpl*>(Impl())->bar()->addMenu(menu->Impl()->qmenu.get());
    // The bar owns the menu from here on.
    menus_.emplace_back(menu);
    // The new title needs a character that the titles before it have not taken.
    AssignMnemonics();
    return true;
}

bool MenuBar::AddItem(MenuItem* item) {
    if (item == nullptr) {
        return false;
    }
    auto* impl = static_cast<detail::MenuBarImpl*>(Impl());
    if (Menu* sub = item->Submenu()) {
        // Lets the submenu, and the menus below it, find their window through the bar.
        sub->Impl()->bar = this;
    }
    impl->bar()->addAction(item->Impl()->action);
    impl->items.emplace_back(item);
    item->Impl()->bar = this;
    AssignMnemonics();
    return true;
}

// Letters the whole bar from scratch, so the result depends on the current titles alone. Menus
// choose before single items, each in the order added: "Plik", "Edycja" and "Pomoc" get p, e and
// o. A title with nothing free is shown without an underline.
void MenuBar::AssignMnemonics() {
    std::vector<QChar> taken;
    for (const auto& m : menus_) {
        detail::MenuImpl* mi = m->Impl();
        mi->mnemonic = pick_mnemonic(detail::qs(mi->name), &taken);
        mi->qmenu->setTitle(action_text(mi->name, mi->mnemonic));
    }
    for (const auto& item : static_cast<detail::MenuBarImpl*>(Impl())->items) {
        detail::MenuItemImpl* ii = item->Impl();
        ii->mnemonic = pick_mnemonic(detail::qs(ii->label), &taken);
        ii->applyToAction();
    }
}

// Counts menus and single items together, while SubmenuAt takes an index among the menus alone.
int32 MenuBar::CountItems() const {
    return static_cast<int32>(menus_.size() +
                              static_cast<detail::MenuBarImpl*>(Impl())->items.size());
}

Menu* MenuBar::SubmenuAt(int32 index) const {
    if (index < 0 || index >= static_cast<int32>(menus_.size())) {
        return nullptr;
    }
    return menus_[static_cast<size_t>(index)].get();
}

// Compares the names of the bar's own menus; submenus are not entered.
Menu* MenuBar::FindMenu(const char* name) const {
    const std::string n = detail::str(name);
    for (const auto& m : menus_) {
        if (n == m->Name()) {
            return m.get();
        }
    }
    return nullptr;
}

MenuItem* MenuBar::FindItem(const char* label) const {
    for (const auto& m : menus_) {
        // Each menu is searched with its submenus before the next one is tried.
        if (MenuItem* item = m->FindItem(label)) {
            return item;
        }
    }
    return nullptr;
}

MenuItem* MenuBar::FindItem(uint32 command) const {
    for (const auto& m : menus_) {
        if (MenuItem* item = m->FindItem(command)) {
            return item;
        }
    }
    return nullptr;
}

status_t MenuBar::SetTargetForItems(Handler* target) {
    for (const auto& m : menus_) {
        m->SetTargetForItems(target);
    }
    return B_OK;
}

void MenuBar::GetPreferredSize(float* width, float* height) {
    Impl()->preferredSize(width, height);
    // Never lower than the measured height, also for a bar that is still empty.
    if (height != nullptr) {
        *height = std::max(*height, PreferredHeight());
    }
}

float MenuBar::PreferredHeight() {
    init_kit();
    // Measured again when the application font changes.
    static QFont measured;
    static float height = -1;
    if (height < 0 || QApplication::font() != measured) {
        measured = QApplication::font();
        // A throwaway bar with one entry is measured, as an empty one would not show the height of
        // a line of text. The title matters only for its font.
        QMenuBar probe;
        probe.setNativeMenuBar(false);
        probe.addMenu(QStringLiteral("Plik"));
        height = static_cast<float>(probe.sizeHint().height());
    }
    return height;
}

// ---- MenuField ----

namespace detail {

// Gives a menu field without a label an accessible name taken from the labelled text control just
// to its left, so a screen reader can say what the field picks. Works through the whole tree of
// views below root.
void name_pickers(View* root) {
    if (root == nullptr) {
        return;
    }
    for (int32 i = 0; i < root->CountChildren(); ++i) {
        View* child = root->ChildAt(i);
        name_pickers(child);
        auto* field = dynamic_cast<MenuField*>(child);
        if (field == nullptr || *field->Label() != '\0') {
            continue;
        }
        const Rect f = field->Frame();
        const TextControl* beside = nullptr;
        // Only siblings are compared, so both frames are measured within the same parent.
        for (int32 j = 0; j < root->CountChildren(); ++j) {
            auto* tc = dynamic_cast<const TextControl*>(root->ChildAt(j));
            if (tc == nullptr || *tc->Label() == '\0') {
                continue;
            }
            const Rect t = tc->Frame();
            // The two overlap vertically; merely touching edges do not count as one row.
            const bool sameRow = t.top < f.bottom && f.top < t.bottom;
            // The nearest control on the left wins: for a field starting at 200, one ending at 198
            // beats one ending at 120. The extra 1 still accepts a control that ends at 201.
            if (sameRow && t.right <= f.left + 1 &&
                (beside == nullptr || t.right > beside->Frame().right)) {
                beside = tc;
            }
        }
        if (beside != nullptr) {
            static_cast<MenuFieldImpl*>(field->Impl())
                ->button->setAccessibleName(accessible_label(beside->Label()));
        }
    }
}

} // namespace detail

namespace {
detail::MenuFieldImpl* mfi(const MenuField* f) {
    return static_cast<detail::MenuFieldImpl*>(f->Impl());
}
} // namespace

// Takes the menu over; without one it makes an empty menu, so the other methods can count on
// menu_. The menu should be filled beforehand if the button is to show its marked item.
MenuField::MenuField(Rect frame, const char* name, const char* label, kw::Menu* menu,
                     uint32 resizingMode, uint32 flags)
    : View(std::make_unique<detail::MenuFieldImpl>(), frame, name, resizingMode, flags),
      menu_(menu != nullptr ? menu : new kw::Menu("")), label_(detail::str(label)) {
    auto* impl = mfi(this);
    impl->opener.field = this;
    impl->label->setText(detail::qs(label));
    // Named by its label; without one the button's text (the choice) names it.
    impl->button->setAccessibleName(detail::accessible_label(label_));
    menu_->Impl()->field = this;
    // Qt opens this menu on a press by itself. For a long one the opener's filter gets in first.
    impl->button->setMenu(menu_->Impl()->qmenu.get());
    // The title item: what the button shows.
    auto* title = new kw::MenuItem(menu_->Name(), nullptr);
    // Set before SetLabel is called below, as that is how the text gets to the button.
    title->Impl()->field = this;
    title->Impl()->superOf = menu_.get();
    // The title is in no item list, so the menu owns it through this separate pointer and deletes
    // it itself.
    menu_->Impl()->ownSuperitem.reset(title);
    menu_->Impl()->superitem = title;
    // With labelFromMarked the button starts with the marked item, if there is one, and otherwise
    // with the menu's name.
    kw::MenuItem* marked = menu_->IsLabelFromMarked() ? menu_->FindMarked() : nullptr;
    title->SetLabel(marked != nullptr ? marked->Label() : menu_->Name());
    impl->layout();
}

MenuField::~MenuField() {
    // Events that still reach the button during the destruction no longer lead to the field.
    mfi(this)->opener.field = nullptr;
    if (menu_ != nullptr) {
        menu_->Impl()->field = nullptr;
        // The button lets go of the QMenu before menu_.reset() deletes it.
        mfi(this)->button->setMenu(nullptr);
    }
    menu_.reset();
}

kw::Menu* MenuField::Menu() const {
    return menu_.get();
}

kw::MenuItem* MenuField::MenuItem() const {
    return menu_->Superitem();
}

void MenuField::SetLabel(const char* label) {
    label_ = detail::str(label);
    mfi(this)->label->setText(detail::qs(label));
    mfi(this)->button->setAccessibleName(detail::accessible_label(label_));
    // The automatic divider follows the width of the label, so the button may have to move.
    Impl()->layout();
}

const char* MenuField::Label() const {
    return label_.c_str();
}

void MenuField::SetDivider(float x) {
    // NaN and infinity are ignored. A negative value becomes 0, as a negative divider is kept to
    // mean not set; after a valid call the automatic width does not come back.
    if (std::isfinite(x)) {
        mfi(this)->divider = std::max(0.0f, x);
        Impl()->layout();
    }
}

float MenuField::Divider() const {
    return mfi(this)->effectiveDivider();
}

void MenuField::SetEnabled(bool enabled) {
    mfi(this)->button->setEnabled(enabled);
    mfi(this)->label->setEnabled(enabled);
}

bool MenuField::IsEnabled() const {
    return mfi(this)->button->isEnabled();
}

void MenuField::GetPreferredSize(float* width, float* height) {
    Impl()->preferredSize(width, height);
}

// ---- The chooser of a long menu field ----

namespace detail {

namespace {

// Every word typed is found in the label or the detail, letter case ignored.
bool matches(const QStringList& words, const QString& label, const QString& detail) {
    // With no words the loop does not run and the row matches, so an empty search shows the whole
    // list. Two words may be found in different places, one in the label and one in the detail.
    for (const QString& w : words) {
        if (!label.contains(w, Qt::CaseInsensitive) && !detail.contains(w, Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

// The pop-up of a long menu field: a search line above a list of the menu's items. The keyboard
// stays with the search line, which hands the movement keys on to the list. Picking a row triggers
// the QAction of the item, so marks and messages go the same way as from an ordinary menu.
class Chooser : public QFrame {
public:
    explicit Chooser(MenuField* field) : QFrame(nullptr, Qt::Popup) {
        setObjectName(QStringLiteral("kw_chooser"));
        // Nobody keeps a pointer to own the pop-up: closing it also deletes it.
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        const QString title = qs(field->Label()).remove(QLatin1Char(':')).trimmed();
        setAccessibleName(title.isEmpty() ? QStringLiteral("Wybór") : title);
        search_ = new QLineEdit(this);
        search_->setObjectName(QStringLiteral("kw_chooser_search"));
        search_->setPlaceholderText(QStringLiteral("Szukaj…"));
        search_->setAccessibleName(QStringLiteral("Szukaj"));
        search_->setClearButtonEnabled(true);
        list_ = new QTreeWidget(this);
        list_->setObjectName(QStringLiteral("kw_chooser_list"));
        list_->setRootIsDecorated(false);
        list_->setUniformRowHeights(true);
        list_->setHeaderHidden(true);
        list_->setAllColumnsShowFocus(true);
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        list_->setAccessibleName(listNameOf(field));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(4);
        layout->addWidget(search_);
        layout->addWidget(list_);

        bool details = false;
        QTreeWidgetItem* marked = nullptr;
        const kw::Menu* menu = field->Menu();
        for (int32 i = 0; i < menu->CountItems(); ++i) {
            kw::MenuItem* item = menu->ItemAt(i);
            if (item->IsSeparator() || item->Submenu() != nullptr) {
                continue;
            }
            auto* row = new QTreeWidgetItem(list_, {qs(item->Label()), qs(item->Detail())});
            row->setDisabled(!item->IsEnabled());
            // QPointer turns null when the action is deleted, which can happen if the menu is
            // changed while the list is open.
            actions_.emplace_back(item->Impl()->action);
            // The place in actions_ is not the menu index, as skipped items have no row: with A, a
            // separator and B, item B is 2 in the menu and 1 here.
            row->setData(0, Qt::UserRole, static_cast<int>(actions_.size() - 1));
            details = details || *item->Detail() != '\0';
            if (item->IsMarked() && marked == nullptr) {
                marked = row;
            }
        }
        // The second column appears only if some item has a detail.
        list_->setColumnCount(details ? 2 : 1);
        list_->header()->setStretchLastSection(true);
        list_->resizeColumnToContents(0);
        list_->setColumnWidth(0, list_->columnWidth(0) + 16);
        // Starts at the current choice, so Return right after opening picks it again.
        list_->setCurrentItem(marked != nullptr ? marked : firstShown());

        search_->installEventFilter(this);
        QObject::connect(search_, &QLineEdit::textChanged, this, [this] { filter(); });
        QObject::connect(search_, &QLineEdit::returnPressed, this,
                         [this] { choose(list_->currentItem()); });
        QObject::connect(list_, &QTreeWidget::itemClicked, this,
                         [this](QTreeWidgetItem* row) { choose(row); });
        QObject::connect(list_, &QTreeWidget::itemActivated, this,
                         [this](QTreeWidgetItem* row) { choose(row); });
        // Focus given to the pop-up goes to the search line, so typing works at once.
        setFocusProxy(search_);
    }

    void place(const QWidget* button) {
        const QFontMetrics fm(list_->font());
        // Room for at least 1 and at most 16 rows; the rest is reached by scrolling.
        const int rows = std::min(16, std::max(1, list_->topLevelItemCount()));
        const int wanted = std::max({button->width(), 360, list_->columnWidth(0) + 200});
        QPoint at = button->mapToGlobal(QPoint(0, button->height()));
        QSize size(wanted, search_->sizeHint().height() + rows * (fm.height() + 4) + 20);
        if (const QScreen* screen = button->screen()) {
            const QRect room = screen->availableGeometry();
            size = size.boundedTo(room.size());
            // No room below the button, so the pop-up goes above it. With the screen ending at
            // 1000, a button from 870 to 900 and a height of 300, 1200 is too far and y becomes
            // 870 - 300 = 570, but not less than the top of the screen.
            if (at.y() + size.height() > room.bottom()) {
                at.setY(
                    std::max(room.top(), button->mapToGlobal(QPoint(0, 0)).y() - size.height()));
            }
            // QRect::right() is left + width - 1, so a pop-up as wide as a screen of 1920 would
            // give an upper bound of -1. The inner max keeps it at the left edge, because
            // std::clamp needs a lower bound not above the upper one.
            at.setX(std::clamp(at.x(), room.left(),
                               std::max(room.left(), room.right() - size.width())));
        }
        resize(size);
        move(at);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == search_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: {
                // Sent without modifiers, so Shift or Control held down does not change how the
                // list moves or selects.
                QKeyEvent copy(QEvent::KeyPress, key->key(), Qt::NoModifier);
                QCoreApplication::sendEvent(list_, &copy);
                if (list_->currentItem() != nullptr) {
                    // Makes the row that Return will pick visible as selected, although the list
                    // does not have the focus.
                    list_->currentItem()->setSelected(true);
                }
                return true;
            }
            case Qt::Key_Escape:
                close();
                return true;
            default:
                break;
            }
        }
        return QFrame::eventFilter(watched, event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // For an Escape that does not come through the search line, for instance after the focus
        // went to the list.
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    static QString listNameOf(const MenuField* field) {
        const QString label = qs(field->Label()).remove(QLatin1Char(':')).trimmed();
        return label.isEmpty() ? QStringLiteral("Lista") : label;
    }
    QTreeWidgetItem* firstShown() const {
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list_->topLevelItem(i);
            // Disabled rows are passed over, as choose() would refuse them.
            if (!row->isHidden() && !row->isDisabled()) {
                return row;
            }
        }
        return nullptr;
    }
    void filter() {
        const QStringList words = search_->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list_->topLevelItem(i);
            // Rows are hidden and not removed, so the places stored in them stay valid.
            row->setHidden(!matches(words, row->text(0), row->text(1)));
        }
        QTreeWidgetItem* current = list_->currentItem();
        // The current row is kept as long as it still matches. If nothing matches it becomes null,
        // and Return does nothing.
        if (current == nullptr || current->isHidden()) {
            current = firstShown();
            list_->setCurrentItem(current);
        }
        if (current != nullptr) {
            list_->scrollToItem(current);
        }
    }
    void choose(QTreeWidgetItem* row) {
        if (row == nullptr || row->isHidden() || row->isDisabled()) {
            return;
        }
        const auto index = static_cast<size_t>(row->data(0, Qt::UserRole).toInt());
        // Copied to a local before close(), which leads to the deletion of this pop-up and its
        // list of actions.
        QPointer<QAction> action = index < actions_.size() ? actions_[index] : nullptr;
        // Closed first, so that whatever the action sets off does not run underneath an open
        // pop-up.
        close();
        // The menu may have been rebuilt meanwhile: a gone item chooses nothing.
        if (action != nullptr) {
            action->trigger();
        }
    }

    QLineEdit* search_;
    QTreeWidget* list_;
    std::vector<QPointer<QAction>> actions_;
};

// The button of a menu field with its menu as its one child, as the menu bar shows its menus.
class MenuFieldButtonAccessible : public QAccessibleWidget {
public:
    explicit MenuFieldButtonAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ButtonMenu) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    // The cast holds because accessible_factory makes this object only for a QPushButton.
    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }
    QMenu* popup() const { return button()->menu(); }

    int childCount() const override { return popup() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && popup() != nullptr ? QAccessible::queryAccessibleInterface(popup())
                                                : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // A child that is not the menu gives -1, as the interface expects for a stranger.
        return child != nullptr && popup() != nullptr && child->object() == popup() ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        // The name falls back to the choice shown, for a field without a label. With a label, the
        // name says what is chosen and the value below says the choice.
        if (s.isEmpty() && t == QAccessible::Name) {
            s = button()->text();
        }
        if (t == QAccessible::Value) {
            s = button()->text();
        }
        return s;
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.hasPopup = true;
        st.expanded = popup() != nullptr && popup()->isVisible();
        return st;
    }
    QStringList actionNames() const override {
        return {QAccessibleActionInterface::showMenuAction(),
                QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& name) override {
        if (!widget()->isEnabled()) {
            return;
        }
        if (name == QAccessibleActionInterface::showMenuAction() ||
            name == QAccessibleActionInterface::pressAction()) {
            // Sends a press of the Space key instead of opening the menu directly, so a long menu
            // passes through ChooserOpener as it does for a user at the keyboard.
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier,
                              QStringLiteral(" "));
            QCoreApplication::sendEvent(button(), &space);
            QCoreApplication::sendEvent(button(), &release);
        }
    }
};

QAccessibleInterface* accessible_factory(const QString& key, QObject* object) {
    // Takes only buttons that MenuFieldImpl has flagged with the property. Null for other objects
    // lets Qt go on to its other factories.
    if (key == QLatin1String("QPushButton") && object != nullptr && object->isWidgetType() &&
        object->property("kw_menufield").toBool()) {
        return new MenuFieldButtonAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

void open_chooser(MenuField* field) {
    auto* button = static_cast<MenuFieldImpl*>(field->Impl())->button;
    auto* chooser = new Chooser(field);
    // Placed before it is shown, so it does not appear somewhere else first.
    chooser->place(button);
    chooser->show();
    chooser->activateWindow();
    chooser->setFocus(Qt::PopupFocusReason);
}

void install_accessibility() {
    QAccessible::installFactory(&accessible_factory);
}

} // namespace detail

namespace seam {

namespace {

QWidget* open_chooser_widget() {
    // The chooser is known by its object name, so another pop-up that happens to be open is not
    // taken for it.
    QWidget* popup = QApplication::activePopupWidget();
    return popup != nullptr && popup->objectName() == QLatin1String("kw_chooser") ? popup : nullptr;
}

// Until what the input caused is done: the filter, the delayed layout of the list (a timer)
// and the paint it asked for.
void settle() {
    // Handling one event can post the next, such as a layout that asks for a paint, so a single
    // round would not be enough. The number of rounds is fixed, which also ends this when events
    // keep coming.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace

bool click_menu_field(MenuField* field) {
    // Refused for a short menu, where the press would open the toolkit's menu and not the chooser.
    if (field == nullptr || field->Menu() == nullptr || !detail::wants_chooser(field->Menu())) {
        return false;
    }
    QPushButton* button = static_cast<detail::MenuFieldImpl*>(field->Impl())->button;
    if (!button->isVisible() || !button->isEnabled()) {
        return false;
    }
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Goes through the button's event filter, as a real click would.
    QCoreApplication::sendEvent(button, &press);
    settle();
    // Tells whether the list really is open, not merely that the press was sent.
    return open_chooser_widget() != nullptr;
}

bool type_in_chooser(const std::string& keyText) {
    QWidget* chooser = open_chooser_widget();
    auto* search = chooser != nullptr
                       ? chooser->findChild<QLineEdit*>(QStringLiteral("kw_chooser_search"))
                       : nullptr;
    if (search == nullptr) {
        return false;
    }
    const QString text = QString::fromStdString(keyText);
    // A letter of ASCII has its key; another one comes as the text of an unknown key.
    const QChar first = text.isEmpty() ? QChar() : text.at(0);
    // For example "k" gives 75, the code of K, while "ż" (U+017C) is above 127 and gives 0. Empty
    // text also gives 0.
    const int key = first.unicode() > 0 && first.unicode() < 128
                        ? static_cast<int>(first.toUpper().unicode())
                        : 0;
    // One event carries the whole text, with the key taken from its first character.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(search, &press);
    QCoreApplication::sendEvent(search, &release);
    // Lets the filter and the layout finish, so that chooser_rows_shown counts the new state.
    settle();
    return true;
}

int32 chooser_rows_shown() {
    QWidget* chooser = open_chooser_widget();
    auto* list = chooser != nullptr
                     ? chooser->findChild<QTreeWidget*>(QStringLiteral("kw_chooser_list"))
                     : nullptr;
    if (list == nullptr) {
        // -1 says that no chooser is open, as distinct from 0, an open one where nothing matches.
        return -1;
    }
    int32 shown = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        shown += list->topLevelItem(i)->isHidden() ? 0 : 1;
    }
    return shown;
}

bool close_chooser() {
    QWidget* chooser = open_chooser_widget();
    if (chooser == nullptr) {
        return false;
    }
    chooser->close();
    settle();
    return true;
}

} // namespace seam

} // namespace kw
