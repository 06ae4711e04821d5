/*
 * Puts fonts, bitmaps and views on top of Qt. Views form a tree of parents and children, and each
 * one's ViewImpl owns the widget and the drawing state; frames are kept as floats and rounded only
 * when handed to the widget. Painting on screen starts in ViewWidget::paintEvent(), goes through
 * ViewImpl::paintWith(), which sets the painter, and ends in View::Draw(), whose drawing calls use
 * that painter. While no painter is set, those calls paint nothing. A parent view deletes its
 * children, while a removed child belongs to the caller.
 */
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/src/private.h"

namespace kw {

// ---- conversions ----

namespace detail {

QRect to_qrect(const Rect& r) {
    const int l = static_cast<int>(std::lround(r.left));
    const int t = static_cast<int>(std::lround(r.top));
    const int w = std::max(0, static_cast<int>(std::lround(r.Width())));
    const int h = std::max(0, static_cast<int>(std::lround(r.Height())));
    return QRect(l, t, w, h);
}

QColor to_qcolor(rgb_color c) {
    return QColor(c.red, c.green, c.blue, c.alpha);
}

} // namespace detail

// ---- Font ----

struct Font::Data {
    QFont font;
    std::string family;
    std::string style;
    float size = 12;
    uint16 face = B_REGULAR_FACE;

    // Has to run after a change to font, size or face. The pixel size is rounded and at least 1,
    // while size keeps its fraction: 12.4 gives a 12-pixel font, but Size() still says 12.4. style
    // is overwritten with one of two names.
    void sync() {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
        font.setBold((face & B_BOLD_FACE) != 0);
        font.setItalic((face & B_ITALIC_FACE) != 0);
        family = detail::ss(font.family());
        style = (face & B_BOLD_FACE) != 0 ? "Bold" : "Regular";
    }
};

Font::Font() : d_(std::make_unique<Data>()) {
    init_kit();
    d_->font = QApplication::font();
    // A font set in points has no pixel size of its own, so QFontInfo is asked for the one really
    // used.
    d_->size = static_cast<float>(QFontInfo(d_->font).pixelSize());
    d_->sync();
}

Font::Font(const Font& other) : d_(std::make_unique<Data>(*other.d_)) {}

Font& Font::operator=(const Font& other) {
    if (this != &other) {
        *d_ = *other.d_;
    }
    return *this;
}

Font::~Font() = default;

void Font::SetFamilyAndStyle(const char* family, const char* style) {
    if (family != nullptr && *family != '\0') {
        d_->font.setFamily(detail::qs(family));
    }
    if (style != nullptr) {
        const std::string s = style;
        // Bold is looked for first, so "Bold Italic" sets the bold bit. Regular or Roman resets
        // the whole face, and another style name leaves it unchanged.
        if (s.find("Bold") != std::string::npos) {
            d_->face = static_cast<uint16>((d_->face & ~B_REGULAR_FACE) | B_BOLD_FACE);
        } else if (s.find("Regular") != std::string::npos || s.find("Roman") != std::string::npos) {
            d_->face = B_REGULAR_FACE;
        }
    }
    d_->sync();
    if (style != nullptr) {
        d_->style = style;
    }
}

const char* Font::Family() const {
    return d_->family.c_str();
}
const char* Font::Style() const {
    return d_->style.c_str();
}

void Font::SetSize(float size) {
    if (std::isfinite(size) && size > 0) {
        d_->size = size;
        d_->sync();
    }
}

float Font::Size() const {
    return d_->size;
}

void Font::SetFace(uint16 face) {
    d_->face = face;
    d_->sync();
}

uint16 Font::Face() const {
    return d_->face;
}
bool Font::IsBold() const {
    return (d_->face & B_BOLD_FACE) != 0;
}

float Font::StringWidth(const char* text) const {
    return static_cast<float>(QFontMetricsF(d_->font).horizontalAdvance(detail::qs(text)));
}

float Font::StringWidth(const std::string& text) const {
    return StringWidth(text.c_str());
}

void Font::GetHeight(font_height* height) const {
    if (height == nullptr) {
        return;
    }
    QFontMetricsF fm(d_->font);
    height->ascent = static_cast<float>(fm.ascent());
    height->descent = static_cast<float>(fm.descent());
    height->leading = static_cast<float>(fm.leading());
}

float Font::LineHeight() const {
    QFontMetricsF fm(d_->font);
    // Leading can be negative in some fonts and then counts as 0. The sum is rounded up to whole
    // pixels: 14.2 plus 0.5 gives 15.
    return static_cast<float>(std::ceil(fm.height() + std::max(0.0, fm.leading())));
}

void Font::TruncateString(std::string* text, truncation_mode mode, float width) const {
    if (text == nullptr) {
        return;
    }
    Qt::TextElideMode m = Qt::ElideRight;
    if (mode == B_TRUNCATE_BEGINNING) {
        m = Qt::ElideLeft;
    } else if (mode == B_TRUNCATE_MIDDLE) {
        m = Qt::ElideMiddle;
    }
    QFontMetricsF fm(d_->font);
    *text = detail::ss(fm.elidedText(detail::qs(*text), m, std::max(0.0f, width)));
}

bool Font::operator==(const Font& other) const {
    // size is compared as well, because 12.2 and 12.4 both give a 12-pixel QFont.
    return d_->font == other.d_->font && d_->face == other.d_->face && d_->size == other.d_->size;
}

namespace detail {

QFont to_qfont(const Font& f) {
    return f.data().font;
}

Font from_qfont(const QFont& q) {
    Font f;
    f.SetFamilyAndStyle(ss(q.family()).c_str(), q.bold() ? "Bold" : "Regular");
    f.SetSize(static_cast<float>(QFontInfo(q).pixelSize()));
    return f;
}

} // namespace detail

Font plain_font() {
    return Font();
}

Font bold_font() {
    Font f;
    f.SetFace(B_BOLD_FACE);
    return f;
}

Font fixed_font() {
    init_kit();
    QFont q = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return detail::from_qfont(q);
}

// ---- Bitmap ----

Bitmap::Bitmap(int32 width, int32 height)
    : width_(std::max<int32>(0, width)), height_(std::max<int32>(0, height)),
      bits_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0) {}

