/*
 * Drives real toolkit windows and checks the behaviour the program relies on: keys, frames, window
 * kinds, focus and default buttons. Most tests build a window, show it, send simulated input and
 * run the message queue before they look, because posted messages and native window changes take
 * effect only then. RecordingWindow keeps the received messages and their codes, which shows both
 * what arrived and in what order. Some tests look past the public interface at the Qt widget
 * behind a window, to see what the window system is told.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

#include "platform/src/private.h"
#include "platform/testing/gui.h"
#include "recorder.h"

using namespace kw;

namespace {

// A window that turns function keys into commands the way the main window does.
class KeyWindow : public RecordingWindow {
public:
    KeyWindow() : RecordingWindow("keys", Rect(100, 100, 500, 300), B_DOCUMENT_WINDOW) {}
    // The message is changed in place before the base class dispatches it, so the window receives
    // the command and not the key press.
    void DispatchMessage(Message* m, Handler* h) override {
        turn_function_key_into_command(m);
        Window::DispatchMessage(m, h);
    }
};

} // namespace

TEST(WindowKeys, FunctionKeysReachTheWindowFromAFocusedChild) {
    auto* w = new KeyWindow;
    auto* field = new TextControl(Rect(10, 10, 200, 30), "field", "Nazwa", "", nullptr);
    auto* list = new ColumnListView(Rect(10, 40, 200, 180), "list");
    list->AddColumn(new ListColumn("A", 50));
    w->AddChild(field);
    w->AddChild(list);
    kwt::ShowAndActivate(w);
    // Runs the same keys with the focus in a text field and in a list, two views that handle keys
    // of their own and could swallow them.
    for (View* focus : std::vector<View*>{field, list}) {
        focus->MakeFocus();
        // Codes are cleared for each focus but messages are not, so below only the newest message
        // is looked at.
        w->codes.clear();
        for (int n = 1; n <= 12; ++n) {
            kwt::PressFunctionKey(w, n);
        }
        kwt::ProcessMessages();
        std::vector<uint32> expected;
        // F1 becomes command 2 and F12 command 13: the code is the key's number plus one.
        for (uint32 k = 2; k <= 13; ++k) {
            expected.push_back(k);
        }
        EXPECT_EQ(w->codes, expected) << "focus in " << focus->Name();
        // The command carries none of the key press's fields, so a handler cannot mistake it for a
        // key.
        EXPECT_TRUE(w->messages.back().IsEmpty());
    }
    EXPECT_STREQ(field->Text(), "") << "the key did not reach the field as text";
}

TEST(WindowKeys, KeyDownMessagesCarryByteKeyAndModifiers) {
    auto* w = new RecordingWindow;
    kwt::ShowAndActivate(w);
    kwt::PressKey(w, Qt::Key_F9, Qt::ShiftModifier);
    kwt::ProcessMessages();
    ASSERT_EQ(w->codes.size(), 1u);
    const Message& m = w->messages[0];
    EXPECT_EQ(m.what, B_KEY_DOWN);
    int8 byte = 0;
    EXPECT_EQ(m.FindInt8("byte", &byte), B_OK);
    // The byte says only that some function key was pressed; which one it was is in "key".
    EXPECT_EQ(byte, B_FUNCTION_KEY);
    EXPECT_EQ(m.GetInt32("key"), B_F9_KEY);
    // Masked because other modifier bits may be set along with Shift.
    EXPECT_EQ(m.GetInt32("modifiers") & static_cast<int32>(B_SHIFT_KEY),
              static_cast<int32>(B_SHIFT_KEY));
}

// Escape closes a dialog through its close-box path (QuitRequested decides); the document
// window keeps it for its own controls.
TEST(WindowKeys, EscapeClosesDialogsButNotTheDocumentWindow) {
    struct Case {
        window_look look;
        window_feel feel;
        bool closes;
    } cases[] = {
        {B_TITLED_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL, true},
        {B_TITLED_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL, true},
        {B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, false},
    };
    for (const Case& c : cases) {
        auto* w = new Window(Rect(100, 100, 400, 200), "Okno", c.look, c.feel, B_NOT_RESIZABLE);
        auto* field = new TextControl(Rect(10, 10, 200, 30), "field", "Symbol:", "AB", nullptr);
        // The field takes the focus, so Escape has to get past a child view before it can close
        // the window.
        w->AddChild(field);
        kwt::ShowAndActivate(w);
        field->MakeFocus();
        // The token is read while the window surely exists. After Escape the pointer may be
        // dangling, so w is touched again only if the token is still alive; this is the case for
        // the document window, which the test must then close itself.
        const uint64 token = w->Token();
        kwt::PressKey(w, Qt::Key_Escape);
        kwt::ProcessMessages();
        EXPECT_EQ(kwt::IsAlive(token), !c.closes) << "feel " << c.feel;
        if (kwt::IsAlive(token)) {
            w->Lock();
            w->Quit();
        }
    }
}

TEST(WindowFrame, FramesAreInScreenCoordinatesWithWidthRightMinusLeft) {
    auto* w = new RecordingWindow("Kwitomat", Rect(100, 100, 900, 700), B_DOCUMENT_WINDOW);
    w->Show();
    kwt::ProcessMessages();
    EXPECT_EQ(w->Frame(), Rect(100, 100, 900, 700));
    // Width is right minus left: 900 - 100 = 800, and likewise 700 - 100 = 600 in height. Bounds
    // start at 0, 0 whatever the position on the screen.
    EXPECT_EQ(w->Bounds(), Rect(0, 0, 800, 600));
    auto* v = new View(w->Bounds(), "mainView", B_FOLLOW_ALL_SIDES);
    w->AddChild(v);
    EXPECT_EQ(v->Frame(), Rect(0, 0, 800, 600));
    EXPECT_EQ(w->FindView("mainView"), v);
    w->SetTitle("Kwitomat : 7/03/2006");
    EXPECT_STREQ(w->Title(), "Kwitomat : 7/03/2006");
}

TEST(WindowFrame, ViewsFollowTheirParentAsTheirResizingModeSays) {
    auto* w = new RecordingWindow("r", Rect(100, 100, 500, 400));
    auto* root = new View(w->Bounds(), "root", B_FOLLOW_ALL_SIDES);
    w->AddChild(root);
    // Every view starts at (10, 10, 60, 40) in the root's coordinates. Following the right edge
    // adds the full 100 to both sides (110 to 160), following left and right adds it to the right
    // side alone (10 to 160), and centring adds half the growth, 50 across and 25 down.
    struct Case {
        const char* name;
        uint32 mode;
        Rect after; // the window grows by 100 × 50 from 400 × 300
    } cases[] = {
        {"none", B_FOLLOW_NONE, Rect(10, 10, 60, 40)},
        {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, Rect(10, 10, 60, 40)},
        {"right", B_FOLLOW_RIGHT | B_FOLLOW_TOP, Rect(110, 10, 160, 40)},
        {"left right", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, Rect(10, 10, 160, 40)},
        {"bottom", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, Rect(10, 60, 60, 90)},
        {"top bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, Rect(10, 10, 60, 90)},
        {"all sides", B_FOLLOW_ALL_SIDES, Rect(10, 10, 160, 90)},
        {"centre", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, Rect(60, 35, 110, 65)},
    };
    std::vector<View*> views;
    for (const Case& c : cases) {
        auto* v = new View(Rect(10, 10, 60, 40), c.name, c.mode);
        root->AddChild(v);
        views.push_back(v);
    }
    // A grandchild follows its parent, which follows the window.
    auto* inner = new View(Rect(5, 5, 45, 25), "inner", B_FOLLOW_ALL_SIDES);
    // Index 6 is the "all sides" case, so reordering the table would break this. The child keeps a
    // margin of 5: its parent grows from 50 × 30 to 150 × 80, which puts the child's right and
    // bottom at 145 and 75.
    views[6]->AddChild(inner);
    w->ResizeTo(500, 350);
    for (size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views[i]->Frame(), cases[i].after) << cases[i].name;
    }
    EXPECT_EQ(inner->Frame(), Rect(5, 5, 145, 75));
    // Going back to the first size has to restore the first frame exactly; rounding or lost
    // margins would show up here.
    w->ResizeTo(400, 300);
    EXPECT_EQ(views[6]->Frame(), Rect(10, 10, 60, 40)) << "no drift back and forth";
    w->Lock();
    w->Quit();
}

TEST(WindowFrame, NotResizableWindowsKeepTheirSize) {
    auto* w = new RecordingWindow("Należności", Rect(120, 120, 760, 600), B_TITLED_WINDOW,
                                  B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    w->Show();
    kwt::ProcessMessages();
    QWidget* top = w->Impl()->top;
    // The frame gives 760 - 120 = 640 by 600 - 120 = 480. Equal minimum and maximum sizes are what
    // keeps the window manager from resizing the window.
    EXPECT_EQ(top->minimumSize(), QSize(640, 480));
    EXPECT_EQ(top->maximumSize(), QSize(640, 480));
    EXPECT_FALSE(top->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    w->Lock();
    w->Quit();
}

TEST(WindowFrame, SizeLimitsHoldForTheWindowSystemAndForOurOwnResizing) {
    auto* w = new RecordingWindow("Kwitomat", Rect(100, 100, 700, 500), B_DOCUMENT_WINDOW);
    // Sits 10 from the right and bottom edges of the 600 × 400 window, so its frame reveals which
    // window size the views were laid out for.
    auto* corner = new View(Rect(560, 360, 590, 390), "corner", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    w->AddChild(corner);
    // The order is least and greatest width, then least and greatest height.
    w->SetSizeLimits(600, 100000, 400, 100000);
    // A change of flags re-creates the native window; the limits must survive it.
    w->SetFlags(B_OUTLINE_RESIZE);
    w->Show();
    kwt::ProcessMessages();
    QWidget* top = w->Impl()->top;
    EXPECT_EQ(top->minimumSize(), QSize(600, 400)) << "the window manager is told the limit";

    // Asks for less than the limits allow and gets 600 × 400. The corner view must not move: laid
    // out for the requested 300 × 200 it would have shifted by 300 and 200.
    w->ResizeTo(300, 200);
    kwt::ProcessMessages();
    EXPECT_EQ(w->Bounds(), Rect(0, 0, 600, 400));
    EXPECT_EQ(top->size(), QSize(600, 400));
    EXPECT_EQ(corner->Frame(), Rect(560, 360, 590, 390)) << "views laid out for the real size";

    w->ResizeTo(800, 500);
    kwt::ProcessMessages();
    // The window is now 200 wider and 100 taller than at the start, so the corner moves by just
    // that: 560 + 200 = 760 and 360 + 100 = 460.
    EXPECT_EQ(corner->Frame(), Rect(760, 460, 790, 490));
    w->Lock();
    w->Quit();
}

TEST(WindowFeel, FeelsMapToToolkitWindowKinds) {
    struct Case {
        window_feel feel;
        Qt::WindowType kind;
        Qt::WindowModality modality;
    } cases[] = {
        {B_NORMAL_WINDOW_FEEL, Qt::Window, Qt::NonModal},
        {B_FLOATING_APP_WINDOW_FEEL, Qt::Tool, Qt::NonModal},
        {B_MODAL_APP_WINDOW_FEEL, Qt::Dialog, Qt::ApplicationModal},
    };
    for (const Case& c : cases) {
        auto* w = new Window(Rect(100, 100, 430, 280), "O programie", B_FLOATING_WINDOW_LOOK,
                             c.feel, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
        // The window is never shown; its kind and modality are already set when it has been
        // constructed.
        QWidget* top = w->Impl()->top;
        EXPECT_EQ(top->windowType(), c.kind) << c.feel;
        EXPECT_EQ(top->windowModality(), c.modality) << c.feel;
        EXPECT_EQ(w->Feel(), c.feel);
        w->Lock();
        w->Quit();
    }
}

// A floating window belongs to the program's document window, whichever was shown first, so
// the window manager keeps it above that window.
TEST(WindowFeel, FloatingWindowsBelongToTheDocumentWindow) {
    // Both orders are tried because the document window's native window may not exist yet when the
    // floating one is shown first, and the link must then be made later.
    for (bool floatingFirst : {false, true}) {
        auto* main = new Window(Rect(100, 100, 900, 700), "Kwitomat", B_DOCUMENT_WINDOW, 0);
        auto* floating = new Window(Rect(120, 120, 580, 520), "Dialog", B_TITLED_WINDOW_LOOK,
                                    B_FLOATING_APP_WINDOW_FEEL, B_NOT_RESIZABLE);
        if (floatingFirst) {
            floating->Show();
            main->Show();
        } else {
            main->Show();
            floating->Show();
        }
        kwt::ProcessMessages();
        QWindow* handle = floating->Impl()->top->windowHandle();
        // Qt returns a null handle until the native window has been created, so this is checked
        // before the parent is read.
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->transientParent(), main->Impl()->top->windowHandle())
            << (floatingFirst ? "floating window shown first" : "document window shown first");
        floating->Lock();
        floating->Quit();
        main->Lock();
        main->Quit();
    }
}

TEST(WindowViews, FindViewSearchesTheWholeTreeAndFocusIsReported) {
    auto* w = new RecordingWindow;
    auto* box = new Box(Rect(10, 10, 300, 200), "tf_box1");
    auto* name = new TextControl(Rect(10, 20, 280, 40), "tfd0", "Nazwa", "", nullptr);
    auto* symbol = new TextControl(Rect(10, 50, 280, 70), "tfd1", "Symbol", "", nullptr);
    box->AddChild(name);
    box->AddChild(symbol);
    w->AddChild(box);
    kwt::ShowAndActivate(w);
    // The field is a child of the box and not of the window, so finding it takes a search below
    // the first level. Children are indexed from 0 in the order they were added.
    EXPECT_EQ(w->FindView("tfd1"), symbol);
    EXPECT_EQ(w->FindView("nothing"), nullptr);
    EXPECT_EQ(box->ChildAt(1), symbol);
    EXPECT_EQ(box->CountChildren(), 2);
    EXPECT_EQ(symbol->Parent(), box);
    EXPECT_EQ(symbol->Window(), w);
    symbol->MakeFocus();
    EXPECT_EQ(w->CurrentFocus(), symbol);
    EXPECT_TRUE(symbol->IsFocus());
    // Focus moves rather than adds up: once name has it, the window no longer reports symbol.
    name->MakeFocus();
    EXPECT_EQ(w->CurrentFocus(), name);
}

TEST(WindowViews, DisabledUpdatesAreCounted) {
    auto* w = new RecordingWindow;
    QWidget* top = w->Impl()->top;
    w->DisableUpdates();
    w->DisableUpdates();
    // Two disables need two enables. This first one brings the count from 2 to 1, so drawing stays
    // off until the next.
    w->EnableUpdates();
    EXPECT_FALSE(top->updatesEnabled());
    w->EnableUpdates();
    EXPECT_TRUE(top->updatesEnabled());
    w->EnableUpdates(); // one too many does no harm
    EXPECT_TRUE(top->updatesEnabled());
}

namespace {

struct ThreeTabs {
    // A window with three tabs, each holding a text field that reports TFDC and a save button with
    // its own code. The fields all have the same name and differ only by the tab they are in;
    // save[i] is the button of tab i.
    RecordingWindow* w = new RecordingWindow("Kwitomat", Rect(100, 100, 900, 700));
    TabView* tabs = new TabView(Rect(0, 20, 800, 600), "tabView");
    std::vector<Button*> save;

    ThreeTabs() {
        w->AddChild(tabs);
        const char* labels[] = {"Faktury [F2]", "Towary [F3]", "Kontrahenci [F4]"};
        const uint32 codes[] = {code("FBS0"), code("FBS1"), code("FBS2")};
        for (int i = 0; i < 3; ++i) {
            Rect r = tabs->Bounds();
            r.InsetBy(5, 10);
            auto* view = new View(r, "tab", B_FOLLOW_ALL_SIDES);
            auto* tab = new Tab(view);
            tab->SetLabel(labels[i]);
            tabs->AddTab(view, tab);
            auto* field = new TextControl(Rect(10, 10, 300, 30), "field", "Nazwa", "",
                                          new Message(code("TFDC")));
            auto* b =
                new Button(Rect(10, 200, 100, 225), "tf_but_save", "Zapisz", new Message(codes[i]));
            view->AddChild(field);
            view->AddChild(b);
            // Each button asks to be the default in turn while the first tab stays selected. The
            // window must keep the button of the visible tab and not the last one that asked.
            b->MakeDefault(true);
            save.push_back(b);
        }
    }
};

} // namespace

TEST(WindowDefaultButton, FollowsTheSelectedTab) {
    ThreeTabs t;
    kwt::ShowAndActivate(t.w);
    EXPECT_EQ(t.tabs->Selection(), 0);
    EXPECT_EQ(t.w->DefaultButton(), t.save[0]) << "later tabs' buttons do not take over";
    // The order covers a jump over a tab, steps back and a return to a tab already seen.
    for (int i : {2, 1, 0, 2}) {
        kwt::PickTab(t.tabs, i);
        EXPECT_EQ(t.tabs->Selection(), i);
        EXPECT_EQ(t.w->DefaultButton(), t.save[static_cast<size_t>(i)]);
        EXPECT_TRUE(kwt::LooksDefault(t.save[static_cast<size_t>(i)]));
        for (int j = 0; j < 3; ++j) {
            // Exactly one tab's view may be visible, and no button on a hidden tab may still look
            // like the default.
            EXPECT_EQ(kwt::IsVisible(t.tabs->ViewForTab(j)), i == j) << i << " " << j;
            if (j != i) {
                EXPECT_FALSE(kwt::LooksDefault(t.save[static_cast<size_t>(j)]));
            }
        }
    }
    EXPECT_EQ(kwt::TabLabel(t.tabs, 2), "Kontrahenci [F4]");
}

TEST(WindowDefaultButton, EnterInAFieldPressesTheSelectedTabsButton) {
    ThreeTabs t;
    kwt::ShowAndActivate(t.w);
    // Selects from code and not by a click as PickTab does, so the default button has to follow
    // this route as well.
    t.tabs->Select(1);
    // Searches from the tab's own view, since a search of the whole window could return the field
    // of another tab, which has the same name.
    auto* field = dynamic_cast<TextControl*>(t.tabs->ViewForTab(1)->FindView("field"));
    ASSERT_NE(field, nullptr);
    kwt::Type(field, "Młotek", kwt::Commit::Enter);
    kwt::ProcessMessages();
    // The field reports its change first and the button follows, so the handler of the save
    // command already sees the new text.
    EXPECT_EQ(t.w->codes, (std::vector<uint32>{code("TFDC"), code("FBS1")}));
}

TEST(WindowDefaultButton, ATabWithoutOneLeavesNoneForEnter) {
    ThreeTabs t;
    auto* view = new View(Rect(5, 10, 400, 300), "tab");
    auto* tab = new Tab(view);
    tab->SetLabel("Bez przycisku");
    t.tabs->AddTab(view, tab);
    auto* field =
        new TextControl(Rect(10, 10, 300, 30), "bare", "Nazwa", "", new Message(code("TFDC")));
    view->AddChild(field);
    kwt::ShowAndActivate(t.w);
    // Tab 1 is visited first so that there is a default button to give up when the bare tab, index
    // 3, is selected.
    kwt::PickTab(t.tabs, 1);
    kwt::PickTab(t.tabs, 3);
    EXPECT_EQ(t.w->DefaultButton(), nullptr);
    // Clears what was recorded so far, so that the list below holds only what Enter caused.
    t.w->codes.clear();
    kwt::Type(field, "x", kwt::Commit::Enter);
    kwt::ProcessMessages();
    EXPECT_EQ(t.w->codes, (std::vector<uint32>{code("TFDC")})) << "no hidden tab's Zapisz";
    kwt::PickTab(t.tabs, 2);
    // A tab with a button brings its own default back, so the bare tab has not switched the
    // mechanism off.
    EXPECT_EQ(t.w->DefaultButton(), t.save[2]);
}

TEST(WindowDefaultButton, TabViewsCutATargetToTheirContainer) {
    ThreeTabs t;
    const Rect c = t.tabs->ContainerView()->Bounds();
    for (int i = 0; i < 3; ++i) {
        const Rect f = t.tabs->ViewForTab(i)->Frame();
        // The views were made 5 and 10 smaller on each side than the whole tab view, which is
        // larger than its container. Adding them fits the right and bottom edges to the container
        // with the same margins.
        EXPECT_EQ(f, Rect(5, 10, c.right - 5, c.bottom - 10));
    }
    // A view that fits keeps its frame.
    auto* small = new View(Rect(20, 20, 100, 100), "small");
    t.tabs->AddTab(small);
    EXPECT_EQ(small->Frame(), Rect(20, 20, 100, 100));
}
