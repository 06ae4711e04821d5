/*
 * These helpers let a test work the windows of the kit as a person at the screen would. Each kw
 * object is mapped through its Impl to the Qt widget behind it, and the helper then sends key or
 * mouse events to that widget, triggers a menu action, or reads back what the widget shows.
 * Problems such as a missing window or a hidden control go to GoogleTest through ReportFailure,
 * and the helper returns false, null or an empty value so that the test can go on. The input
 * helpers do not drain the message queues themselves, except ShowAndActivate, so a test calls
 * ProcessMessages before it checks an effect that travels as a message.
 */
#include "platform/testing/gui.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/src/private.h"

namespace kwt {

using kw::detail::qs;
using kw::detail::ss;

// ADD_FAILURE records a non-fatal failure and returns, so callers still have to leave by their own
// return. The location GoogleTest prints is this line, which is why the messages name the control
// or window concerned.
void ReportFailure(const std::string& message) {
    ADD_FAILURE() << message;
}

// Returns true once the queues are found empty twice within one round, with another pass over the
// Qt events in between. maxRounds bounds the loop for messages that keep causing new ones; running
// out of rounds is a test failure.
bool ProcessMessages(int maxRounds) {
    for (int round = 0; round < maxRounds; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Outside a running event loop processEvents leaves deleteLater() objects alive, so their
        // deletion is asked for explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!kw::detail::has_dispatchable_messages()) {
            // The deletions above may have posted further events, so one empty look at the queues
            // is not enough to call them settled.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (!kw::detail::has_dispatchable_messages()) {
                return true;
            }
        }
    }
    ReportFailure("message queues did not settle after " + std::to_string(maxRounds) + " rounds");
    return false;
}