// Pixels are 4 bytes in red, green, blue, alpha order, row after row without padding: in a bitmap
// 10 wide, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92. The factors are widened to size_t before
// multiplying, so the product does not overflow int32. Points outside are ignored.
void Bitmap::SetPixel(int32 x, int32 y, rgb_color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    uint8* p =
        &bits_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    p[0] = c.red;
    p[1] = c.green;
    p[2] = c.blue;
    p[3] = c.alpha;
}

rgb_color Bitmap::PixelAt(int32 x, int32 y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return {0, 0, 0, 0};
    }
    const uint8* p =
        &bits_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::unique_ptr<Bitmap> bitmap_from_png(const void* data, size_t size) {
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    QImage image;
    if (!image.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size), "PNG")) {
        return nullptr;
    }
    // Brings the decoded image to the byte order of Bitmap, so that rows can be copied as they
    // are. The copy goes row by row because each side works out its own row start.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    auto bitmap = std::make_unique<Bitmap>(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(bitmap->Bits() + static_cast<size_t>(y) * bitmap->BytesPerRow(),
                    image.constScanLine(y), static_cast<size_t>(bitmap->BytesPerRow()));
    }
    return bitmap;
}

// ---- ViewWidget, ViewImpl ----

namespace detail {

ViewWidget::ViewWidget(QWidget* parent) : QWidget(parent) {}

void ViewWidget::paintEvent(QPaintEvent* event) {
    // view is cleared at the start of the View destructor, and the widget lives on until the end
    // of it.
    if (view == nullptr) {
        return;
    }
    QPainter p(this);
    ViewImpl* impl = view->Impl();
    // The background is filled before scaling, since the event rectangle is in widget pixels.
    // Alpha 0 means no background.
    if (impl->viewColor.alpha != 0) {
        p.fillRect(event->rect(), to_qcolor(impl->viewColor));
    }
    const QRect r = event->rect();
    const float s = impl->scale;
    if (s != 1) {
        p.scale(s, s);
    }
    // Draw() gets the update rectangle in unscaled view coordinates: at scale 2, a widget edge at
    // 199 becomes 99.5.
    impl->paintWith(&p,
                    Rect(static_cast<float>(r.left()) / s, static_cast<float>(r.top()) / s,
                         static_cast<float>(r.right()) / s, static_cast<float>(r.bottom()) / s));
}

ViewImpl::ViewImpl(QWidget* w) : widget(w) {}

// Deleting a QWidget also deletes its child widgets, so the impls of child views must be gone
// first; the View destructor sees to that.
ViewImpl::~ViewImpl() {
    if (widget != nullptr) {
        delete widget;
        widget = nullptr;
    }
}

void ViewImpl::preferredSize(float* width, float* height) {
    // A plain widget without a layout has no valid size hint. The present frame size is used then,
    // so ResizeToPreferred() leaves such a view as it is.
    const QSize s = widget != nullptr ? widget->sizeHint() : QSize();
    if (width != nullptr) {
        *width = s.isValid() ? static_cast<float>(s.width()) : frame.Width();
    }
    if (height != nullptr) {
        *height = s.isValid() ? static_cast<float>(s.height()) : frame.Height();
    }
}

void ViewImpl::applyGeometry() {
    if (widget != nullptr && placesWidget) {
        widget->setGeometry(to_qrect(frame));
    }
    layout();
}

void ViewImpl::applyViewColor() {
    if (widget == nullptr) {
        return;
    }
    // A ViewWidget fills its background itself in paintEvent(), so a repaint is enough. Other
    // widgets get the colour through their palette.
    if (dynamic_cast<ViewWidget*>(widget) != nullptr) {
        widget->update();
        return;
    }
    if (viewColor.alpha == 0) {
        widget->setAutoFillBackground(false);
        return;
    }
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, to_qcolor(viewColor));
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

void ViewImpl::applyFont() {
    if (widget != nullptr && font) {
        widget->setFont(to_qfont(*font));
    }
}

Font ViewImpl::currentFont() const {
    if (font) {
        return *font;
    }
    if (widget != nullptr) {
        return from_qfont(widget->font());
    }
    return Font();
}

// Makes the drawing calls of View work for the length of one Draw(). The pen goes back to the
// origin each time, while font, high colour and pen size carry over from the last setting. The
// earlier painter is put back at the end, which lets one paint run inside another.
void ViewImpl::paintWith(QPainter* p, Rect updateRect) {
    QPainter* previous = painter;
    painter = p;
    pen = Point(0, 0);
    p->setFont(to_qfont(currentFont()));
    p->setPen(QPen(to_qcolor(highColor), penSize));
    view->Draw(updateRect);
    painter = previous;
}

View* view_for_widget(const QWidget* widget) {
    // The property is tested before isWindow(), so a window widget may carry a view itself. The
    // walk ends at the window and does not go on from a dialog into its parent window.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant v = w->property("kwView");
        if (v.isValid()) {
            return static_cast<View*>(v.value<void*>());
        }
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}

} // namespace detail

