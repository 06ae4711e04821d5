/*
 * Puts buttons, text fields, check boxes, static text, progress bars, multi-line text and group
 * boxes on top of Qt widgets. A public class hands a matching ViewImpl subclass to its base
 * constructor and later reaches the Qt widget through Impl(). User input runs the other way: a Qt
 * signal or the focus filter finds the public object through the impl's view pointer and calls
 * Invoke, which posts the control's message to the looper of its target, or of its window when no
 * target is set. A text field first collects typing in a modified flag and compares it with the
 * last committed text, so leaving an unchanged field posts nothing. The multi-line text view posts
 * its modification message straight to its window.
 */
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/src/private.h"

namespace kw {

namespace detail {

namespace {

// Any value other than right or centre falls to left, and text is centred vertically in all three
// cases.
Qt::Alignment to_qalign(alignment a) {
    switch (a) {
    case B_ALIGN_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case B_ALIGN_CENTER:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// As Font::StringWidth measures, so that dividers computed by callers match.
float text_width(const QWidget* w, const QString& text) {
    return static_cast<float>(QFontMetricsF(w->font()).horizontalAdvance(text));
}

} // namespace

// Turns a visible label into a name for assistive tools by stripping spaces and trailing colons in
// turn, so "Name : :" becomes "Name". A label made only of colons ends up empty, which also ends
// the loop.
QString accessible_label(const std::string& label) {
    QString name = qs(label).trimmed();
    while (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
        name = name.trimmed();
    }
    return name;
}

// ---- Button ----

struct ButtonImpl : ViewImpl {
    ButtonImpl() : ViewImpl(new QPushButton) {
        // Keeps Qt from treating this as an automatic default button in a dialog; the default is
        // tracked by the window through SetDefaultButton.
        button()->setAutoDefault(false);
        // The button is also the context object, so the connection ends with the widget. The cast
        // yields null while no view is attached, and the click is then dropped.
        QObject::connect(button(), &QPushButton::clicked, button(), [this] {
            if (auto* b = dynamic_cast<Button*>(view)) {
                b->Invoke();
            }
        });
    }
    QPushButton* button() const { return static_cast<QPushButton*>(widget); }
    // Enough for the label; frames as small as a calendar's day cells stay as given.
    float minHeight() const override {
        return widget != nullptr ? static_cast<float>(QFontMetrics(button()->font()).height() + 4)
                                 : 0;
    }
    void preferredSize(float* w, float* h) override {
        const QSize s = button()->sizeHint();
        if (w != nullptr) {
            // Room for the label and a margin; never narrower than a usual button.
            *w = static_cast<float>(std::max(s.width(), 75));
        }
        if (h != nullptr) {
            *h = static_cast<float>(s.height());
        }
    }
    // Carries out a MakeDefault(true) that came before the button had a window. The flag is
    // cleared first, so the request is applied once and a later attachment does not take the
    // default again.
    void attached() override {
        if (wantsDefault && view != nullptr && view->Window() != nullptr) {
            wantsDefault = false;
            view->Window()->SetDefaultButton(static_cast<Button*>(view));
        }
    }
    // Set by Button::MakeDefault while there is no window, and consumed in attached().
    bool wantsDefault = false;
};

// ---- TextControl ----

class LineEditFilter;

// A label and a line edit side by side in a plain container widget. Qt does not lay them out:
// layout() must run after whatever changes the divider, the label text or the font.
struct TextControlImpl : ViewImpl {
    TextControlImpl();
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    float divider = -1; // -1: from the label
    // True from the first typed change until a commit or SetText. It can be true while the text
    // equals the committed one, for example after typing a letter and deleting it.
    bool modified = false;
    // When set, Enter sends the message even if the text was not changed.
    bool invokeOnEnter = false;
    // The text as last set or committed: an edit that ends where it began changes nothing.
    QString committed;
    std::unique_ptr<QObject> filter;

    float minHeight() const override { return TextControl::PreferredHeight(); }
    // The container itself takes no typing, so focus has to land on the inner line edit.
    QWidget* focusTarget() override { return edit; }
    void layout() override {
        if (widget == nullptr) {
            return;
        }
        const int w = widget->width();
        const int h = widget->height();
        // The divider is clamped to the widget so that neither part gets a negative width. With a
        // width of 200, a divider of 250 becomes 200 and the edit is left with zero width.
        const int d = std::clamp(static_cast<int>(std::lround(effectiveDivider())), 0, w);
        label->setGeometry(0, 0, d, h);
        label->setVisible(d > 0 && !label->text().isEmpty());
        edit->setGeometry(d, 0, w - d, h);
    }
    float effectiveDivider() const {
        if (divider >= 0) {
            return divider;
        }
        // An automatic divider is the label's measured width plus a gap of 5, so a label 40 wide
        // puts the edit at 45. Without a label the edit starts at the left edge.
        return label->text().isEmpty() ? 0 : text_width(label, label->text()) + 5;
    }
    void preferredSize(float* w, float* h) override {
        // Half the line edit's own hint is enough, but at least 60: a hint of 140 gives 70, a hint
        // of 100 gives 60. The divider is added on top.
        if (w != nullptr) {
            *w =
                effectiveDivider() + static_cast<float>(std::max(60, edit->sizeHint().width() / 2));
        }
        if (h != nullptr) {
            *h = TextControl::PreferredHeight();
        }
    }
    void applyFont() override {
        if (font) {
            const QFont f = to_qfont(*font);
            label->setFont(f);
            edit->setFont(f);
            // An automatic divider follows the label's text width, so a new font moves the edge
            // between label and field.
            layout();
        }
    }
    // The colour goes to the container, behind the label. Zero alpha stops the background fill, so
    // the parent shows through.
    void applyViewColor() override {
        if (viewColor.alpha != 0) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::Window, to_qcolor(viewColor));
            widget->setPalette(pal);
            widget->setAutoFillBackground(true);
        } else {
            widget->setAutoFillBackground(false);
        }
    }
    void commit(bool enter);
};

// Commits when the focus leaves a changed field; a popup or another window taking the keyboard
// does not count as leaving.
class LineEditFilter : public QObject {
public:
    explicit LineEditFilter(TextControlImpl* i) : impl(i) {}
    TextControlImpl* impl;

protected:
    // Watches the line edit without consuming anything: the result is false in all cases, so the
    // edit still handles its own focus events.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut && impl->view != nullptr) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
                impl->modified) {
                impl->commit(false);
            }
        }
        return false;
    }
};

