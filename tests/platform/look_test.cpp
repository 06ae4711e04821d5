/*
 * Builds a sample window with menus, tabs and a filled form, checks that nothing in the form
 * overlaps or sticks out, and saves pictures of it. The form is laid out from top to bottom, with
 * positions taken from the frames of controls already placed, so the order of the steps matters. A
 * recursive check then walks the tree of views, both at the first size and after the window has
 * grown. The last test grabs an alert whose answer is set beforehand.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "platform/testing/gui.h"
#include "recorder.h"

using namespace kw;

namespace {

// The main window's layout with a form like the contractors tab, using every control.
struct Sample {
    // The frame gives a window of 800 by 600, the size the grabbed picture must have.
    RecordingWindow* w =
        new RecordingWindow("Kwitomat", Rect(100, 100, 900, 700), B_DOCUMENT_WINDOW);
    View* main = new View(w->Bounds(), "mainView", B_FOLLOW_ALL_SIDES, 0);
    MenuBar* bar = new MenuBar(Rect(0, 0, 800, 20), "menuBar");
    TabView* tabs = nullptr;
    View* form = nullptr;
    ColumnListView* list = nullptr;

    // The list does not own its rows.
    ~Sample() {
        if (list != nullptr) {
            // No other pointer to the rows is kept, so they are deleted through the list.
            list->DeleteAllItems();
        }
    }

    Sample() {
        main->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
        w->AddChild(main);
        for (const char* name : {"Plik", "Dokument", "Opcje", "Podsumowania"}) {
            auto* m = new Menu(name);
            m->AddItem(new MenuItem("Pozycja", new Message(1)));
            bar->AddItem(m);
        }
        main->AddChild(bar);
        // Measured from the bar's real frame, since the bar can be taller than the 20 asked for.
        const float top = bar->Frame().bottom + 1;
        tabs = new TabView(Rect(0, top, 800, 600), "tabView");
        main->AddChild(tabs);
        for (const char* label : {"Faktury [F2]", "Towary [F3]", "Kontrahenci [F4]"}) {
            Rect r = tabs->Bounds();
            // The 5 at the sides comes back in the resize test, which expects the form to end 5
            // before its container does.
            r.InsetBy(5, 10);
            auto* v = new View(r, "tab", B_FOLLOW_ALL_SIDES, 0);
            v->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
            auto* tab = new Tab(v);
            tab->SetLabel(label);
            tabs->AddTab(v, tab);
            // Overwritten on each pass, so form ends as the last tab's view, the one that
            // Select(2) brings to the front.
            form = v;
        }
        tabs->Select(2);
        buildForm();
        kwt::ShowAndActivate(w);
    }

    void buildForm() {
        auto* bnew = new Button(Rect(10, 10, 100, 35), "tf_but_new", "Nowy kontrahent [F5]",
                                new Message(code("TFBN")));
        form->AddChild(bnew);
        // The button gets its final size before the list is placed, because the list starts 5
        // below its bottom edge.
        bnew->ResizeToPreferred();
        list = new ColumnListView(Rect(10, bnew->Frame().bottom + 5, 230, 470), "list");
        list->AddColumn(new ListColumn("Symbol", 54, 0xC01, 20));
        list->AddColumn(new ListColumn("Nazwa", 100, 0xC01, 20));
        form->AddChild(list);
        for (auto [s, n] : {std::pair{"ABC", "Firma Ą"}, std::pair{"żółw", "Zakład Ł"}}) {
            auto* row = new EasyItem(0, false, false, 20);
            row->SetColumnContent(0, s);
            row->SetColumnContent(1, n);
            list->AddItem(row);
        }
        auto* box1 = new Box(Rect(240, 5, 780, 200), "tf_box1");
        box1->SetLabel("Dane adresowe");
        form->AddChild(box1);
        const char* labels[] = {"Nazwa", "Symbol", "Adres", "Kod", "Miejscowość", "Tel.", "Email"};
        float y = 20;
        for (int i = 0; i < 7; ++i) {
            auto* tc = new TextControl(Rect(10, y, 520, y + 20), "tfd", labels[i], "Zażółć",
                                       new Message(code("TFDC")));
            // All seven fields use the width of the same label, so they start at the same x and
            // line up.
            tc->SetDivider(tc->StringWidth("Miejscowość") + 5);
            box1->AddChild(tc);
            // A text control grows to fit its font, so the next one starts from its real bottom:
            // one that ends at 44 puts the next at 45.
            y = tc->Frame().bottom + 1;
        }
        // Fits the box to its last field. This must come before the next box, which is placed 5
        // below this one's bottom edge.
        box1->ResizeTo(540, y + 5);
        auto* box2 = new Box(Rect(240, box1->Frame().bottom + 5, 780, box1->Frame().bottom + 120),
                             "tf_box2");
        box2->SetLabel("Ceny");
        form->AddChild(box2);
        auto* vat = new PopUpMenu("[wybierz]");
        vat->AddItem(new MenuItem("22%", new Message(code("TTMV"))));
        auto* field = new MenuField(Rect(10, 20, 200, 40), "ttmv", "VAT", vat);
        field->SetDivider(field->StringWidth("VAT") + 15);
        box2->AddChild(field);
        auto* caption = new StringView(Rect(210, 20, 330, 40), "ttb0", "Cena brutto:");
        caption->SetAlignment(B_ALIGN_RIGHT);
        box2->AddChild(caption);
        auto* value = new StringView(Rect(335, 20, 520, 40), "ttbr", "122.00");
        value->SetFont(bold_font());
        box2->AddChild(value);
        auto* cb1 = new CheckBox(Rect(10, 50, 150, 70), "tf_co", "Odbiorca", new Message(1));
        auto* cb2 = new CheckBox(Rect(160, 50, 300, 70), "tf_cz", "Zablokowany", new Message(1));
        cb2->SetValue(B_CONTROL_ON);
        box2->AddChild(cb1);
        box2->AddChild(cb2);
        // Its top depends on the boxes above while its bottom stays at 470, so it takes the height
        // that is left and ends above the row of buttons at 500.
        auto* box3 = new Box(Rect(240, box2->Frame().bottom + 5, 780, 470), "tt_box4");
        box3->SetLabel("Notatki");
        form->AddChild(box3);
        Rect notes = box3->Bounds();
        notes.InsetBy(10, 15);
        // Adds to the 15 of the inset at the top only, to keep the notes clear of the box's title.
        notes.top += 5;
        auto* tv = new TextView(notes, "ttno", notes, B_FOLLOW_ALL_SIDES);
        tv->SetText("Notatki o towarze: łódź, źdźbło.");
        box3->AddChild(tv);
        float x = 10;
        for (const char* label : {"Usuń zaznaczone [F8]", "Przywróć [F6]", "Należności [F9]"}) {
            auto* b = new Button(Rect(x, 500, x + 10, 520), "b", label, new Message(1),
                                 B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
            form->AddChild(b);
            // The button starts 10 wide and gets its real width here, before x moves on to 10 past
            // its right edge.
            b->ResizeToPreferred();
            x = b->Frame().right + 10;
        }
        auto* save = new Button(Rect(700, 500, 780, 520), "tf_but_save", "Zapisz", new Message(2),
                                B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        form->AddChild(save);
        save->ResizeToPreferred();
        save->MakeDefault(true);
    }
};

// The comparisons are strict, so frames that merely touch do not overlap: one ending at x = 100
// and one starting there pass.
bool overlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// No two siblings overlap and every child lies inside its parent.
void expect_tidy(View* parent) {
    const Rect bounds = parent->Bounds();
    for (int32 i = 0; i < parent->CountChildren(); ++i) {
        View* a = parent->ChildAt(i);
        // A hidden view is skipped with everything inside it.
        if (a->IsHidden()) {
            continue;
        }
        const Rect fa = a->Frame();
        // A child's frame is in its parent's coordinates, so it is held against 0 and the parent's
        // bounds. A failed check does not stop the walk, and one run reports each problem it
        // meets.
        EXPECT_TRUE(fa.left >= 0 && fa.top >= 0 && fa.right <= bounds.right &&
                    fa.bottom <= bounds.bottom)
            << a->Name() << " sticks out of " << parent->Name();
        // Starting at i + 1 compares each pair once and never a view with itself.
        for (int32 j = i + 1; j < parent->CountChildren(); ++j) {
            View* b = parent->ChildAt(j);
            if (!b->IsHidden()) {
                EXPECT_FALSE(overlaps(fa, b->Frame())) << a->Name() << " overlaps " << b->Name();
            }
        }
        expect_tidy(a);
    }
}

} // namespace

TEST(Look, ASampleFormIsTidyAndGetsGrabbed) {
    Sample s;
    // Covers the form and all it contains; the menu bar and the tabs lie outside it and are
    // compared separately.
    expect_tidy(s.form);
    EXPECT_FALSE(overlaps(s.bar->Frame(), s.tabs->Frame()));
    EXPECT_GE(s.bar->Frame().Height(), MenuBar::PreferredHeight());
    const std::string path = kwt::ShotPath("platform-sample.png");
    ASSERT_TRUE(kwt::Grab(s.w, path));
    QImage shot(QString::fromStdString(path));
    EXPECT_EQ(shot.width(), 800);
    EXPECT_EQ(shot.height(), 600);
}

TEST(Look, TheFormFollowsTheWindowWhenItGrows) {
    Sample s;
    s.w->ResizeTo(1000, 700);
    EXPECT_EQ(s.tabs->Frame().right, 1000);
    EXPECT_EQ(s.form->Frame().right, s.tabs->ContainerView()->Bounds().right - 5);
    // The views have moved or stretched by their follow modes, so the whole form is checked again
    // at the new size.
    expect_tidy(s.form);
    ASSERT_TRUE(kwt::Grab(s.w, kwt::ShotPath("platform-sample-wide.png")));
}

TEST(Look, AlertsCanBeGrabbedWhileTheirAnswerIsScripted) {
    const std::string path = kwt::ShotPath("platform-alert.png");
    // Both the picture's path and the answer are set before Go, the call that runs the alert and
    // uses them.
    seam::grab_next_alert(path);
    seam::answer_alert("Tak");
    (new Alert("Kwitomat", "Adres kontrahenta jest niepełny.\nKontynuować?", "Tak", "Nie", nullptr,
               B_WIDTH_AS_USUAL, B_WARNING_ALERT))
        ->Go();
    QImage shot(QString::fromStdString(path));
    // An image that fails to load has width 0, so this also shows that the picture was written.
    // The exact size is left open.
    EXPECT_GT(shot.width(), 100);
}
