/*
 * Implements a kit window on top of a Qt top-level widget: creation, flags, showing and stacking,
 * geometry, child views, default button and closing. Both constructors go through Init, which
 * builds the widget and a root view on it, applies the look, feel and flags, and adds the window
 * to a shared list. That list is used to find a window from a widget, to choose owners for
 * floating and modal windows, and to restack them in Show. User actions arrive as Qt events: a
 * resize is passed to the root view for layout, and a close becomes a quit message. Quit lets the
 * widget close and hides it; the destructor unregisters the window and deletes the view tree.
 */
#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/src/private.h"

namespace kw {

namespace detail {

// The local static is built on first use, so it does not depend on the order in which globals are
// initialised. The pointers are not owned: Init adds a window and the destructor removes it.
std::vector<kw::Window*>& window_list() {
    static std::vector<kw::Window*> windows;
    return windows;
}

kw::Window* window_for_widget(const QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    // Init stores the window's address as an untyped pointer in a property of the top-level
    // widget, so any widget inside the window leads to it through window(). A top-level widget
    // without the property gives null.
    const QVariant v = widget->window()->property("kwWindow");
    if (!v.isValid()) {
        return nullptr;
    }
    auto* w = static_cast<kw::Window*>(v.value<void*>());
    auto& list = window_list();
    // The pointer is compared with the list before it is handed out and is not dereferenced here,
    // so an address that is no longer registered gives null.
    return std::find(list.begin(), list.end(), w) != list.end() ? w : nullptr;
}

// Has no Qt parent, which makes it a top-level window. The impl pointer is borrowed; the
// destructor of Window clears it, so the event handlers test it for null.
WindowWidget::WindowWidget(WindowImpl* i) : QWidget(nullptr), impl(i) {}

void WindowWidget::closeEvent(QCloseEvent* event) {
    if (impl == nullptr || impl->allowClose) {
        event->accept();
        return;
    }
    // The close box asks the window; it quits itself when it agrees.
    event->ignore();
    // A window flagged as not closable ignores the close and posts nothing. Otherwise the text
    // being edited is committed before the quit request is posted, so that step comes ahead of the
    // handling of the request.
    if ((impl->flags & B_NOT_CLOSABLE) == 0 && impl->window != nullptr) {
        commit_focused_text(this);
        impl->window->PostMessage(B_QUIT_REQUESTED);
    }
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (impl != nullptr) {
        impl->contentResized(event->size().width(), event->size().height());
    }
}

// Reached both from the resize event and directly from ResizeTo and SetSizeLimits, because Qt
// holds back the resize event of a hidden widget until it is shown. The comparison with the stored
// bounds makes the second arrival of the same size a no-op.
void WindowImpl::contentResized(int width, int height) {
    if (root == nullptr) {
        return;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (w == bounds.Width() && h == bounds.Height()) {
        return;
    }
    // Bounds are updated before the root view is resized, so a nested call with the same size
    // returns early.
    bounds = Rect(0, 0, w, h);
    root->ResizeTo(w, h);
}

void WindowImpl::setEffectiveDefault(Button* button) {
    // The default is kept as a token, with 0 for none, and looked up when needed, so the window
    // holds no raw pointer to the button.
    auto* old = dynamic_cast<Button*>(handler_for_token(defaultButton));
    if (old == button) {
        return;
    }
    if (old != nullptr) {
        // The old button loses its mark before the new one gets it. A button whose widget is not a
        // QPushButton can still be the default; it just gets no Qt mark.
        if (auto* pb = qobject_cast<QPushButton*>(old->Impl()->widget)) {
            pb->setDefault(false);
        }
    }
    defaultButton = button != nullptr ? button->Token() : 0;
    if (button != nullptr) {
        if (auto* pb = qobject_cast<QPushButton*>(button->Impl()->widget)) {
            pb->setDefault(true);
        }
    }
}

// Translates look, feel and flags into Qt window flags, modality and size limits. Fixed sizes are
// taken from the widget's current size, so the geometry must be set before this runs, as Init
// does.
void WindowImpl::applyFlags() {
    if (top == nullptr) {
        return;
    }
    Qt::WindowFlags f = Qt::Window;
    switch (feel) {
    case B_FLOATING_SUBSET_WINDOW_FEEL:
    case B_FLOATING_APP_WINDOW_FEEL:
    case B_FLOATING_ALL_WINDOW_FEEL:
        f = Qt::Tool;
        break;
    case B_MODAL_SUBSET_WINDOW_FEEL:
    case B_MODAL_APP_WINDOW_FEEL:
    case B_MODAL_ALL_WINDOW_FEEL:
        f = Qt::Dialog;
        break;
    default:
        break;
    }
    if (look == B_NO_BORDER_WINDOW_LOOK || look == B_BORDERED_WINDOW_LOOK) {
        f |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint turns off the default decorations, so each button has to be asked
        // for by its own hint.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if ((flags & B_NOT_CLOSABLE) == 0) {
            f |= Qt::WindowCloseButtonHint;
        }
        // Qt::Tool and Qt::Dialog both contain the Qt::Window bit, so the second test is what
        // leaves the minimize button off tool windows; a dialog passes both tests.
        if ((flags & B_NOT_MINIMIZABLE) == 0 && f.testFlag(Qt::Window) && !f.testFlag(Qt::Tool)) {
            f |= Qt::WindowMinimizeButtonHint;
        }
        if ((flags & (B_NOT_ZOOMABLE | B_NOT_RESIZABLE)) == 0 && !f.testFlag(Qt::Tool)) {
            f |= Qt::WindowMaximizeButtonHint;
        }
    }
    // setWindowFlags hides the widget, so visibility is read first and the window is shown again
    // at the end.
    const bool visible = top->isVisible();
    // Changing the flags re-creates the window; it keeps the content area where it was.
    const QRect geometry = top->geometry();
    top->setWindowFlags(f);
    top->setGeometry(geometry);
    if (feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL) {
        top->setWindowModality(Qt::ApplicationModal);
    } else if (feel == B_MODAL_SUBSET_WINDOW_FEEL) {
        top->setWindowModality(Qt::WindowModal);
    } else {
        top->setWindowModality(Qt::NonModal);
    }
    const QSize size = top->size();
    // An axis that cannot be resized gets the current size as both minimum and maximum. A 300 by
    // 200 window with only B_NOT_H_RESIZABLE keeps its width at 300 while its height may vary
    // between the stored limits.
    const bool fixedW = (flags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE)) != 0;
    const bool fixedH = (flags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE)) != 0;
    top->setMinimumSize(fixedW ? size.width() : minSize.width(),
                        fixedH ? size.height() : minSize.height());
    top->setMaximumSize(fixedW ? size.width() : maxSize.width(),
                        fixedH ? size.height() : maxSize.height());
    if (visible) {
        top->show();
    }
}

} // namespace detail