TextControlImpl::TextControlImpl() : ViewImpl(new ViewWidget) {
    label = new QLabel(widget);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit = new QLineEdit(widget);
    // Focus given to the container is passed on to the line edit.
    widget->setFocusProxy(edit);
    filter = std::make_unique<LineEditFilter>(this);
    edit->installEventFilter(filter.get());
    // textEdited is emitted for the user's typing but not for setText, so text set from code
    // neither marks the field as modified nor sends the modification message.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString&) {
        auto* tc = dynamic_cast<TextControl*>(view);
        if (tc == nullptr) {
            return;
        }
        modified = true;
        if (tc->ModificationMessage() != nullptr) {
            tc->Invoke(tc->ModificationMessage());
        }
    });
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [this] { commit(true); });
}

// Ends an edit and sends the message if there is something to tell. If "a" was committed and the
// user types "ab" and then deletes the "b", the flag is cleared but nothing is sent. Enter with
// invokeOnEnter set sends even for untouched text. The new text is recorded as committed before
// Invoke runs.
void TextControlImpl::commit(bool enter) {
    auto* tc = dynamic_cast<TextControl*>(view);
    if (tc == nullptr) {
        return;
    }
    if (modified || (enter && invokeOnEnter)) {
        modified = false;
        if (edit->text() != committed || (enter && invokeOnEnter)) {
            committed = edit->text();
            tc->Invoke();
        }
    }
    if (enter && tc->Window() != nullptr) {
        // Enter also presses the window's default button, after the text's own message.
        if (Button* b = tc->Window()->DefaultButton(); b != nullptr && b->IsEnabled()) {
            b->Invoke();
        }
    }
}