// ---- View ----

View::View(Rect frame, const char* name, uint32 resizingMode, uint32 flags)
    : Handler(name), impl_(std::make_unique<detail::ViewImpl>(new detail::ViewWidget)) {
    static_cast<detail::ViewWidget*>(impl_->widget)->view = this;
    Init(frame, resizingMode, flags);
}

View::View(std::unique_ptr<detail::ViewImpl> impl, Rect frame, const char* name,
           uint32 resizingMode, uint32 flags)
    : Handler(name), impl_(std::move(impl)) {
    if (auto* vw = dynamic_cast<detail::ViewWidget*>(impl_->widget)) {
        vw->view = this;
    }
    Init(frame, resizingMode, flags);
}

void View::Init(Rect frame, uint32 resizingMode, uint32 flags) {
    init_kit();
    impl_->view = this;
    // An invalid or non-finite frame shrinks to zero size at its left top corner, or at the origin
    // when that corner is not finite either. The height may still grow below.
    if (!frame.IsValid() || !std::isfinite(frame.left) || !std::isfinite(frame.top) ||
        !std::isfinite(frame.right) || !std::isfinite(frame.bottom)) {
        frame = Rect(frame.left, frame.top, frame.left, frame.top);
        if (!std::isfinite(frame.left) || !std::isfinite(frame.top)) {
            frame = Rect(0, 0, 0, 0);
        }
    }
    // Controls never get less height than their font needs.
    if (frame.Height() < impl_->minHeight()) {
        frame.bottom = frame.top + impl_->minHeight();
    }
    impl_->frame = frame;
    resizingMode_ = resizingMode;
    flags_ = flags;
    if (impl_->widget != nullptr) {
        // Links the widget back to its view for view_for_widget(). The stored pointer is raw, so
        // the destructor has to clear it.
        impl_->widget->setProperty("kwView", QVariant::fromValue<void*>(this));
        impl_->widget->setObjectName(detail::qs(Name()));
        if ((flags & B_NAVIGABLE) == 0 && impl_->focusTarget() == impl_->widget) {
            impl_->widget->setFocusPolicy(impl_->widget->focusPolicy());
        }
    }
    impl_->applyGeometry();
}