namespace {

// The window's top-level view: its widget is the window itself.
class RootView : public View {
public:
    RootView(std::unique_ptr<detail::ViewImpl> impl, Rect frame)
        : View(std::move(impl), frame, "_root", B_FOLLOW_ALL_SIDES, 0) {}
};

window_look look_of(window_type type) {
    switch (type) {
    case B_DOCUMENT_WINDOW:
        return B_DOCUMENT_WINDOW_LOOK;
    case B_MODAL_WINDOW:
        return B_MODAL_WINDOW_LOOK;
    case B_BORDERED_WINDOW:
        return B_BORDERED_WINDOW_LOOK;
    case B_FLOATING_WINDOW:
        return B_FLOATING_WINDOW_LOOK;
    default:
        return B_TITLED_WINDOW_LOOK;
    }
}

window_feel feel_of(window_type type) {
    switch (type) {
    case B_MODAL_WINDOW:
        return B_MODAL_APP_WINDOW_FEEL;
    case B_FLOATING_WINDOW:
        return B_FLOATING_APP_WINDOW_FEEL;
    default:
        return B_NORMAL_WINDOW_FEEL;
    }
}

// Makes any rectangle usable as a window frame. Non-finite edges are tested first because a
// comparison with NaN is false and would slip past the size checks. An inverted frame with left 50
// and right 20 gets right 51.
Rect sane_frame(Rect frame) {
    if (!std::isfinite(frame.left) || !std::isfinite(frame.top) || !std::isfinite(frame.right) ||
        !std::isfinite(frame.bottom)) {
        return Rect(100, 100, 400, 300);
    }
    if (frame.Width() < 1) {
        frame.right = frame.left + 1;
    }
    if (frame.Height() < 1) {
        frame.bottom = frame.top + 1;
    }
    return frame;
}

} // namespace

