#pragma once

// Helpers for tests that drive windows through the real widgets (link kwito_platform_testing).
// Every helper reports what it cannot do (a view not found or not visible, a disabled field or
// menu item) as a test failure and returns false or null. Windows must be shown
// (ShowAndActivate) before their controls are clicked or typed into.

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/testing.h"

namespace kwt {

// Records a GoogleTest failure with the message.
void ReportFailure(const std::string& message);

// Runs the event loop until every looper's queue is empty and nothing is pending; at most
// maxRounds rounds. False (and a failure) when the queues never settled.
bool ProcessMessages(int maxRounds = 500);

// Shows the window (if hidden), makes it the active window and processes messages.
void ShowAndActivate(kw::Window* window);

// A view of the window by its internal name and kind; a failure when it is missing or of
// another kind.
template <typename T = kw::View> T* Find(const kw::Window* window, const char* name);
kw::View* FindAny(const kw::Window* window, const char* name);

// Types text into a text control through key events (Polish letters included), after giving it
// the focus. The text is added at the end of what is there unless replace is true.
enum class Commit { None, Enter, FocusOut };
bool Type(kw::TextControl* control, const std::string& text, Commit commit = Commit::None,
          bool replace = true);
bool Type(kw::TextView* view, const std::string& text, bool replace = true);
bool PressEnter(kw::TextControl* control);
// Moves the focus out of the control (to the next one, or nowhere).
bool LeaveField(kw::TextControl* control);

// A mouse click on a button or check box. A disabled one takes no click: false, no failure.
bool Click(kw::Control* control);
// The item at the path of labels in the window's menu bar ({"Opcje", "Rodzaj wydruku", "HTML"}).
bool PickMenu(kw::Window* window, std::initializer_list<const char*> path);
bool PickMenu(kw::Window* window, const std::vector<std::string>& path);
// The item of a menu field by label.
bool PickMenuField(kw::MenuField* field, const char* label);
// A tab by clicking its label.
bool PickTab(kw::TabView* tabView, int32_t index);
// A click on row index of the list (a double click invokes it).
bool PickRow(kw::ColumnListView* list, int32_t index, bool doubleClick = false);
// A click on the header of a column.
bool ClickHeader(kw::ColumnListView* list, int32_t column);
// Drags the right edge of a column's header by dx pixels with the mouse (wider when positive).
bool DragColumnEdge(kw::ColumnListView* list, int32_t column, int dx);
// Where the last shown column ends and how wide the list's row area is, in pixels.
int ColumnsRight(const kw::ColumnListView* list);
int RowAreaWidth(const kw::ColumnListView* list);
// A key press on the list (Enter invokes the selected row).
bool PressListKey(kw::ColumnListView* list, int key);
// Presses F<n> (1..12) in the window, on the widget that has the focus.
bool PressFunctionKey(kw::Window* window, int n);
// Presses a key with modifiers on the focus of the window: Qt key codes (e.g. Qt::Key_Q).
bool PressKey(kw::Window* window, int qtKey, int qtModifiers = 0);
// Closes the window with its close box.
bool CloseWindow(kw::Window* window);

// The texts of a column list row by row: [row][column].
std::vector<std::vector<std::string>> ListTexts(const kw::ColumnListView* list);
// What a menu field's button shows.
std::string MenuFieldText(const kw::MenuField* field);
// Whether a view is visible on screen (it and all its parents shown).
bool IsVisible(const kw::View* view);
// The label shown on a tab.
std::string TabLabel(const kw::TabView* tabView, int32_t index);
// Whether the button is drawn as the default one.
bool LooksDefault(const kw::Button* button);

// The name an assistive technology reads for the view's input (its field, button or list),
// through Qt's accessibility interface; "" when it has none.
std::string AccessibleName(const kw::View* view);
// The window's shown, focusable (enabled) inputs (text fields, buttons, check boxes, menu
// fields, lists) that carry no accessible name, each as its kind and its view's name.
std::vector<std::string> UnnamedInputs(const kw::Window* window);

// Saves a picture of the window as PNG; false when it could not be written.
bool Grab(const kw::Window* window, const std::string& pngPath);
// Where screenshots of tests go: $KWITO_SHOT_DIR, else the build's "shots" folder.
std::string ShotPath(const std::string& name);

// While it lives, the application font is points bigger (as a user's larger desktop font
// would make it); views made meanwhile use it. The old font comes back at the end.
class BiggerFont {
public:
    explicit BiggerFont(float points);
    ~BiggerFont();
    BiggerFont(const BiggerFont&) = delete;
    BiggerFont& operator=(const BiggerFont&) = delete;

private:
    struct Saved;
    Saved* saved_;
};

// Live windows.
std::vector<kw::Window*> Windows();
// Whether the looper with that token still exists.
bool IsAlive(uint64_t token);

// -- inline template --
template <typename T> T* Find(const kw::Window* window, const char* name) {
    kw::View* v = FindAny(window, name);
    if (v == nullptr) {
        return nullptr;
    }
    T* t = dynamic_cast<T*>(v);
    if (t == nullptr) {
        ReportFailure(std::string("view \"") + name + "\" is of another kind");
    }
    return t;
}

} // namespace kwt
