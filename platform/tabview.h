#pragma once

// Tab views: a row of tabs over a container; the selected tab's view shows in the container.
//
// The target view of a tab is placed in the container's coordinates (ContainerView()); a frame
// that reaches past the container is cut to fit it, with the same margin on the right and at
// the bottom as on the left and at the top. A tab may carry a default button: when the
// tab is selected that button becomes the window's default button (Window::SetDefaultButton
// called with a button inside a tab registers it for that tab).

#include <memory>
#include <string>
#include <vector>

#include "platform/view.h"

namespace kw {

class Button;
class TabView;

class Tab {
public:
    explicit Tab(kw::View* target = nullptr);
    virtual ~Tab();
    Tab(const Tab&) = delete;
    Tab& operator=(const Tab&) = delete;

    void SetLabel(const char* label);
    const char* Label() const;
    // The tab's content view (owned by the tab view once added).
    kw::View* View() const;
    void SetView(kw::View* view);
    void Select();
    bool IsSelected() const;
    void SetEnabled(bool enabled);
    bool IsEnabled() const;

    void SetDefaultButton(Button* button);
    Button* DefaultButton() const;

    TabView* Owner() const { return owner_; }

private:
    friend class TabView;
    std::string label_;
    kw::View* view_ = nullptr;
    TabView* owner_ = nullptr;
    uint64 defaultButtonToken_ = 0;
    bool enabled_ = true;
};

class TabView : public View {
public:
    TabView(Rect frame, const char* name, button_width width = B_WIDTH_AS_USUAL,
            uint32 resizingMode = B_FOLLOW_ALL_SIDES,
            uint32 flags = B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE_JUMP |
                           B_FRAME_EVENTS | B_NAVIGABLE);
    ~TabView() override;

    // Adds a tab for target (a new Tab when tab is null); the tab view owns both. The first
    // tab added is selected.
    void AddTab(kw::View* target, Tab* tab = nullptr);
    // Takes a tab out; the caller owns it and its view.
    Tab* RemoveTab(int32 index);
    Tab* TabAt(int32 index) const;
    int32 CountTabs() const;
    int32 IndexOf(const Tab* tab) const;

    // Shows tab index; switches the window's default button to the tab's.
    virtual void Select(int32 index);
    int32 Selection() const;
    kw::View* ViewForTab(int32 index) const;

    // The area below the tab row where the tab views show, in its own coordinates.
    kw::View* ContainerView() const;
    // The height of the row of tabs.
    float TabHeight() const;

    // The selected tab's default button, or null.
    Button* SelectedDefaultButton() const;

private:
    friend class Tab;
    void Relayout();
    std::vector<std::unique_ptr<Tab>> tabs_;
    kw::View* container_ = nullptr;
    int32 selection_ = -1;
    bool selecting_ = false;
};

} // namespace kw