Window::Window(Rect frame, const char* title, window_type type, uint32 flags, uint32)
    : Looper(title), impl_(std::make_unique<detail::WindowImpl>()) {
    Init(frame, title, look_of(type), feel_of(type), flags);
}

Window::Window(Rect frame, const char* title, window_look look, window_feel feel, uint32 flags,
               uint32)
    : Looper(title), impl_(std::make_unique<detail::WindowImpl>()) {
    Init(frame, title, look, feel, flags);
}

void Window::Init(Rect frame, const char* title, window_look look, window_feel feel, uint32 flags) {
    init_kit();
    frame = sane_frame(frame);
    impl_->window = this;
    impl_->look = look;
    impl_->feel = feel;
    impl_->flags = flags;
    impl_->title = detail::str(title);
    // The widget gets a borrowed pointer to the impl that the window owns, so the impl must
    // outlive the widget's use of it.
    impl_->top = new detail::WindowWidget(impl_.get());
    impl_->top->setProperty("kwWindow", QVariant::fromValue<void*>(this));
    // An accepted close must not delete the widget, since its lifetime is tied to the root view.
    impl_->top->setAttribute(Qt::WA_DeleteOnClose, false);
    impl_->top->setWindowTitle(detail::qs(title));
    // The root view works in window coordinates starting at 0, 0, whatever the position on screen;
    // the screen position goes to the widget alone.
    impl_->bounds = Rect(0, 0, frame.Width(), frame.Height());
    auto rootImpl = std::make_unique<detail::ViewImpl>(impl_->top);
    rootImpl->placesWidget = false;
    rootImpl->frame = impl_->bounds;
    impl_->root = new RootView(std::move(rootImpl), impl_->bounds);
    impl_->root->SetWindowInternal(this);
    impl_->top->setGeometry(detail::to_qrect(frame));
    // Runs after setGeometry because a window that cannot be resized is locked to the size the
    // widget has at this point.
    impl_->applyFlags();
    detail::window_list().push_back(this);
    StartDispatching();
}

// Leaves the list first, so lookups stop returning this window, and cuts the widget's link to the
// impl before hiding it, so events sent during teardown do not reach the impl.
Window::~Window() {
    auto& list = detail::window_list();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    impl_->allowClose = true;
    if (impl_->top != nullptr) {
        impl_->top->impl = nullptr;
        impl_->top->hide();
    }
    // The root view deletes the views and the window's widget.
    delete impl_->root;
    impl_->root = nullptr;
    impl_->top = nullptr;
}