View::~View() {
    // From here on the widgets must not call back into the view.
    impl_->view = nullptr;
    if (auto* vw = dynamic_cast<detail::ViewWidget*>(impl_->widget)) {
        vw->view = nullptr;
    }
    if (impl_->widget != nullptr) {
        impl_->widget->setProperty("kwView", QVariant());
    }
    if (parent_ != nullptr) {
        parent_->RemoveChild(this);
    }
    // The list is emptied and parent_ set to null before each delete, so that a child's destructor
    // does not call RemoveChild() on this half-destroyed view.
    std::vector<View*> kids = children_;
    children_.clear();
    for (View* child : kids) {
        child->parent_ = nullptr;
        delete child;
    }
    // Comes last, because deleting this widget takes any child widgets with it, and the child
    // impls delete those themselves.
    impl_.reset();
}

// Takes ownership of child. Null, the view itself and its ancestors are refused silently. When
// before is null or not a child of this view, the new child goes to the end of the list.
void View::AddChild(View* child, View* before) {
    if (child == nullptr || child == this) {
        return;
    }
    for (View* p = this; p != nullptr; p = p->parent_) {
        if (p == child) {
            return; // would make a cycle
        }
    }
    // Taking the child out of its old parent first keeps it in one list only, and lets the same
    // call reorder the children of one parent.
    child->RemoveSelf();
    auto it = std::find(children_.begin(), children_.end(), before);
    children_.insert(it, child);
    child->parent_ = this;
    if (child->impl_->widget != nullptr) {
        QWidget* parentWidget = impl_->childParent();
        // Qt also calls a widget hidden when it has never been shown, so the second test picks out
        // those that were hidden explicitly. Only they stay hidden.
        const bool hidden = child->impl_->widget->isHidden() &&
                            child->impl_->widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        child->impl_->widget->setParent(parentWidget);
        // setParent() moves the widget to (0, 0), so the frame has to be applied again.
        child->impl_->applyGeometry();
        if (!hidden) {
            child->impl_->widget->show();
        }
        if (before != nullptr && before->impl_->widget != nullptr) {
            child->impl_->widget->stackUnder(before->impl_->widget);
        }
    }
    // Comes last, so that AttachedToWindow() finds the child in the list, placed and with its
    // parent set.
    child->SetWindowInternal(window_);
}