// Commits a pending edit in the window that holds top while the focus stays where it is, since the
// focus filter sees no event in that case. It does nothing if the focused widget belongs to no
// text control.
void commit_focused_text(QWidget* top) {
    if (top == nullptr) {
        return;
    }
    QWidget* focus = top->window()->focusWidget();
    auto* tc = dynamic_cast<TextControl*>(view_for_widget(focus));
    if (tc == nullptr) {
        return;
    }
    auto* impl = static_cast<TextControlImpl*>(tc->Impl());
    // Committing clears the modified flag, so losing the focus afterwards does not send the same
    // edit twice.
    if (impl->edit == focus && impl->modified) {
        impl->commit(false);
    }
}

// ---- CheckBox ----

struct CheckBoxImpl : ViewImpl {
    CheckBoxImpl() : ViewImpl(new QCheckBox) {
        // clicked is emitted for a user's click but not for setChecked, so SetValue called from
        // code sends no message. The value is stored before Invoke, so that it is already current
        // when the message is posted.
        QObject::connect(box(), &QCheckBox::clicked, box(), [this](bool checked) {
            auto* cb = dynamic_cast<CheckBox*>(view);
            if (cb == nullptr) {
                return;
            }
            cb->SetValue(checked ? B_CONTROL_ON : B_CONTROL_OFF);
            cb->Invoke();
        });
    }
    QCheckBox* box() const { return static_cast<QCheckBox*>(widget); }
    float minHeight() const override {
        return widget != nullptr ? static_cast<float>(box()->sizeHint().height()) : 0;
    }
};

// ---- StringView ----

struct StringViewImpl : ViewImpl {
    StringViewImpl() : ViewImpl(new QLabel) {
        // Without this, QLabel would guess the format and could render text that looks like
        // markup.
        label()->setTextFormat(Qt::PlainText);
        label()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    QLabel* label() const { return static_cast<QLabel*>(widget); }
    void preferredSize(float* w, float* h) override {
        if (w != nullptr) {
            *w = text_width(label(), label()->text());
        }
        if (h != nullptr) {
            *h = static_cast<float>(QFontMetrics(label()->font()).height());
        }
    }
};

// ---- StatusBar ----

struct StatusBarImpl : ViewImpl {
    StatusBarImpl() : ViewImpl(new QWidget) {
        text = new QLabel(widget);
        text->setTextFormat(Qt::PlainText);
        bar = new QProgressBar(widget);
        bar->setTextVisible(false);
        // The bar counts in thousandths of the maximum, whatever that maximum is; StatusBar::SetTo
        // does the scaling.
        bar->setRange(0, 1000);
        bar->setValue(0);
    }
    QLabel* text = nullptr;
    QProgressBar* bar = nullptr;
    float minHeight() const override { return StatusBar::PreferredHeight(); }
    void layout() override {
        if (widget == nullptr) {
            return;
        }
        const int w = widget->width();
        // The text line takes the font height plus 2 and the bar takes the rest. With a font
        // height of 16 and a widget height of 40, the bar starts at 18 and is 22 high. It keeps at
        // least 8 pixels when there is less room.
        const int lh = QFontMetrics(text->font()).height() + 2;
        text->setGeometry(0, 0, w, lh);
        bar->setGeometry(0, lh, w, std::max(8, widget->height() - lh));
    }
};

// ---- TextView ----

struct TextViewImpl : ViewImpl {
    TextViewImpl() : ViewImpl(new QPlainTextEdit) {
        edit()->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Tab moves to the next widget instead of inserting a tab character.
        edit()->setTabChangesFocus(true);
        // textChanged is emitted for changes from code as well as for typing, hence the
        // settingText check. The stored message is copied and the copy posted, so the original
        // stays with the view for the next change.
        QObject::connect(edit(), &QPlainTextEdit::textChanged, edit(), [this] {
            auto* tv = dynamic_cast<TextView*>(view);
            if (tv == nullptr || settingText) {
                return;
            }
            if (tv->ModificationMessage() != nullptr) {
                Message m(*tv->ModificationMessage());
                if (Window* w = tv->Window()) {
                    w->PostMessage(&m);
                }
            }
        });
    }
    QPlainTextEdit* edit() const { return static_cast<QPlainTextEdit*>(widget); }
    // QPalette::Base is the colour behind the text of an edit widget. Zero alpha leaves the
    // palette as it stands.
    void applyViewColor() override {
        if (viewColor.alpha == 0) {
            return;
        }
        QPalette pal = edit()->palette();
        pal.setColor(QPalette::Base, to_qcolor(viewColor));
        edit()->setPalette(pal);
    }
    // True only while TextView::SetText replaces the contents, to hold back the modification
    // message.
    bool settingText = false;
};

// ---- Box ----

struct BoxImpl : ViewImpl {
    BoxImpl() : ViewImpl(new QGroupBox) {}
    QGroupBox* box() const { return static_cast<QGroupBox*>(widget); }
};

} // namespace detail