namespace {

bool floats_or_blocks(window_feel feel) {
    return feel != B_NORMAL_WINDOW_FEEL;
}

// The normal window a floating or modal one belongs above: the active one, else the first
// shown one.
Window* owner_for(const Window* window) {
    Window* first = nullptr;
    // The list is in order of construction. The window itself, hidden windows and those that float
    // or block are skipped, and an active window wins over an earlier inactive one. Null means
    // that no normal window is showing.
    for (Window* w : detail::window_list()) {
        if (w == window || floats_or_blocks(w->Feel()) || w->IsHidden()) {
            continue;
        }
        if (w->IsActive()) {
            return w;
        }
        if (first == nullptr) {
            first = w;
        }
    }
    return first;
}

// A window that opens takes the keyboard: a window manager does not always give it (a window
// opened from a menu would leave the keys with the window that opened it, whose default
// button Enter would press). A window that asks to avoid the focus keeps out of it.
void takeFocus(QWidget* top, uint32 flags) {
    if ((flags & B_AVOID_FOCUS) != 0) {
        return;
    }
    top->raise();
    top->activateWindow();
}

} // namespace

// A floating or modal window is tied to an owner and shown. A normal window is shown first, then
// the visible floating and modal windows are attached to it and raised above it.
void Window::Show() {
    QWidget* top = impl_->top;
    if (top == nullptr) {
        return;
    }
    // The form is built by now: pickers without a label take their field's name.
    detail::name_pickers(impl_->root);
    if (floats_or_blocks(Feel())) {
        // Tell the window manager whose window this is, so it stays above it.
        Window* owner = owner_for(this);
        // Remembers that no normal window was there to own this one; a normal window shown later
        // hands the keyboard back to such a window.
        impl_->shownAlone = owner == nullptr;
        if (owner != nullptr) {
            // winId() forces the native window to exist; without it windowHandle() can be null for
            // a widget that has not been shown, and no transient parent could be set.
            top->winId();
            owner->impl_->top->winId();
            if (QWindow* handle = top->windowHandle()) {
                handle->setTransientParent(owner->impl_->top->windowHandle());
            }
        }
        top->show();
        takeFocus(top, Flags());
        return;
    }
    top->show();
    // Floating and modal windows opened before this one (the first-run dialog) stay in front,
    // also where no window manager keeps them there, and the last of them keeps the keyboard.
    Window* blocking = nullptr;
    for (Window* w : detail::window_list()) {
        if (w != this && floats_or_blocks(w->Feel()) && !w->IsHidden()) {
            if (QWindow* handle = w->impl_->top->windowHandle()) {
                handle->setTransientParent(top->windowHandle());
            }
            w->impl_->top->raise();
            if (w->impl_->shownAlone) {
                // Later matches overwrite earlier ones, so the one constructed last gets the
                // keyboard.
                blocking = w;
            }
        }
    }
    if (blocking != nullptr) {
        takeFocus(blocking->impl_->top, blocking->Flags());
    } else {
        takeFocus(top, Flags());
    }
}

void Window::Hide() {
    if (impl_->top != nullptr) {
        impl_->top->hide();
    }
}

bool Window::IsHidden() const {
    return impl_->top == nullptr || !impl_->top->isVisible();
}

void Window::Activate(bool active) {
    if (impl_->top == nullptr) {
        return;
    }
    if (active) {
        impl_->top->raise();
        impl_->top->activateWindow();
    }
}

bool Window::IsActive() const {
    return impl_->top != nullptr && impl_->top->isActiveWindow();
}

void Window::Quit() {
    // A second call does nothing, so the application gets at most one quit message from this
    // window.
    if (IsQuitting()) {
        return;
    }
    if (impl_->top != nullptr) {
        // From here on closeEvent accepts a close instead of turning it into another quit request.
        impl_->allowClose = true;
        impl_->top->hide();
    }
    if ((impl_->flags & B_QUIT_ON_WINDOW_CLOSE) != 0 && be_app != nullptr) {
        be_app->PostMessage(B_QUIT_REQUESTED);
    }
    Looper::Quit();
}

bool Window::QuitRequested() {
    return true;
}

void Window::DispatchMessage(Message* message, Handler* handler) {
    Looper::DispatchMessage(message, handler);
}

void Window::MessageReceived(Message*) {}

void Window::SetTitle(const char* title) {
    impl_->title = detail::str(title);
    SetName(title);
    if (impl_->top != nullptr) {
        impl_->top->setWindowTitle(detail::qs(title));
    }
}

