#pragma once

// Views: rectangles inside a window (or inside another view), each with a name, a frame in its
// parent's coordinates, a resizing mode, and optionally its own drawing (Draw).
//
// Drawing operations (SetHighColor, DrawString, StrokeLine, ...) work inside Draw; the same Draw
// draws on screen and on a printed page (PrintJob::DrawView). Outside Draw they do nothing.

#include <memory>
#include <string>
#include <vector>

#include "platform/looper.h"

namespace kw {

class Window;

// Resizing modes: how a view follows its parent's size. Horizontal and vertical parts combine
// with |; B_FOLLOW_NONE behaves as B_FOLLOW_LEFT | B_FOLLOW_TOP.
constexpr uint32 B_FOLLOW_NONE = 0;
constexpr uint32 B_FOLLOW_LEFT = 0x0001;
constexpr uint32 B_FOLLOW_RIGHT = 0x0002;
constexpr uint32 B_FOLLOW_LEFT_RIGHT = 0x0003;
constexpr uint32 B_FOLLOW_H_CENTER = 0x0004;
constexpr uint32 B_FOLLOW_TOP = 0x0010;
constexpr uint32 B_FOLLOW_BOTTOM = 0x0020;
constexpr uint32 B_FOLLOW_TOP_BOTTOM = 0x0030;
constexpr uint32 B_FOLLOW_V_CENTER = 0x0040;
constexpr uint32 B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM;
constexpr uint32 B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES;

// View flags.
constexpr uint32 B_WILL_DRAW = 0x01;
constexpr uint32 B_PULSE_NEEDED = 0x02;
constexpr uint32 B_NAVIGABLE = 0x04;
constexpr uint32 B_FRAME_EVENTS = 0x08;
constexpr uint32 B_NAVIGABLE_JUMP = 0x10;
constexpr uint32 B_FULL_UPDATE_ON_RESIZE = 0x20;

// Font faces.
constexpr uint16 B_REGULAR_FACE = 0x0040;
constexpr uint16 B_BOLD_FACE = 0x0020;
constexpr uint16 B_ITALIC_FACE = 0x0001;

enum truncation_mode { B_TRUNCATE_END = 0, B_TRUNCATE_BEGINNING, B_TRUNCATE_MIDDLE };

struct font_height {
    float ascent = 0;
    float descent = 0;
    float leading = 0;
};

// A font description: family, style, size (in drawing units: pixels on screen, points on a
// page) and face. Metrics are measured with the real font.
class Font {
public:
    Font();
    Font(const Font&);
    Font& operator=(const Font&);
    ~Font();

    void SetFamilyAndStyle(const char* family, const char* style);
    const char* Family() const;
    const char* Style() const;
    void SetSize(float size);
    float Size() const;
    void SetFace(uint16 face);
    uint16 Face() const;
    bool IsBold() const;

    float StringWidth(const char* text) const;
    float StringWidth(const std::string& text) const;
    void GetHeight(font_height* height) const;
    // Ascent + descent + leading, rounded up: the line height.
    float LineHeight() const;
    // Cuts text so that it fits width, with an ellipsis where it was cut.
    void TruncateString(std::string* text, truncation_mode mode, float width) const;

    bool operator==(const Font& other) const;

    struct Data;
    const Data& data() const { return *d_; }

private:
    std::unique_ptr<Data> d_;
};

// The system's user-interface font, its bold variant, and a fixed-width font.
Font plain_font();
Font bold_font();
Font fixed_font();

// A picture of width × height pixels in 32-bit RGBA (bytes red, green, blue, alpha per pixel,
// row after row). Used for icons.
class Bitmap {
public:
    Bitmap(int32 width, int32 height);
    int32 Width() const { return width_; }
    int32 Height() const { return height_; }
    uint8* Bits() { return bits_.data(); }
    const uint8* Bits() const { return bits_.data(); }
    int32 BytesPerRow() const { return width_ * 4; }
    int32 BitsLength() const { return static_cast<int32>(bits_.size()); }
    void SetPixel(int32 x, int32 y, rgb_color c);
    rgb_color PixelAt(int32 x, int32 y) const;
    Rect Bounds() const {
        return Rect(0, 0, static_cast<float>(width_ - 1), static_cast<float>(height_ - 1));
    }

private:
    int32 width_;
    int32 height_;
    std::vector<uint8> bits_;
};

// A picture read from the bytes of a PNG file; null when they are not one.
std::unique_ptr<Bitmap> bitmap_from_png(const void* data, size_t size);

namespace detail {
struct ViewImpl;
} // namespace detail

class View : public Handler {
public:
    // A plain view. Frame in the parent's coordinates.
    View(Rect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
         uint32 flags = B_WILL_DRAW);
    // Deletes the child views.
    ~View() override;