// ---- Control ----

Control::Control(std::unique_ptr<detail::ViewImpl> impl, Rect frame, const char* name,
                 const char* label, kw::Message* message, uint32 resizingMode, uint32 flags)
    : View(std::move(impl), frame, name, resizingMode, flags), label_(detail::str(label)),
      message_(message) {}

Control::~Control() = default;

void Control::SetLabel(const char* label) {
    label_ = detail::str(label);
}

const char* Control::Label() const {
    return label_.c_str();
}

// The control owns its message: the earlier one is deleted here, so pointers obtained from
// Message() must not be kept across this call. Null leaves the control without a message.
void Control::SetMessage(kw::Message* message) {
    message_.reset(message);
}

kw::Message* Control::Message() const {
    return message_.get();
}

// Without a message the result is 0, which a caller cannot tell apart from a message whose what is
// 0.
uint32 Control::Command() const {
    return message_ != nullptr ? message_->what : 0;
}

// Keeps the target's token rather than a pointer, so the handler is looked up anew each time it is
// needed. Null returns the control to its default target, the window.
status_t Control::SetTarget(Handler* target) {
    hasTarget_ = target != nullptr;
    targetToken_ = target != nullptr ? target->Token() : 0;
    return B_OK;
}

// If a target was set but its lookup gives null, that null is returned; there is no fallback to
// the window.
Handler* Control::Target() const {
    if (hasTarget_) {
        return handler_for_token(targetToken_);
    }
    return Window();
}

// Posts the given message, or the control's own one when the argument is null. With neither it
// returns B_BAD_VALUE; with no target, or a target that has no looper, it returns B_BAD_HANDLER.
// Success means the message was posted, not that it was handled.
status_t Control::Invoke(const kw::Message* message) {
    const kw::Message* m = message != nullptr ? message : message_.get();
    if (m == nullptr) {
        return B_BAD_VALUE;
    }
    Handler* target = Target();
    if (target == nullptr) {
        return B_BAD_HANDLER;
    }
    kw::Looper* looper = target->Looper();
    if (looper == nullptr) {
        return B_BAD_HANDLER;
    }
    // A target that is itself the looper is passed as null, since the looper then has no separate
    // handler to name.
    return looper->PostMessage(m, target == looper ? nullptr : target);
}

void Control::SetEnabled(bool enabled) {
    if (Impl()->widget != nullptr) {
        Impl()->widget->setEnabled(enabled);
    }
}

// Qt also reports a widget as disabled when one of its parents is, so this can be false without
// SetEnabled(false) on this control.
bool Control::IsEnabled() const {
    return Impl()->widget != nullptr && Impl()->widget->isEnabled();
}

void Control::SetValue(int32 value) {
    value_ = value;
}

