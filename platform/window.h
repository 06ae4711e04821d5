#pragma once

// Windows: top-level frames with their views and their own message queue.
//
// A window subclass builds its views in its constructor and reacts to messages in
// MessageReceived; controls inside it send their messages to the window unless given another
// target. The close box posts B_QUIT_REQUESTED to the window: QuitRequested decides, and when it
// says yes the window quits (Quit hides, closes and deletes it).
//
// Function keys pressed anywhere in the window arrive as B_KEY_DOWN messages to the window,
// with the int8 field "byte" = B_FUNCTION_KEY and the int32 field "key" (F1 = 2 ... F12 = 13),
// plus "modifiers". DispatchMessage may turn them into commands before MessageReceived.

#include <memory>

#include "platform/view.h"

namespace kw {

class Button;
class TabView;

enum window_look {
    B_BORDERED_WINDOW_LOOK = 20,
    B_NO_BORDER_WINDOW_LOOK = 19,
    B_TITLED_WINDOW_LOOK = 1,
    B_DOCUMENT_WINDOW_LOOK = 11,
    B_MODAL_WINDOW_LOOK = 3,
    B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel {
    B_NORMAL_WINDOW_FEEL = 0,
    B_MODAL_SUBSET_WINDOW_FEEL = 2,
    B_MODAL_APP_WINDOW_FEEL = 1,
    B_MODAL_ALL_WINDOW_FEEL = 3,
    B_FLOATING_SUBSET_WINDOW_FEEL = 5,
    B_FLOATING_APP_WINDOW_FEEL = 4,
    B_FLOATING_ALL_WINDOW_FEEL = 6,
};

// Window types: a look and a feel together.
enum window_type {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

// Window flags.
constexpr uint32 B_NOT_MOVABLE = 0x00000001;
constexpr uint32 B_NOT_RESIZABLE = 0x00000002;
constexpr uint32 B_NOT_H_RESIZABLE = 0x00000004;
constexpr uint32 B_NOT_V_RESIZABLE = 0x00000008;
constexpr uint32 B_NOT_CLOSABLE = 0x00000020;
constexpr uint32 B_NOT_ZOOMABLE = 0x00000040;
constexpr uint32 B_NOT_MINIMIZABLE = 0x00004000;
constexpr uint32 B_OUTLINE_RESIZE = 0x00001000;
constexpr uint32 B_AVOID_FOCUS = 0x00002000;
constexpr uint32 B_WILL_ACCEPT_FIRST_CLICK = 0x00000010;
constexpr uint32 B_ASYNCHRONOUS_CONTROLS = 0x00080000;
constexpr uint32 B_QUIT_ON_WINDOW_CLOSE = 0x00100000;

constexpr uint32 B_CURRENT_WORKSPACE = 0;
constexpr uint32 B_ALL_WORKSPACES = 0xffffffff;

namespace detail {
struct WindowImpl;
} // namespace detail

class Window : public Looper {
public:
    // frame: the content area in screen coordinates. The window starts hidden.
    Window(Rect frame, const char* title, window_type type, uint32 flags,
           uint32 workspace = B_CURRENT_WORKSPACE);
    Window(Rect frame, const char* title, window_look look, window_feel feel, uint32 flags,
           uint32 workspace = B_CURRENT_WORKSPACE);
    // Deletes the views.
    ~Window() override;

    void Show();
    void Hide();
    bool IsHidden() const;
    // Brings the window to the front and gives it the keyboard.
    void Activate(bool active = true);
    bool IsActive() const;

    void Quit() override;
    bool QuitRequested() override;
    void DispatchMessage(Message* message, Handler* handler) override;
    void MessageReceived(Message* message) override;

    void SetTitle(const char* title);
    const char* Title() const;

    // Content area in screen coordinates; Bounds is the same at (0, 0).
    Rect Frame() const;
    Rect Bounds() const;
    void MoveTo(float x, float y);
    void MoveTo(Point where) { MoveTo(where.x, where.y); }
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh);
    // Puts the window in the middle of the screen.
    void CenterOnScreen();
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);

    window_look Look() const;
    window_feel Feel() const;
    uint32 Flags() const;
    void SetFlags(uint32 flags);

    // The top-level views.
    void AddChild(View* child, View* before = nullptr);
    bool RemoveChild(View* child);
    int32 CountChildren() const;
    View* ChildAt(int32 index) const;
    // Any view of the window by name (depth first, in order of adding), or null.
    View* FindView(const char* name) const;

    // The view that has the keyboard focus (for a text control: the control), or null.
    View* CurrentFocus() const;

    // The default button: Enter in a text control of the window presses it. A button inside a
    // tab of a tab view is that tab's default button: the window's default then follows the
    // selected tab (each tab of the main window has its own "Zapisz"). Null clears.
    void SetDefaultButton(Button* button);
    Button* DefaultButton() const;

    // Suspends drawing (counted) until the matching EnableUpdates.
    void DisableUpdates();
    void EnableUpdates();
    void UpdateIfNeeded();

    detail::WindowImpl* Impl() const { return impl_.get(); }

private:
    friend class TabView;
    void Init(Rect frame, const char* title, window_look look, window_feel feel, uint32 flags);

    std::unique_ptr<detail::WindowImpl> impl_;
};

// The screen a window is on (the primary screen).
class Screen {
public:
    explicit Screen(const Window* window = nullptr);
    bool IsValid() const;
    Rect Frame() const;
};

} // namespace kw