    // Views form a tree; a view belongs to one parent (view or window) at a time.
    void AddChild(View* child, View* before = nullptr);
    bool RemoveChild(View* child);
    // Takes the view out of its parent; it can be added elsewhere or deleted.
    bool RemoveSelf();
    int32 CountChildren() const;
    View* ChildAt(int32 index) const;
    View* Parent() const;
    kw::Window* Window() const;
    // This view or a view below it with that name (depth first, in order of adding), or null.
    View* FindView(const char* name) const;

    Rect Frame() const;
    // (0, 0, width, height).
    Rect Bounds() const;
    void MoveTo(float x, float y);
    void MoveTo(Point where) { MoveTo(where.x, where.y); }
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh);
    uint32 ResizingMode() const;
    void SetResizingMode(uint32 mode);
    uint32 Flags() const;
    void SetFlags(uint32 flags);

    // Preferred size for the view's content (controls measure their label with their font).
    virtual void GetPreferredSize(float* width, float* height);
    // Resizes to the preferred size, keeping the left-top corner.
    virtual void ResizeToPreferred();

    void Show();
    void Hide();
    bool IsHidden() const;

    // Gives this view (or the field inside it) the keyboard focus, or takes it away.
    virtual void MakeFocus(bool focus = true);
    // The name assistive technologies read for a view without a label of its own (a text
    // view, a list); labelled controls take their label.
    void SetAccessibleName(const char* name);
    bool IsFocus() const;

    // The background the view is painted with before Draw; B_TRANSPARENT_COLOR (the default)
    // paints nothing.
    void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor({r, g, b, a}); }
    rgb_color ViewColor() const;

    // The font of the view: its text and its drawing.
    virtual void SetFont(const Font& font);
    Font GetFont() const;
    void SetFontSize(float size);

    // Drawing state and operations.
    void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetHighColor({r, g, b, a}); }
    rgb_color HighColor() const;
    void SetLowColor(rgb_color color);
    rgb_color LowColor() const;
    void SetPenSize(float size);
    void MovePenTo(Point where);
    void MovePenTo(float x, float y) { MovePenTo(Point(x, y)); }
    void MovePenBy(float dx, float dy);
    Point PenLocation() const;
    // Draws text with its baseline at the pen (or at where) and moves the pen to its end.
    void DrawString(const char* text);
    void DrawString(const char* text, Point where);
    void StrokeLine(Point from, Point to);
    void StrokeLine(Point to);
    void StrokeRect(Rect rect);
    void FillRect(Rect rect);
    void DrawBitmap(const Bitmap* bitmap, Point where);
    float StringWidth(const char* text) const;
    void GetFontHeight(font_height* height) const;

    // On screen, what Draw draws is scaled by this factor (1 by default; a page laid out in
    // points shown smaller). Draw's coordinates and updateRect stay unscaled. Printing
    // ignores it.
    void SetScale(float scale);
    float Scale() const;

    // Called to draw the part of the view in updateRect (view coordinates).
    virtual void Draw(Rect updateRect);
    // Asks for Draw to be called soon.
    void Invalidate();
    void Invalidate(Rect rect);

    // Hooks: the view (and its children) now belong to a window; the size changed.
    virtual void AttachedToWindow();
    virtual void FrameResized(float width, float height);

    kw::Looper* Looper() const override;
    // Unhandled messages go to the parent view, then to the window.
    void MessageReceived(Message* message) override;

    detail::ViewImpl* Impl() const { return impl_.get(); }

protected:
    // Views built on a toolkit widget of their own (the controls) pass it in here.
    View(std::unique_ptr<detail::ViewImpl> impl, Rect frame, const char* name, uint32 resizingMode,
         uint32 flags);

private:
    friend class kw::Window;
    friend struct detail::ViewImpl;
    void SetWindowInternal(kw::Window* window);
    void Init(Rect frame, uint32 resizingMode, uint32 flags);

    std::unique_ptr<detail::ViewImpl> impl_;
    View* parent_ = nullptr;
    kw::Window* window_ = nullptr;
    std::vector<View*> children_;
    uint32 resizingMode_ = 0;
    uint32 flags_ = 0;
};

} // namespace kw