int32 Control::Value() const {
    return value_;
}

// ---- Button ----

Button::Button(Rect frame, const char* name, const char* label, kw::Message* message,
               uint32 resizingMode, uint32 flags)
    : Control(std::make_unique<detail::ButtonImpl>(), frame, name, label, message, resizingMode,
              flags) {
    // The base constructor only stored the label; this call puts it on the Qt button.
    SetLabel(label);
}

// Clears the window's record of its default button if it names this one, so that it does not
// outlive the button.
Button::~Button() {
    if (Window() != nullptr && Window()->DefaultButton() == this) {
        Window()->Impl()->defaultButton = 0;
    }
}

void Button::SetLabel(const char* label) {
    Control::SetLabel(label);
    static_cast<detail::ButtonImpl*>(Impl())->button()->setText(detail::qs(label));
}

// Without a window the wish is only recorded, and ButtonImpl::attached carries it out later. A
// MakeDefault(false) before then cancels it.
void Button::MakeDefault(bool isDefault) {
    auto* impl = static_cast<detail::ButtonImpl*>(Impl());
    kw::Window* w = Window();
    if (w == nullptr) {
        impl->wantsDefault = isDefault;
        return;
    }
    if (isDefault) {
        w->SetDefaultButton(this);
    } else if (w->DefaultButton() == this) {
        // Reached only while this button is the default, so giving up the role cannot take it from
        // another button.
        w->SetDefaultButton(nullptr);
    }
}

bool Button::IsDefault() const {
    return Window() != nullptr && Window()->DefaultButton() == this;
}

void Button::GetPreferredSize(float* width, float* height) {
    Impl()->preferredSize(width, height);
}

void Button::SetEnabled(bool enabled) {
    Control::SetEnabled(enabled);
}

// A disabled button refuses here and posts nothing, whether the call comes from a click, from
// Enter in a text field or from code.
status_t Button::Invoke(const kw::Message* message) {
    if (!IsEnabled()) {
        return B_ERROR;
    }
    return Control::Invoke(message);
}

// ---- TextControl ----

namespace {
// The static_cast holds because the TextControl constructor always creates a TextControlImpl.
detail::TextControlImpl* tci(const TextControl* c) {
    return static_cast<detail::TextControlImpl*>(c->Impl());
}
} // namespace

TextControl::TextControl(Rect frame, const char* name, const char* label, const char* text,
                         kw::Message* message, uint32 resizingMode, uint32 flags)
    : Control(std::make_unique<detail::TextControlImpl>(), frame, name, label, message,
              resizingMode, flags) {
    tci(this)->label->setText(detail::qs(label));
    // A screen reader (and a test) finds the field by its label.
    tci(this)->edit->setAccessibleName(detail::accessible_label(label_));
    tci(this)->edit->setText(detail::qs(text));
    // Read back from the edit, so the starting text counts as committed in exactly the form the
    // field holds it.
    tci(this)->committed = tci(this)->edit->text();
    Impl()->layout();
}

TextControl::~TextControl() = default;

// Replaces the text without sending a message and drops any uncommitted edit, since the new text
// becomes the committed one. Equal text is not set again, which leaves the cursor and the undo
// history alone.
void TextControl::SetText(const char* text) {
    auto* impl = tci(this);
    const QString t = detail::qs(text);
    if (impl->edit->text() != t) {
        impl->edit->setText(t);
    }
    impl->committed = t;
    impl->modified = false;
}

// The pointer refers to a cache that the next call to Text() on this control overwrites, so copy
// the string if it has to last.
const char* TextControl::Text() const {
    const_cast<TextControl*>(this)->textCache_ = detail::ss(tci(this)->edit->text());
    return textCache_.c_str();
}

void TextControl::SetLabel(const char* label) {
    Control::SetLabel(label);
    tci(this)->label->setText(detail::qs(label));
    tci(this)->edit->setAccessibleName(detail::accessible_label(label_));
    Impl()->layout();
}