// Does not delete: the child belongs to the caller afterwards.
bool View::RemoveChild(View* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) {
        return false;
    }
    children_.erase(it);
    child->parent_ = nullptr;
    if (child->impl_->widget != nullptr) {
        // A widget without a parent is a window of its own in Qt, so it is hidden before it is cut
        // loose.
        child->impl_->widget->hide();
        child->impl_->widget->setParent(nullptr);
    }
    child->SetWindowInternal(nullptr);
    return true;
}

bool View::RemoveSelf() {
    if (parent_ != nullptr) {
        return parent_->RemoveChild(this);
    }
    return false;
}

int32 View::CountChildren() const {
    return static_cast<int32>(children_.size());
}

View* View::ChildAt(int32 index) const {
    if (index < 0 || index >= static_cast<int32>(children_.size())) {
        return nullptr;
    }
    return children_[static_cast<size_t>(index)];
}

View* View::Parent() const {
    return parent_;
}

kw::Window* View::Window() const {
    return window_;
}

View* View::FindView(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    const std::string n = name;
    if (n == Name()) {
        return const_cast<View*>(this);
    }
    for (View* child : children_) {
        if (View* v = child->FindView(name)) {
            return v;
        }
    }
    return nullptr;
}

// The window is set on this view first and then on the children, whose hooks therefore run before
// this one's. Hooks run only on the step from no window to a window, not on removal.
void View::SetWindowInternal(kw::Window* window) {
    const bool attaching = window_ == nullptr && window != nullptr;
    window_ = window;
    for (View* child : children_) {
        child->SetWindowInternal(window);
    }
    if (attaching) {
        impl_->attached();
        AttachedToWindow();
    }
}

Rect View::Frame() const {
    return impl_->frame;
}

Rect View::Bounds() const {
    return Rect(0, 0, impl_->frame.Width(), impl_->frame.Height());
}

void View::MoveTo(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    impl_->frame.OffsetTo(x, y);
    impl_->applyGeometry();
}

void View::MoveBy(float dx, float dy) {
    MoveTo(impl_->frame.left + dx, impl_->frame.top + dy);
}

namespace {

// Moves and sizes a child after its parent grew by (dw, dh), as its resizing mode says.
void follow(View* child, float dw, float dh) {
    Rect f = child->Frame();
    const uint32 mode = child->ResizingMode();
    switch (mode & 0x0f) {
    case B_FOLLOW_RIGHT:
        f.OffsetBy(dw, 0);
        break;
    case B_FOLLOW_LEFT_RIGHT:
        f.right += dw;
        break;
    case B_FOLLOW_H_CENTER:
        f.OffsetBy(dw / 2, 0);
        break;
    default:
        break;
    }
    switch (mode & 0xf0) {
    case B_FOLLOW_BOTTOM:
        f.OffsetBy(0, dh);
        break;
    case B_FOLLOW_TOP_BOTTOM:
        f.bottom += dh;
        break;
    case B_FOLLOW_V_CENTER:
        f.OffsetBy(0, dh / 2);
        break;
    default:
        break;
    }
    if (f == child->Frame()) {
        return;
    }
    // ResizeTo() runs follow() for the grandchildren in turn. A strongly shrinking parent can push
    // right past left, and the width is then 0.
    child->MoveTo(f.left, f.top);
    child->ResizeTo(std::max(0.0f, f.Width()), std::max(0.0f, f.Height()));
}

} // namespace

void View::ResizeTo(float width, float height) {
    if (!std::isfinite(width) || !std::isfinite(height)) {
        return;
    }
    width = std::max(0.0f, width);
    // The height never goes below what the control needs. dh is worked out after this, so children
    // follow the height really applied.
    height = std::max(0.0f, std::max(height, impl_->minHeight()));
    const float dw = width - impl_->frame.Width();
    const float dh = height - impl_->frame.Height();
    if (dw == 0 && dh == 0) {
        return;
    }
    impl_->frame.right = impl_->frame.left + width;
    impl_->frame.bottom = impl_->frame.top + height;
    impl_->applyGeometry();
    // A copy is walked, because a child's FrameResized() may change children_.
    for (View* child : std::vector<View*>(children_)) {
        follow(child, dw, dh);
    }
    FrameResized(width, height);
}