// The pointer refers to the stored string and stays valid until the title is changed or the window
// is destroyed.
const char* Window::Title() const {
    return impl_->title.c_str();
}

Rect Window::Frame() const {
    if (impl_->top == nullptr) {
        return Rect();
    }
    // geometry() leaves out the decorations, so this is the content area in screen coordinates.
    // Right is x plus width, not QRect::right(), which is one less: x 100 and width 400 give 500.
    const QRect g = impl_->top->geometry();
    return Rect(static_cast<float>(g.x()), static_cast<float>(g.y()),
                static_cast<float>(g.x() + g.width()), static_cast<float>(g.y() + g.height()));
}

Rect Window::Bounds() const {
    const Rect f = Frame();
    return Rect(0, 0, f.Width(), f.Height());
}

void Window::MoveTo(float x, float y) {
    if (impl_->top == nullptr || !std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    // Moves through setGeometry with the current size, so the content area lands on the given
    // point; QWidget::move() would place the outer frame there.
    const QRect g = impl_->top->geometry();
    impl_->top->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                            g.width(), g.height());
}

void Window::MoveBy(float dx, float dy) {
    const Rect f = Frame();
    MoveTo(f.left + dx, f.top + dy);
}

void Window::ResizeTo(float width, float height) {
    if (impl_->top == nullptr || !std::isfinite(width) || !std::isfinite(height)) {
        return;
    }
    const int w = std::max(1, static_cast<int>(std::lround(width)));
    const int h = std::max(1, static_cast<int>(std::lround(height)));
    // A fixed window has equal minimum and maximum sizes that would hold back resize(), so they
    // are lifted first and set again at the new size.
    const bool fixed = (impl_->flags & B_NOT_RESIZABLE) != 0;
    if (fixed) {
        impl_->top->setMinimumSize(0, 0);
        impl_->top->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    impl_->top->resize(w, h);
    if (fixed) {
        impl_->contentResized(w, h);
        impl_->top->setFixedSize(w, h);
    } else {
        // The toolkit keeps the window within its size limits: lay out for what it got.
        impl_->contentResized(impl_->top->width(), impl_->top->height());
    }
}

void Window::ResizeBy(float dw, float dh) {
    // Shrinking past zero is caught by ResizeTo: a width of 100 changed by -150 gives -50, which
    // becomes 1.
    const Rect f = Frame();
    ResizeTo(f.Width() + dw, f.Height() + dh);
}

void Window::CenterOnScreen() {
    const Rect s = Screen(this).Frame();
    const Rect f = Frame();
    // The screen's own origin is added, so a screen that does not start at 0, 0 works too. With
    // s.left 0, a screen width of 1920 and a window width of 400, the left edge is 760.
    MoveTo(s.left + (s.Width() - f.Width()) / 2, s.top + (s.Height() - f.Height()) / 2);
}

void Window::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) {
    if (impl_->top == nullptr) {
        return;
    }
    // Negative limits become 0; non-finite or too large ones become QWIDGETSIZE_MAX, the largest
    // size Qt allows.
    auto clampInt = [](float v) {
        if (!std::isfinite(v) || v > static_cast<float>(QWIDGETSIZE_MAX)) {
            return QWIDGETSIZE_MAX;
        }
        return std::max(0, static_cast<int>(std::lround(v)));
    };
    impl_->minSize = QSize(clampInt(minWidth), clampInt(minHeight));
    // The maximum is raised to the minimum when the two cross: a minimum of 200 with a maximum of
    // 100 gives 200 for both.
    impl_->maxSize = QSize(std::max(clampInt(maxWidth), impl_->minSize.width()),
                           std::max(clampInt(maxHeight), impl_->minSize.height()));
    impl_->top->setMinimumSize(impl_->minSize);
    impl_->top->setMaximumSize(impl_->maxSize);
    // A window already smaller than its new minimum grows to it, its views with it.
    impl_->contentResized(impl_->top->width(), impl_->top->height());
}