// Ignores NaN and infinities, which could not be rounded to a pixel. Negative values become 0, so
// -1 does not bring back the automatic divider.
void TextControl::SetDivider(float x) {
    if (!std::isfinite(x)) {
        return;
    }
    tci(this)->divider = std::max(0.0f, x);
    Impl()->layout();
}

float TextControl::Divider() const {
    return tci(this)->effectiveDivider();
}

void TextControl::SetAlignment(alignment forLabel, alignment forText) {
    tci(this)->label->setAlignment(detail::to_qalign(forLabel));
    tci(this)->edit->setAlignment(detail::to_qalign(forText));
}

void TextControl::SetEnabled(bool enabled) {
    Control::SetEnabled(enabled);
}

void TextControl::SetFont(const Font& font) {
    View::SetFont(font);
}

void TextControl::SetModificationMessage(kw::Message* message) {
    modificationMessage_.reset(message);
}

kw::Message* TextControl::ModificationMessage() const {
    return modificationMessage_.get();
}

// Zero or a negative number restores 32767, the usual limit of QLineEdit. Text longer than a new
// limit is cut by Qt.
void TextControl::SetMaxChars(int32 max) {
    tci(this)->edit->setMaxLength(max > 0 ? max : 32767);
}

void TextControl::HideTyping(bool hide) {
    tci(this)->edit->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
}

bool TextControl::IsTypingHidden() const {
    return tci(this)->edit->echoMode() == QLineEdit::Password;
}

// Selects the whole text on gaining the focus, so that typing replaces it.
void TextControl::MakeFocus(bool focus) {
    View::MakeFocus(focus);
    if (focus) {
        tci(this)->edit->selectAll();
    }
}

void TextControl::GetPreferredSize(float* width, float* height) {
    Impl()->preferredSize(width, height);
}

float TextControl::PreferredHeight() {
    init_kit();
    // Measured again when the application font changes (the user's settings, a test).
    static QFont measured;
    // The negative start value forces a measurement on the first call, even if the application
    // font equals a default QFont.
    static float height = -1;
    if (height < 0 || QApplication::font() != measured) {
        measured = QApplication::font();
        QLineEdit probe;
        // The larger of Qt's minimum and the font height plus 4 wins: a font height of 16 with a
        // minimum of 19 gives 20.
        const int fm = QFontMetrics(probe.font()).height();
        height = static_cast<float>(std::max(probe.minimumSizeHint().height(), fm + 4));
    }
    return height;
}

void TextControl::SetInvokeOnEnter(bool always) {
    tci(this)->invokeOnEnter = always;
}

bool TextControl::IsModified() const {
    return tci(this)->modified;
}

// ---- CheckBox ----

CheckBox::CheckBox(Rect frame, const char* name, const char* label, kw::Message* message,
                   uint32 resizingMode, uint32 flags)
    : Control(std::make_unique<detail::CheckBoxImpl>(), frame, name, label, message, resizingMode,
              flags) {
    SetLabel(label);
}

CheckBox::~CheckBox() = default;

