#pragma once

// Menus: the menu bar, menus and their items, pop-up menus and menu fields.
//
// A menu owns its items, an item owns its message and its submenu. Choosing an item posts a copy
// of its message (as given, no extra fields) to its target, by default the window the menu is
// in. In radio mode choosing an item marks it and unmarks the others first; a menu field whose
// menu labels from the marked item shows that item's label.

#include <memory>
#include <string>
#include <vector>

#include "platform/view.h"

namespace kw {

class Menu;

enum menu_layout { B_ITEMS_IN_ROW = 0, B_ITEMS_IN_COLUMN = 1, B_ITEMS_IN_MATRIX = 2 };

namespace detail {
struct MenuImpl;
struct MenuItemImpl;
} // namespace detail

class MenuItem {
public:
    // shortcut: a character pressed with the command key (Ctrl here), 0 for none.
    MenuItem(const char* label, kw::Message* message, char shortcut = 0, uint32 modifiers = 0);
    // An item that opens a submenu; the item owns it. Its label is the submenu's name.
    explicit MenuItem(kw::Menu* submenu, kw::Message* message = nullptr);
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    virtual void SetLabel(const char* label);
    const char* Label() const;

    // A mark (a tick, or the radio dot in radio mode). In a radio menu marking one item
    // unmarks the others; marking never sends a message.
    virtual void SetMarked(bool marked);
    bool IsMarked() const;

    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;

    void SetShortcut(char shortcut, uint32 modifiers);
    char Shortcut(uint32* modifiers = nullptr) const;

    void SetMessage(kw::Message* message);
    kw::Message* Message() const;
    uint32 Command() const;
    status_t SetTarget(Handler* target);
    Handler* Target() const;
    // Posts a copy of the message to the target; what choosing the item does after the marks.
    virtual status_t Invoke(const kw::Message* message = nullptr);

    // A second text shown beside the label where a long menu is offered as a chooser with a
    // search line (the name beside a symbol); the search matches it as well as the label.
    void SetDetail(const char* detail);
    const char* Detail() const;

    // The submenu, or null.
    kw::Menu* Submenu() const;
    // The menu holding this item, or null.
    kw::Menu* Menu() const;
    bool IsSeparator() const;

    detail::MenuItemImpl* Impl() const { return impl_.get(); }

protected:
    struct SeparatorTag {};
    explicit MenuItem(SeparatorTag);

private:
    friend class kw::Menu;
    friend struct detail::MenuImpl;
    std::unique_ptr<detail::MenuItemImpl> impl_;
};

class SeparatorItem : public MenuItem {
public:
    SeparatorItem();
};

class Menu {
public:
    explicit Menu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // The menu takes ownership of the item (or the submenu).
    bool AddItem(MenuItem* item);
    bool AddItem(MenuItem* item, int32 index);
    bool AddItem(Menu* submenu);
    bool AddSeparatorItem();
    // Take an item out without deleting it (the caller owns it again).
    bool RemoveItem(MenuItem* item);
    MenuItem* RemoveItem(int32 index);
    // Deletes items [index, index + count).
    bool RemoveItems(int32 index, int32 count, bool deleteItems = true);
    int32 CountItems() const;
    MenuItem* ItemAt(int32 index) const;
    int32 IndexOf(const MenuItem* item) const;
    // By label (searching submenus too) or by the code of its message.
    MenuItem* FindItem(const char* label) const;
    MenuItem* FindItem(uint32 command) const;
    MenuItem* FindMarked() const;

    const char* Name() const;
    void SetName(const char* name);

    void SetRadioMode(bool on);
    bool IsRadioMode() const;
    void SetLabelFromMarked(bool on);
    bool IsLabelFromMarked() const;

    // The target of every item (and of the items of submenus).
    status_t SetTargetForItems(Handler* target);
    void SetEnabled(bool enabled);
    bool IsEnabled() const;

    // The item that shows this menu: the item of a submenu, the title of a menu field.
    // Its label is what the field shows; it may be set (for example back to "[wybierz]").
    MenuItem* Superitem() const;
    // The menu this one is a submenu of, or null.
    Menu* Supermenu() const;
    // The window the menu belongs to (through its menu bar or menu field), or null.
    kw::Window* Window() const;

    detail::MenuImpl* Impl() const { return impl_.get(); }

private:
    friend class MenuItem;
    friend class MenuBar;
    friend class MenuField;
    friend struct detail::MenuImpl;
    friend struct detail::MenuItemImpl;
    std::unique_ptr<detail::MenuImpl> impl_;
};

class PopUpMenu : public Menu {
public:
    // A pop-up menu: radio mode and labelling from the marked item are on by default.
    explicit PopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
                       menu_layout layout = B_ITEMS_IN_COLUMN);
    ~PopUpMenu() override;

    // Shows the menu at a screen point and waits for a choice; the chosen item (its message
    // sent as well) or null.
    MenuItem* Go(Point where, bool deliversMessage = true);
};

// The bar of menus at the top of a window. Its height fits the font (at least the frame's).
// Titles are plain text (a '&' shows as itself); the bar underlines in each title its first
// letter that no title before it uses, and Alt with that letter opens the menu.
class MenuBar : public View {
public:
    MenuBar(Rect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
            menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    ~MenuBar() override;

    // The bar takes ownership of the menu.
    bool AddItem(Menu* menu);
    bool AddItem(MenuItem* item);
    int32 CountItems() const;
    Menu* SubmenuAt(int32 index) const;
    // A menu by its name, or null.
    Menu* FindMenu(const char* name) const;
    // An item by label anywhere below the bar, or by code.
    MenuItem* FindItem(const char* label) const;
    MenuItem* FindItem(uint32 command) const;
    status_t SetTargetForItems(Handler* target);
    void GetPreferredSize(float* width, float* height) override;
    // The height a menu bar needs for the system font.
    static float PreferredHeight();

private:
    friend class Menu;
    friend class MenuItem;
    // Each title gets its first still free letter underlined: Alt with it opens the menu.
    void AssignMnemonics();

    std::vector<std::unique_ptr<Menu>> menus_;
};

// A label and a pop-up button showing a menu. The button shows the menu's superitem label: the
// marked item's label for a labelling menu, otherwise the menu's name. A menu of more than
// kMenuFieldItems items does not fit a screen: the button then opens a chooser instead, a list
// of the items (label and detail) under a search line that narrows it as one types; arrows,
// Enter, Escape and a click work there. Choosing in it is choosing the item in the menu.
class MenuField : public View {
public:
    static constexpr int32 kMenuFieldItems = 30;

    // The field takes ownership of the menu. The divider is where the button starts.
    MenuField(Rect frame, const char* name, const char* label, kw::Menu* menu,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~MenuField() override;

    kw::Menu* Menu() const;
    // The menu's superitem: its label is shown on the button.
    kw::MenuItem* MenuItem() const;

    void SetLabel(const char* label);
    const char* Label() const;
    void SetDivider(float x);
    float Divider() const;
    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    void GetPreferredSize(float* width, float* height) override;

private:
    std::unique_ptr<kw::Menu> menu_;
    std::string label_;
};

} // namespace kw