window_look Window::Look() const {
    return impl_->look;
}
window_feel Window::Feel() const {
    return impl_->feel;
}
uint32 Window::Flags() const {
    return impl_->flags;
}

// Goes through applyFlags, so a visible window is hidden and shown again.
void Window::SetFlags(uint32 flags) {
    impl_->flags = flags;
    impl_->applyFlags();
}

// Children of the window are really children of the root view; this and the methods below forward
// to it.
void Window::AddChild(View* child, View* before) {
    if (impl_->root != nullptr) {
        impl_->root->AddChild(child, before);
    }
}

bool Window::RemoveChild(View* child) {
    return impl_->root != nullptr && impl_->root->RemoveChild(child);
}

int32 Window::CountChildren() const {
    return impl_->root != nullptr ? impl_->root->CountChildren() : 0;
}

View* Window::ChildAt(int32 index) const {
    return impl_->root != nullptr ? impl_->root->ChildAt(index) : nullptr;
}

View* Window::FindView(const char* name) const {
    if (impl_->root == nullptr) {
        return nullptr;
    }
    // Searches from the root's children, so the internal root is not itself a match. The first hit
    // in child order wins.
    for (int32 i = 0; i < impl_->root->CountChildren(); ++i) {
        if (View* v = impl_->root->ChildAt(i)->FindView(name)) {
            return v;
        }
    }
    return nullptr;
}

View* Window::CurrentFocus() const {
    if (impl_->top == nullptr) {
        return nullptr;
    }
    // focusWidget() also answers for an inactive window, giving the widget that would get the keys
    // when it is activated.
    QWidget* f = impl_->top->focusWidget();
    if (f == nullptr) {
        return nullptr;
    }
    View* v = detail::view_for_widget(f);
    // The root view is internal to the window, so focus on it is reported as no focus.
    return v == impl_->root ? nullptr : v;
}

void Window::SetDefaultButton(Button* button) {
    if (button == nullptr) {
        impl_->setEffectiveDefault(nullptr);
        return;
    }
    // A button inside a tab belongs to that tab: it is the window's default while the tab is
    // selected.
    for (View* v = button; v != nullptr; v = v->Parent()) {
        View* parent = v->Parent();
        if (parent == nullptr) {
            break;
        }
        auto* tabView = dynamic_cast<TabView*>(parent->Parent());
        if (tabView != nullptr && tabView->ContainerView() == parent) {
            for (int32 i = 0; i < tabView->CountTabs(); ++i) {
                Tab* tab = tabView->TabAt(i);
                if (tab->View() == v) {
                    // The tab records the button even when it is not selected; in that case the
                    // window's present default stays as it is.
                    tab->SetDefaultButton(button);
                    if (tab->IsSelected()) {
                        impl_->setEffectiveDefault(button);
                    }
                    return;
                }
            }
        }
    }
    impl_->setEffectiveDefault(button);
}

Button* Window::DefaultButton() const {
    return dynamic_cast<Button*>(handler_for_token(impl_->defaultButton));
}

void Window::DisableUpdates() {
    // Calls nest by counting, and only the change from 0 to 1 freezes painting. After two calls,
    // one EnableUpdates brings the count to 1 and the window stays frozen.
    if (impl_->updatesDisabled++ == 0 && impl_->top != nullptr) {
        impl_->top->setUpdatesEnabled(false);
    }
}

void Window::EnableUpdates() {
    // The test for a positive count keeps a surplus call from driving it below zero, which would
    // upset later pairs.
    if (impl_->updatesDisabled > 0 && --impl_->updatesDisabled == 0 && impl_->top != nullptr) {
        impl_->top->setUpdatesEnabled(true);
    }
}

void Window::UpdateIfNeeded() {
    if (impl_->top != nullptr) {
        // repaint() paints at once, whereas update() would queue the work for the event loop.
        impl_->top->repaint();
    }
}

} // namespace kw