// Reduces any nonzero value to B_CONTROL_ON before storing it, so 5 is read back as B_CONTROL_ON.
// After a user's click the box is already in the right state, and the check below skips the second
// update.
void CheckBox::SetValue(int32 value) {
    Control::SetValue(value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
    auto* box = static_cast<detail::CheckBoxImpl*>(Impl())->box();
    const bool on = Value() == B_CONTROL_ON;
    if (box->isChecked() != on) {
        box->setChecked(on);
    }
}

void CheckBox::SetLabel(const char* label) {
    Control::SetLabel(label);
    static_cast<detail::CheckBoxImpl*>(Impl())->box()->setText(detail::qs(label));
}

void CheckBox::SetEnabled(bool enabled) {
    Control::SetEnabled(enabled);
}

void CheckBox::GetPreferredSize(float* width, float* height) {
    Impl()->preferredSize(width, height);
}

// ---- StringView ----

StringView::StringView(Rect frame, const char* name, const char* text, uint32 resizingMode,
                       uint32 flags)
    : View(std::make_unique<detail::StringViewImpl>(), frame, name, resizingMode, flags) {
    SetText(text);
}

StringView::~StringView() = default;

// Keeps its own copy next to the QLabel's, so the pointer from Text() stays good until the text is
// set again.
void StringView::SetText(const char* text) {
    text_ = detail::str(text);
    static_cast<detail::StringViewImpl*>(Impl())->label()->setText(detail::qs(text_));
}

const char* StringView::Text() const {
    return text_.c_str();
}

void StringView::SetAlignment(alignment align) {
    alignment_ = align;
    static_cast<detail::StringViewImpl*>(Impl())->label()->setAlignment(detail::to_qalign(align));
}

alignment StringView::Alignment() const {
    return alignment_;
}

void StringView::SetFont(const Font& font) {
    View::SetFont(font);
}

void StringView::GetPreferredSize(float* width, float* height) {
    Impl()->preferredSize(width, height);
}

// ---- StatusBar ----

namespace {
detail::StatusBarImpl* sbi(const StatusBar* v) {
    return static_cast<detail::StatusBarImpl*>(v->Impl());
}
} // namespace

StatusBar::StatusBar(Rect frame, const char* name, const char* label, uint32 resizingMode,
                     uint32 flags)
    : View(std::make_unique<detail::StatusBarImpl>(), frame, name, resizingMode, flags) {
    Reset(label);
}

StatusBar::~StatusBar() = default;

// A negative maximum becomes 0, which keeps the clamp range in SetTo valid. Running SetTo again
// fits the current value to the new range: with a value of 80, a new maximum of 50 lowers it to 50
// and fills the bar.
void StatusBar::SetMaxValue(float max) {
    max_ = max > 0 ? max : 0;
    SetTo(value_, text_.c_str());
}

float StatusBar::MaxValue() const {
    return max_;
}

// Null text keeps the present text, while an empty string clears it. The value is limited to the
// range from 0 to the maximum.
void StatusBar::SetTo(float value, const char* text) {
    value_ = std::clamp(value, 0.0f, max_);
    if (text != nullptr) {
        text_ = text;
    }
    detail::StatusBarImpl* impl = sbi(this);
    // Scales to the bar's thousandths: a value of 25 with a maximum of 200 gives 125. A maximum of
    // 0 shows an empty bar and avoids the division.
    impl->bar->setValue(max_ > 0 ? static_cast<int>(std::lround(1000 * value_ / max_)) : 0);
    impl->text->setText(detail::qs(text_));
    impl->bar->setAccessibleName(detail::qs(text_));
}

// Sets the value back to 0 and replaces the text, but leaves the maximum as it was.
void StatusBar::Reset(const char* label) {
    value_ = 0;
    text_ = detail::str(label);
    SetTo(0, text_.c_str());
}

float StatusBar::CurrentValue() const {
    return value_;
}

const char* StatusBar::Text() const {
    return text_.c_str();
}

// Matches StatusBarImpl::layout: the text line takes the font height plus 2 and the bar gets 16. A
// font height of 16 gives 34.
float StatusBar::PreferredHeight() {
    return static_cast<float>(QFontMetrics(QApplication::font()).height() + 2 + 16);
}

// ---- TextView ----

namespace {
detail::TextViewImpl* tvi(const TextView* v) {
    return static_cast<detail::TextViewImpl*>(v->Impl());
}
} // namespace

TextView::TextView(Rect frame, const char* name, Rect, uint32 resizingMode, uint32 flags)
    : View(std::make_unique<detail::TextViewImpl>(), frame, name, resizingMode, flags) {}

TextView::~TextView() = default;

void TextView::SetText(const char* text) {
    auto* impl = tvi(this);
    // Qt emits textChanged during setPlainText, so the flag has to surround the call.
    impl->settingText = true;
    impl->edit()->setPlainText(detail::qs(text));
    impl->settingText = false;
}

const char* TextView::Text() const {
    const_cast<TextView*>(this)->textCache_ = detail::ss(tvi(this)->edit()->toPlainText());
    return textCache_.c_str();
}

// Counts the bytes of the string from Text(), not the characters. It also refreshes the cache, so
// a pointer from an earlier Text() call should not be used afterwards.
int32 TextView::TextLength() const {
    return static_cast<int32>(std::string(Text()).size());
}

// Inserts at the cursor, replacing a selection if there is one. Unlike SetText it does not raise
// settingText, so the modification message is posted.
void TextView::Insert(const char* text) {
    tvi(this)->edit()->insertPlainText(detail::qs(text));
}

void TextView::MakeEditable(bool editable) {
    auto* e = tvi(this)->edit();
    // In Qt this also resets the text interaction flags, so a choice made with MakeSelectable is
    // lost and has to be made again afterwards.
    e->setReadOnly(!editable);
    // A field to type in is framed; text that is only shown (the about box) is not.
    e->setFrameShape(editable ? QFrame::StyledPanel : QFrame::NoFrame);
}

bool TextView::IsEditable() const {
    return !tvi(this)->edit()->isReadOnly();
}

// Turning selection on keeps the present mode: read-only text can be selected by mouse and
// keyboard, editable text gets the full editor behaviour.
void TextView::MakeSelectable(bool selectable) {
    auto* e = tvi(this)->edit();
    if (selectable) {
        e->setTextInteractionFlags(e->isReadOnly()
                                       ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::TextEditorInteraction);
    } else {
        // This removes the editable flag too, so IsEditable() is false afterwards. A later
        // MakeSelectable(true) then finds read-only text; editing comes back through
        // MakeEditable(true).
        e->setTextInteractionFlags(Qt::NoTextInteraction);
    }
}

bool TextView::IsSelectable() const {
    return tvi(this)->edit()->textInteractionFlags() != Qt::NoTextInteraction;
}

void TextView::SetWordWrap(bool wrap) {
    tvi(this)->edit()->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

bool TextView::DoesWordWrap() const {
    return tvi(this)->edit()->lineWrapMode() != QPlainTextEdit::NoWrap;
}

void TextView::SetFont(const Font& font) {
    View::SetFont(font);
}

void TextView::MakeFocus(bool focus) {
    View::MakeFocus(focus);
}

// The view owns this message, and the previous one is deleted. Null stops the notices.
void TextView::SetModificationMessage(kw::Message* message) {
    modificationMessage_.reset(message);
}

kw::Message* TextView::ModificationMessage() const {
    return modificationMessage_.get();
}

// ---- Box ----

Box::Box(Rect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : View(std::make_unique<detail::BoxImpl>(), frame, name, resizingMode, flags), border_(border) {
    SetBorder(border);
}

Box::~Box() = default;

void Box::SetLabel(const char* label) {
    label_ = detail::str(label);
    static_cast<detail::BoxImpl*>(Impl())->box()->setTitle(detail::qs(label));
}

const char* Box::Label() const {
    return label_.c_str();
}

// Qt only distinguishes flat from framed here, so all styles but B_NO_BORDER are drawn alike;
// Border() still returns the style that was given.
void Box::SetBorder(border_style border) {
    border_ = border;
    static_cast<detail::BoxImpl*>(Impl())->box()->setFlat(border == B_NO_BORDER);
}

border_style Box::Border() const {
    return border_;
}

// The area left for children: 5 in from the sides and the bottom, and below the title if there is
// one. Bounds of (0, 0, 200, 100) give (5, 5, 195, 95) without a label; with a label and a font
// height of 16 the top becomes 20.
Rect Box::InnerFrame() const {
    const Rect b = Bounds();
    const float top =
        label_.empty() ? 5.0f
                       : static_cast<float>(QFontMetrics(Impl()->widget->font()).height()) + 4.0f;
    return Rect(b.left + 5, b.top + top, b.right - 5, b.bottom - 5);
}

} // namespace kw
