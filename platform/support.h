#pragma once

// Basic types of the kit: integer aliases, status codes, four-character codes, points,
// rectangles and colours. Everything in the kit lives in namespace kw.

#include <cstdint>

namespace kw {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using status_t = int32;
using bigtime_t = int64; // microseconds

// Builds a four-character code, the first character in the most significant byte:
// code("BFNC") == 0x42464E43.
constexpr uint32 code(const char (&s)[5]) {
    return (static_cast<uint32>(static_cast<uint8>(s[0])) << 24) |
           (static_cast<uint32>(static_cast<uint8>(s[1])) << 16) |
           (static_cast<uint32>(static_cast<uint8>(s[2])) << 8) |
           static_cast<uint32>(static_cast<uint8>(s[3]));
}

// Status codes. B_OK is 0, errors are negative.
constexpr status_t B_OK = 0;
constexpr status_t B_NO_ERROR = 0;
constexpr status_t B_ERROR = -1;
constexpr status_t B_NO_MEMORY = static_cast<status_t>(0x80000000u);
constexpr status_t B_BAD_VALUE = B_NO_MEMORY + 5;
constexpr status_t B_TIMED_OUT = B_NO_MEMORY + 9;
constexpr status_t B_BAD_INDEX = B_NO_MEMORY + 10;
constexpr status_t B_BAD_TYPE = B_NO_MEMORY + 11;
constexpr status_t B_NAME_NOT_FOUND = B_NO_MEMORY + 12;
constexpr status_t B_BAD_HANDLER = B_NO_MEMORY + 13;
constexpr status_t B_BAD_SEM_ID = B_NO_MEMORY + 14;
constexpr status_t B_CANCELED = B_NO_MEMORY + 15;
constexpr status_t B_ENTRY_NOT_FOUND = B_NO_MEMORY + 16;
constexpr status_t B_NO_INIT = B_NO_MEMORY + 17;

struct Point {
    float x = 0;
    float y = 0;
    constexpr Point() = default;
    constexpr Point(float px, float py) : x(px), y(py) {}
    constexpr bool operator==(const Point&) const = default;
};

// A rectangle given by its edges, as frames are written: Width() is right - left, so the frame
// (100, 100, 900, 700) is 800 wide and 600 high. A rectangle with right < left is invalid.
struct Rect {
    float left = 0;
    float top = 0;
    float right = -1;
    float bottom = -1;

    constexpr Rect() = default;
    constexpr Rect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr Rect(Point lt, Point rb) : left(lt.x), top(lt.y), right(rb.x), bottom(rb.y) {}

    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    constexpr Point LeftTop() const { return {left, top}; }
    constexpr Point RightBottom() const { return {right, bottom}; }
    constexpr Point LeftBottom() const { return {left, bottom}; }
    constexpr Point RightTop() const { return {right, top}; }
    constexpr bool Contains(Point p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }

    constexpr Rect& InsetBy(float dx, float dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    constexpr Rect InsetByCopy(float dx, float dy) const {
        Rect r = *this;
        return r.InsetBy(dx, dy);
    }
    constexpr Rect& OffsetBy(float dx, float dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    constexpr Rect OffsetByCopy(float dx, float dy) const {
        Rect r = *this;
        return r.OffsetBy(dx, dy);
    }
    constexpr Rect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
    constexpr Rect OffsetToCopy(float x, float y) const {
        Rect r = *this;
        return r.OffsetTo(x, y);
    }
    constexpr bool operator==(const Rect&) const = default;
};

struct rgb_color {
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    uint8 alpha = 255;
    constexpr bool operator==(const rgb_color&) const = default;
};

constexpr rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
    return {r, g, b, a};
}

// A view with this colour draws no background of its own.
constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x73, 0x00};

enum color_which {
    B_PANEL_BACKGROUND_COLOR = 1,
    B_PANEL_TEXT_COLOR,
    B_DOCUMENT_BACKGROUND_COLOR,
    B_DOCUMENT_TEXT_COLOR,
    B_CONTROL_BACKGROUND_COLOR,
    B_CONTROL_TEXT_COLOR,
    B_MENU_BACKGROUND_COLOR,
    B_MENU_ITEM_TEXT_COLOR,
    B_MENU_SELECTION_BACKGROUND_COLOR,
    B_WINDOW_TAB_COLOR,
    B_SHADOW_COLOR,
    B_SHINE_COLOR,
};

// The system's colour for the given role (from the application palette).
rgb_color ui_color(color_which which);

enum alignment {
    B_ALIGN_LEFT = 0,
    B_ALIGN_RIGHT = 1,
    B_ALIGN_CENTER = 2,
};

enum border_style {
    B_PLAIN_BORDER = 0,
    B_FANCY_BORDER = 1,
    B_NO_BORDER = 2,
};

enum button_width {
    B_WIDTH_AS_USUAL = 0,
    B_WIDTH_FIXED = 1,
    B_WIDTH_FROM_WIDEST = 2,
    B_WIDTH_FROM_LABEL = 3,
};

} // namespace kw