namespace {

QWidget* top_of(const kw::Window* window) {
    return window != nullptr ? window->Impl()->top : nullptr;
}

QWidget* widget_of(const kw::View* view) {
    return view != nullptr ? view->Impl()->widget : nullptr;
}

// Qt counts a widget as visible only when its ancestors are shown too, so a control in a window
// not yet shown fails here. The word in what only serves the failure message.
bool visible(const kw::View* view, const char* what) {
    QWidget* w = widget_of(view);
    if (w == nullptr) {
        ReportFailure(std::string(what) + ": no view");
        return false;
    }
    if (!w->isVisible()) {
        ReportFailure(std::string(what) + " \"" + view->Name() + "\" is not visible");
        return false;
    }
    return true;
}

// The line edit is a descendant of the control's own widget; findChild searches the whole subtree.
// Null when there is no control or no such child.
QLineEdit* line_edit(const kw::TextControl* control) {
    QWidget* w = widget_of(control);
    return w != nullptr ? w->findChild<QLineEdit*>() : nullptr;
}

void send_text(QWidget* target, const QString& text) {
    // One key event per character, the text carried by the event: key codes exist only for
    // ASCII, and Polish letters must arrive as typed text.
    for (const QChar ch : text) {
        // Qt's codes for letters, digits and the space equal the upper-case ASCII values: 'b'
        // becomes Key_A + 1 = Key_B, while 'B', '7' and ' ' pass through unchanged. Other
        // characters keep key 0 and are known by their text alone.
        int key = 0;
        const char16_t u = ch.unicode();
        if (u >= 'a' && u <= 'z') {
            key = Qt::Key_A + (u - 'a');
        } else if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ') {
            key = u;
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        // sendEvent delivers at once, before it returns, so the event can live on the stack.
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

// Searches depth first and returns the first menu bar met. view must not be null, since its
// children are read without a check.
kw::MenuBar* find_menu_bar(kw::View* view) {
    if (auto* bar = dynamic_cast<kw::MenuBar*>(view)) {
        return bar;
    }
    for (int32_t i = 0; i < view->CountChildren(); ++i) {
        if (kw::MenuBar* bar = find_menu_bar(view->ChildAt(i))) {
            return bar;
        }
    }
    return nullptr;
}

// Accepts a null item so that callers can pass the result of item_in straight in and a failed
// lookup is reported here. The action fires without its menu being opened, hence the explicit
// check that it is enabled.
bool trigger(kw::MenuItem* item, const std::string& where) {
    if (item == nullptr) {
        ReportFailure("no menu item " + where);
        return false;
    }
    QAction* action = item->Impl()->action;
    if (action == nullptr || !action->isEnabled()) {
        ReportFailure("menu item " + where + " is disabled");
        return false;
    }
    action->trigger();
    return true;
}

// The whole label must match, and the first match wins. Separators are passed over before their
// label is read.
kw::MenuItem* item_in(kw::Menu* menu, const std::string& label) {
    for (int32_t i = 0; i < menu->CountItems(); ++i) {
        kw::MenuItem* item = menu->ItemAt(i);
        if (!item->IsSeparator() && label == item->Label()) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

void ShowAndActivate(kw::Window* window) {
    QWidget* top = top_of(window);
    if (top == nullptr) {
        ReportFailure("ShowAndActivate: no window");
        return;
    }
    if (!top->isVisible()) {
        window->Show();
    }
    top->raise();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    // Waits at most 200 ms and ignores the outcome, because a window that never becomes active is
    // no failure here; LeaveField has its own path for that case.
    static_cast<void>(QTest::qWaitForWindowActive(top, 200));
    ProcessMessages();
}

kw::View* FindAny(const kw::Window* window, const char* name) {
    if (window == nullptr) {
        ReportFailure(std::string("no window to find \"") + name + "\" in");
        return nullptr;
    }
    kw::View* v = window->FindView(name);
    if (v == nullptr) {
        ReportFailure(std::string("no view \"") + name + "\" in window \"" + window->Title() +
                      "\"");
    }
    return v;
}

// With replace, the old text is selected and the first typed character overwrites it; otherwise
// typing goes on at the end. In a field holding "12" that takes any text, typing "5" gives "5" or
// "125".
bool Type(kw::TextControl* control, const std::string& text, Commit commit, bool replace) {
    QLineEdit* edit = line_edit(control);
    if (edit == nullptr || !visible(control, "text control")) {
        return false;
    }
    if (!edit->isEnabled()) {
        ReportFailure(std::string("text control \"") + control->Name() + "\" is disabled");
        return false;
    }
    edit->setFocus(Qt::TabFocusReason);
    if (replace) {
        edit->selectAll();
        // Empty text sends no key that could overwrite the selection, so Delete clears the field
        // instead.
        if (text.empty() && !edit->text().isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
        }
    } else {
        edit->end(false);
    }
    send_text(edit, qs(text));
    switch (commit) {
    case Commit::Enter:
        return PressEnter(control);
    case Commit::FocusOut:
        return LeaveField(control);
    case Commit::None:
        break;
    }
    return true;
}

// Without replace the text goes in at the current cursor position; unlike the text control
// version, the cursor is not moved to the end first.
bool Type(kw::TextView* view, const std::string& text, bool replace) {
    auto* edit = qobject_cast<QPlainTextEdit*>(widget_of(view));
    if (edit == nullptr || !visible(view, "text view")) {
        return false;
    }
    edit->setFocus(Qt::TabFocusReason);
    if (replace) {
        edit->selectAll();
        if (text.empty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
        }
    }
    send_text(edit, qs(text));
    return true;
}

bool PressEnter(kw::TextControl* control) {
    QLineEdit* edit = line_edit(control);
    if (edit == nullptr) {
        ReportFailure("PressEnter: no text control");
        return false;
    }
    QTest::keyClick(edit, Qt::Key_Return);
    return true;
}

// In an active window clearFocus makes Qt send the focus-out event itself. The event is sent by
// hand only when that did not work or the window is inactive, so that the field is not told twice.
// A field in an active window that never had the focus gets no event.
bool LeaveField(kw::TextControl* control) {
    QLineEdit* edit = line_edit(control);
    if (edit == nullptr) {
        ReportFailure("LeaveField: no text control");
        return false;
    }
    if (edit->hasFocus()) {
        edit->clearFocus();
    }
    if (edit->hasFocus() || !edit->isActiveWindow()) {
        // A window that is not active gets no focus changes; tell the field directly.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }
    return true;
}

// A disabled control gives false without a reported failure, so a test can use the result to check
// that it is disabled. A hidden control or one of another kind is reported.
bool Click(kw::Control* control) {
    if (!visible(control, "control")) {
        return false;
    }
    QWidget* w = widget_of(control);
    if (auto* check = qobject_cast<QCheckBox*>(w)) {
        if (!check->isEnabled()) {
            return false;
        }
        QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
        return true;
    }
    auto* button = qobject_cast<QPushButton*>(w);
    if (button == nullptr) {
        ReportFailure(std::string("\"") + control->Name() + "\" is not a button or check box");
        return false;
    }
    if (!button->isEnabled()) {
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
}

bool PickMenu(kw::Window* window, std::initializer_list<const char*> path) {
    std::vector<std::string> p;
    for (const char* s : path) {
        p.emplace_back(s);
    }
    return PickMenu(window, p);
}

// path names a menu, then any submenus, then the item. For {"File", "Export", "PDF"} the loop
// steps into Export and PDF is triggered at the end; with two names the loop does not run.
bool PickMenu(kw::Window* window, const std::vector<std::string>& path) {
    if (window == nullptr || path.size() < 2) {
        ReportFailure("PickMenu: needs a window and a menu and an item");
        return false;
    }
    kw::MenuBar* bar = nullptr;
    for (int32_t i = 0; i < window->CountChildren() && bar == nullptr; ++i) {
        bar = find_menu_bar(window->ChildAt(i));
    }
    if (bar == nullptr) {
        ReportFailure(std::string("window \"") + window->Title() + "\" has no menu bar");
        return false;
    }
    kw::Menu* menu = bar->FindMenu(path[0].c_str());
    // Grows with each step, so a failure shows how far the path was followed.
    std::string where = path[0];
    if (menu == nullptr) {
        ReportFailure("no menu \"" + where + "\"");
        return false;
    }
    for (size_t i = 1; i + 1 < path.size(); ++i) {
        where += " > " + path[i];
        kw::MenuItem* item = item_in(menu, path[i]);
        if (item == nullptr || item->Submenu() == nullptr) {
            ReportFailure("no submenu \"" + where + "\"");
            return false;
        }
        menu = item->Submenu();
    }
    where += " > " + path.back();
    return trigger(item_in(menu, path.back()), "\"" + where + "\"");
}

// Triggers the item's action directly; the field is neither clicked nor opened, and whether it is
// visible is not checked.
bool PickMenuField(kw::MenuField* field, const char* label) {
    if (field == nullptr) {
        ReportFailure("PickMenuField: no menu field");
        return false;
    }
    if (!field->IsEnabled()) {
        ReportFailure(std::string("menu field \"") + field->Name() + "\" is disabled");
        return false;
    }
    return trigger(item_in(field->Menu(), label),
                   std::string("\"") + label + "\" in \"" + field->Name() + "\"");
}

bool PickTab(kw::TabView* tabView, int32_t index) {
    if (!visible(tabView, "tab view")) {
        return false;
    }
    auto* bar = widget_of(tabView)->findChild<QTabBar*>();
    if (bar == nullptr || index < 0 || index >= bar->count()) {
        ReportFailure("no tab " + std::to_string(index));
        return false;
    }
    // tabRect is in the tab bar's own coordinates, so the click must go to the bar and not to the
    // tab view's widget.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    return true;
}

bool PickRow(kw::ColumnListView* list, int32_t index, bool doubleClick) {
    auto* tree = qobject_cast<QTreeWidget*>(widget_of(list));
    if (tree == nullptr || !visible(list, "list")) {
        return false;
    }
    QTreeWidgetItem* item = tree->topLevelItem(index);
    if (item == nullptr) {
        ReportFailure("list \"" + std::string(list->Name()) + "\" has no row " +
                      std::to_string(index));
        return false;
    }
    // The row has to be scrolled into view before its rectangle is taken: visualItemRect gives
    // viewport coordinates, and a row out of sight would put the click outside the viewport.
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    // A scroll area takes its mouse events through its viewport, not through the outer widget.
    // This single click is sent in both cases, so a double click lands on a row already clicked.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick) {
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
    return true;
}

bool ClickHeader(kw::ColumnListView* list, int32_t column) {
    auto* tree = qobject_cast<QTreeWidget*>(widget_of(list));
    if (tree == nullptr || !visible(list, "list")) {
        return false;
    }
    QHeaderView* header = tree->header();
    if (column < 0 || column >= header->count() || header->isSectionHidden(column)) {
        ReportFailure("list \"" + std::string(list->Name()) + "\" shows no column " +
                      std::to_string(column));
        return false;
    }
    // The middle of the section keeps clear of the edges, where a press would start a resize. A
    // section at 100 that is 60 wide is clicked at 130. The position already allows for scrolling
    // and moved columns.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    return true;
}

bool DragColumnEdge(kw::ColumnListView* list, int32_t column, int dx) {
    auto* tree = qobject_cast<QTreeWidget*>(widget_of(list));
    if (tree == nullptr || !visible(list, "list")) {
        return false;
    }
    QHeaderView* header = tree->header();
    if (column < 0 || column >= header->count() || header->isSectionHidden(column)) {
        ReportFailure("list \"" + std::string(list->Name()) + "\" shows no column " +
                      std::to_string(column));
        return false;
    }
    // Just inside the section's right edge, where the resize cursor shows.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const int y = header->height() / 2;
    QWidget* port = header->viewport();
    // button is the one whose state changes with this event, held the ones down after it. Moves
    // therefore pass NoButton with the left button held, and the release passes the left button
    // with none held.
    auto send = [&](QEvent::Type type, int at, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF local(at, y);
        QMouseEvent e(type, local, port->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(port, &e);
    };
    // For a section at 100 that is 60 wide and dx 40, the press is at 159, the moves are at 179
    // and 199, and the release is at 199. A negative dx drags to the left.
    send(QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, x + dx / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, x + dx, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x + dx, Qt::LeftButton, Qt::NoButton);
    return true;
}

// The right edge of the last shown column in the header viewport's coordinates, so scrolling
// sideways shifts it. Gives -1 without a list and 0 when every column is hidden.
int ColumnsRight(const kw::ColumnListView* list) {
    auto* tree = qobject_cast<QTreeWidget*>(widget_of(list));
    if (tree == nullptr) {
        return -1;
    }
    QHeaderView* header = tree->header();
    for (int v = header->count() - 1; v >= 0; --v) {
        // The loop runs from the right in display order, while the header's other calls take
        // logical indices; the two differ once columns have been moved.
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical)) {
            return header->sectionViewportPosition(logical) + header->sectionSize(logical);
        }
    }
    return 0;
}

// The viewport's width leaves out the frame and a vertical scroll bar that takes up room; -1
// without a list.
int RowAreaWidth(const kw::ColumnListView* list) {
    auto* tree = qobject_cast<QTreeWidget*>(widget_of(list));
    return tree != nullptr ? tree->viewport()->width() : -1;
}

bool PressListKey(kw::ColumnListView* list, int key) {
    auto* tree = qobject_cast<QTreeWidget*>(widget_of(list));
    if (tree == nullptr || !visible(list, "list")) {
        return false;
    }
    tree->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tree, static_cast<Qt::Key>(key));
    return true;
}

bool PressFunctionKey(kw::Window* window, int n) {
    if (n < 1 || n > 12) {
        ReportFailure("no key F" + std::to_string(n));
        return false;
    }
    // Qt numbers the function keys in sequence, so n = 5 gives Key_F1 + 4 = Key_F5.
    return PressKey(window, Qt::Key_F1 + (n - 1));
}

bool PressKey(kw::Window* window, int qtKey, int qtModifiers) {
    QWidget* top = top_of(window);
    if (top == nullptr) {
        ReportFailure("PressKey: no window");
        return false;
    }
    // A window remembers its focus widget even while it is inactive, so the key reaches the right
    // control then too. With no focus widget the window itself gets the key.
    QWidget* target = top->focusWidget() != nullptr ? top->focusWidget() : top;
    QTest::keyClick(target, static_cast<Qt::Key>(qtKey),
                    static_cast<Qt::KeyboardModifiers>(qtModifiers));
    return true;
}

bool CloseWindow(kw::Window* window) {
    QWidget* top = top_of(window);
    if (top == nullptr) {
        ReportFailure("CloseWindow: no window");
        return false;
    }
    // close() only asks: the window's close handling may refuse. The true returned below means
    // that the request was made, not that the window is gone.
    top->close();
    return true;
}

// The outer index is the row and the inner one the column, so [2][0] is the first column of the
// third row. A null list gives the same empty result as a list without rows.
std::vector<std::vector<std::string>> ListTexts(const kw::ColumnListView* list) {
    std::vector<std::vector<std::string>> rows;
    if (list == nullptr) {
        return rows;
    }
    for (int32_t i = 0; i < list->CountItems(); ++i) {
        std::vector<std::string> row;
        const kw::ListItem* item = list->ItemAt(i);
        for (int32_t c = 0; c < list->CountColumns(); ++c) {
            row.emplace_back(item->ColumnText(c));
        }
        rows.push_back(row);
    }
    return rows;
}

std::string MenuFieldText(const kw::MenuField* field) {
    QWidget* w = widget_of(field);
    auto* button = w != nullptr ? w->findChild<QPushButton*>() : nullptr;
    if (button == nullptr) {
        return {};
    }
    // Button text marks a mnemonic with "&" and writes a literal one as "&&", so "Salt && Pepper"
    // is returned as "Salt & Pepper".
    return ss(button->text().replace(QLatin1String("&&"), QLatin1String("&")));
}

bool IsVisible(const kw::View* view) {
    QWidget* w = widget_of(view);
    return w != nullptr && w->isVisible();
}

// Returns the tab bar's raw text, with any mnemonic "&" still in it. An index out of range gives
// an empty string.
std::string TabLabel(const kw::TabView* tabView, int32_t index) {
    QWidget* w = widget_of(tabView);
    auto* bar = w != nullptr ? w->findChild<QTabBar*>() : nullptr;
    return bar != nullptr ? ss(bar->tabText(index)) : std::string();
}

bool LooksDefault(const kw::Button* button) {
    auto* b = qobject_cast<QPushButton*>(widget_of(button));
    return b != nullptr && b->isDefault();
}

// Defined here so that the header needs only a declaration and no QFont. The BiggerFont object
// owns it through a plain pointer.
struct BiggerFont::Saved {
    QFont font;
};

// Enlarges the application font for as long as the object lives. The kit is started first, so the
// font saved is the one in force after start-up.
BiggerFont::BiggerFont(float points) : saved_(new Saved) {
    kw::init_kit();
    saved_->font = QApplication::font();
    QFont f = saved_->font;
    if (f.pointSizeF() > 0) {
        f.setPointSizeF(f.pointSizeF() + points);
    } else {
        // pointSizeF() is -1 for a font sized in pixels. The points are then converted at 96 dpi,
        // 4 pixels to 3 points, and cut to a whole number: 3 points add 4 pixels, 2 points add 2.
        f.setPixelSize(f.pixelSize() + static_cast<int>(points * 4 / 3));
    }
    QApplication::setFont(f);
}

// Puts back the font found at construction, so overlapping objects must be destroyed in reverse
// order of creation.
BiggerFont::~BiggerFont() {
    QApplication::setFont(saved_->font);
    delete saved_;
}

namespace {

// Trimming makes a name of nothing but blanks count as empty, which UnnamedInputs relies on.
std::string accessible_name(QWidget* w) {
    QAccessibleInterface* face = w != nullptr ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return face != nullptr ? face->text(QAccessible::Name).trimmed().toStdString() : "";
}

// The two abstract classes cover whole families: push buttons, check boxes and radio buttons, and
// lists, trees and tables.
bool is_input(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(w) != nullptr ||
           qobject_cast<const QAbstractButton*>(w) != nullptr ||
           qobject_cast<const QAbstractItemView*>(w) != nullptr;
}

} // namespace

std::string AccessibleName(const kw::View* view) {
    if (view == nullptr) {
        ReportFailure("AccessibleName: no view");
        return "";
    }
    // Asks the widget that takes the focus, which need not be the view's outer widget, since its
    // name is the one announced when the focus arrives.
    return accessible_name(view->Impl()->focusTarget());
}

std::vector<std::string> UnnamedInputs(const kw::Window* window) {
    std::vector<std::string> unnamed;
    QWidget* top = top_of(window);
    if (top == nullptr) {
        ReportFailure("UnnamedInputs: no window");
        return unnamed;
    }
    for (QWidget* w : top->findChildren<QWidget*>()) {
        // Keeps only inputs the Tab key can reach. isVisibleTo(top) disregards whether the window
        // itself is shown, so the check also works before Show, while controls on a hidden page
        // are skipped.
        if (!is_input(w) || (w->focusPolicy() & Qt::TabFocus) == 0 || !w->isVisibleTo(top) ||
            !w->isEnabled()) {
            continue;
        }
        if (accessible_name(w).empty()) {
            const kw::View* view = kw::detail::view_for_widget(w);
            // An entry reads like QLineEdit "amount", with "?" as the name when the widget belongs
            // to no view.
            unnamed.push_back(std::string(w->metaObject()->className()) + " \"" +
                              (view != nullptr ? view->Name() : "?") + "\"");
        }
    }
    return unnamed;
}

// Handles waiting events first so that the picture shows their effect. A missing window or a
// failed save gives false without a reported failure.
bool Grab(const kw::Window* window, const std::string& pngPath) {
    QWidget* top = top_of(window);
    if (top == nullptr) {
        return false;
    }
    QApplication::processEvents();
    return top->grab().save(qs(pngPath), "PNG");
}

// A non-empty KWITO_SHOT_DIR wins over the folder set at build time, and the temporary folder is
// the last choice. The folder is created, but the outcome is not checked, so a failure shows only
// when a file is saved there.
std::string ShotPath(const std::string& name) {
    std::string dir;
    if (const char* e = std::getenv("KWITO_SHOT_DIR"); e != nullptr && *e != '\0') {
        dir = e;
    } else {
#ifdef KWITO_DEFAULT_SHOT_DIR
        dir = KWITO_DEFAULT_SHOT_DIR;
#else
        dir = ss(QDir::tempPath()) + "/kwitomat-shots";
#endif
    }
    QDir().mkpath(qs(dir));
    return dir + "/" + name;
}

std::vector<kw::Window*> Windows() {
    return kw::detail::window_list();
}

// Takes a token because a pointer to a destroyed window could not be examined, while a token can
// still be looked up.
bool IsAlive(uint64_t token) {
    return kw::handler_for_token(token) != nullptr;
}

} // namespace kwt