void View::ResizeBy(float dw, float dh) {
    ResizeTo(impl_->frame.Width() + dw, impl_->frame.Height() + dh);
}

uint32 View::ResizingMode() const {
    return resizingMode_;
}

void View::SetResizingMode(uint32 mode) {
    resizingMode_ = mode;
}

uint32 View::Flags() const {
    return flags_;
}

void View::SetFlags(uint32 flags) {
    flags_ = flags;
}

void View::GetPreferredSize(float* width, float* height) {
    impl_->preferredSize(width, height);
}

void View::ResizeToPreferred() {
    float w = 0;
    float h = 0;
    GetPreferredSize(&w, &h);
    ResizeTo(w, h);
}

void View::Show() {
    if (impl_->widget != nullptr) {
        impl_->widget->show();
    }
}

void View::Hide() {
    if (impl_->widget != nullptr) {
        impl_->widget->hide();
    }
}

bool View::IsHidden() const {
    // Tells the widget's own state: a view inside a hidden parent can still give false.
    return impl_->widget == nullptr || impl_->widget->isHidden();
}

void View::SetAccessibleName(const char* name) {
    impl_->focusTarget()->setAccessibleName(detail::accessible_label(detail::str(name)));
}

// Giving up focus also works in an inactive window, where hasFocus() is false but the window still
// remembers w as its focus widget.
void View::MakeFocus(bool focus) {
    QWidget* w = impl_->focusTarget();
    if (w == nullptr) {
        return;
    }
    if (focus) {
        w->setFocus(Qt::OtherFocusReason);
    } else if (w->hasFocus() || (w->window() != nullptr && w->window()->focusWidget() == w)) {
        w->clearFocus();
    }
}

bool View::IsFocus() const {
    kw::Window* w = Window();
    return w != nullptr && w->CurrentFocus() == this;
}

void View::SetViewColor(rgb_color color) {
    impl_->viewColor = color;
    impl_->applyViewColor();
}

rgb_color View::ViewColor() const {
    return impl_->viewColor;
}

void View::SetFont(const Font& font) {
    impl_->font = font;
    if (impl_->painter != nullptr) {
        // A font set while drawing is drawing state: giving it to the widget would ask for
        // another paint, and a Draw that changes fonts would repaint for ever.
        impl_->painter->setFont(detail::to_qfont(font));
    } else {
        impl_->applyFont();
    }
}

Font View::GetFont() const {
    return impl_->currentFont();
}

void View::SetScale(float scale) {
    if (std::isfinite(scale) && scale > 0) {
        impl_->scale = scale;
        Invalidate();
    }
}

float View::Scale() const {
    return impl_->scale;
}

void View::SetFontSize(float size) {
    Font f = GetFont();
    f.SetSize(size);
    SetFont(f);
}

void View::SetHighColor(rgb_color color) {
    impl_->highColor = color;
    if (impl_->painter != nullptr) {
        impl_->painter->setPen(QPen(detail::to_qcolor(color), impl_->penSize));
    }
}

rgb_color View::HighColor() const {
    return impl_->highColor;
}

void View::SetLowColor(rgb_color color) {
    impl_->lowColor = color;
}

rgb_color View::LowColor() const {
    return impl_->lowColor;
}

void View::SetPenSize(float size) {
    // 0 is allowed: Qt draws such a pen one pixel wide at any scale. SetHighColor() is called to
    // rebuild the live pen with the new width.
    if (std::isfinite(size) && size >= 0) {
        impl_->penSize = size;
        SetHighColor(impl_->highColor);
    }
}

void View::MovePenTo(Point where) {
    impl_->pen = where;
}

void View::MovePenBy(float dx, float dy) {
    impl_->pen.x += dx;
    impl_->pen.y += dy;
}

Point View::PenLocation() const {
    return impl_->pen;
}

void View::DrawString(const char* text) {
    DrawString(text, impl_->pen);
}

// where is the left end of the baseline. The pen moves even when nothing is painted: text 35 wide
// drawn at (10, 20) leaves it at (45, 20).
void View::DrawString(const char* text, Point where) {
    const QString s = detail::qs(text);
    const float width = StringWidth(text);
    if (impl_->painter != nullptr) {
        impl_->painter->drawText(QPointF(where.x, where.y), s);
        if (impl_->recorder != nullptr) {
            impl_->recorder->text(impl_->painter, QPointF(where.x, where.y), detail::str(text),
                                  impl_->currentFont());
        }
    }
    impl_->pen = Point(where.x + width, where.y);
}

void View::StrokeLine(Point from, Point to) {
    if (impl_->painter != nullptr) {
        impl_->painter->drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
        if (impl_->recorder != nullptr) {
            impl_->recorder->shape(impl_->painter, seam::PrintedShape::Line,
                                   QPointF(from.x, from.y), QPointF(to.x, to.y));
        }
    }
    impl_->pen = to;
}

void View::StrokeLine(Point to) {
    StrokeLine(impl_->pen, to);
}

void View::StrokeRect(Rect r) {
    if (impl_->painter != nullptr) {
        impl_->painter->save();
        impl_->painter->setBrush(Qt::NoBrush);
        impl_->painter->drawRect(QRectF(r.left, r.top, r.Width(), r.Height()));
        impl_->painter->restore();
        if (impl_->recorder != nullptr) {
            impl_->recorder->shape(impl_->painter, seam::PrintedShape::Rectangle,
                                   QPointF(r.left, r.top), QPointF(r.right, r.bottom));
        }
    }
}

// Rect(0, 0, 9, 9) has a width of 9 and fills 10 by 10 units.
void View::FillRect(Rect r) {
    if (impl_->painter != nullptr) {
        // Edges included, as a stroked rectangle of the same coordinates.
        impl_->painter->fillRect(QRectF(r.left, r.top, r.Width() + 1, r.Height() + 1),
                                 detail::to_qcolor(impl_->highColor));
        if (impl_->recorder != nullptr) {
            impl_->recorder->shape(impl_->painter, seam::PrintedShape::FilledRectangle,
                                   QPointF(r.left, r.top), QPointF(r.right, r.bottom));
        }
    }
}

void View::DrawBitmap(const Bitmap* bitmap, Point where) {
    if (impl_->painter == nullptr || bitmap == nullptr || bitmap->Width() == 0) {
        return;
    }
    // Wraps the bitmap's bytes without copying them, so img must not be kept beyond the life of
    // the bitmap.
    QImage img(bitmap->Bits(), bitmap->Width(), bitmap->Height(), bitmap->BytesPerRow(),
               QImage::Format_RGBA8888);
    impl_->painter->drawImage(QPointF(where.x, where.y), img);
}

float View::StringWidth(const char* text) const {
    return impl_->currentFont().StringWidth(text);
}

void View::GetFontHeight(font_height* height) const {
    impl_->currentFont().GetHeight(height);
}

void View::Draw(Rect) {}

void View::Invalidate() {
    if (impl_->widget != nullptr) {
        impl_->widget->update();
    }
}

void View::Invalidate(Rect rect) {
    if (impl_->widget != nullptr) {
        // to_qrect() gives 9 pixels for a width of 9, so one is added on the right and at the
        // bottom to cover the last column and row.
        impl_->widget->update(detail::to_qrect(rect).adjusted(0, 0, 1, 1));
    }
}

void View::AttachedToWindow() {}

void View::FrameResized(float, float) {}

kw::Looper* View::Looper() const {
    return window_;
}

// An unhandled message climbs one step: to the next handler if there is one, else to the parent
// view, else to the window. Without any of them it is dropped.
void View::MessageReceived(Message* message) {
    if (NextHandler() != nullptr) {
        NextHandler()->MessageReceived(message);
    } else if (parent_ != nullptr) {
        parent_->MessageReceived(message);
    } else if (window_ != nullptr) {
        window_->MessageReceived(message);
    }
}

} // namespace kw
