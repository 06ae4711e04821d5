/*
 * Drives text fields, buttons, check boxes, text views and other controls with scripted input and
 * checks the text they hold, the messages they send and the space they take. Most tests put
 * controls in a recording window, act on them through the kwt helpers and compare the window's
 * codes. Sent messages have to be let through with ProcessMessages before the codes are read.
 * Codes left from an earlier step are cleared first, so that a comparison covers one action only.
 */
#include <QFontMetrics>
#include <QLineEdit>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/src/private.h"
#include "platform/testing/gui.h"
#include "recorder.h"

using namespace kw;

namespace {

// A shown window with two text fields and a button, each with its own message code, so that a
// recorded code tells which control sent it.
struct Form {
    RecordingWindow* w = new RecordingWindow("form", Rect(100, 100, 500, 300));
    TextControl* a =
        new TextControl(Rect(10, 10, 300, 30), "a", "Nazwa", "start", new Message(code("TFDC")));
    TextControl* b =
        new TextControl(Rect(10, 40, 300, 60), "b", "Symbol", "", new Message(code("TFDS")));
    Button* save = new Button(Rect(10, 100, 100, 125), "save", "Zapisz", new Message(code("SAVE")));

    Form() {
        w->AddChild(a);
        w->AddChild(b);
        w->AddChild(save);
        // Enter in a text field presses the default button, so a test that commits with Enter sees
        // SAVE as well.
        save->MakeDefault(true);
        kwt::ShowAndActivate(w);
        // Drops whatever showing and activating the window recorded, so each test starts from an
        // empty list.
        w->codes.clear();
    }
};

} // namespace

TEST(TextControl, CommitsAnEditOnEnterAndThenPressesTheDefaultButton) {
    Form f;
    // One Enter does two things in a fixed order: the edit is committed with TFDC first, then SAVE
    // goes out, so the change is announced before the button's message.
    kwt::Type(f.a, "Zażółć gęślą jaźń", kwt::Commit::Enter);
    kwt::ProcessMessages();
    EXPECT_STREQ(f.a->Text(), "Zażółć gęślą jaźń");
    EXPECT_EQ(f.w->codes, (std::vector<uint32>{code("TFDC"), code("SAVE")}));
    f.w->codes.clear();
    // The text has not changed since the last commit, so this Enter only presses the button.
    kwt::PressEnter(f.a);
    kwt::ProcessMessages();
    EXPECT_EQ(f.w->codes, (std::vector<uint32>{code("SAVE")})) << "nothing new to commit";
}

TEST(TextControl, CommitsWhenTheFocusLeavesAChangedFieldOnly) {
    Form f;
    // The rows run in order on the same field and each starts from the text the one before left.
    // The second "12,5" is silent only because the first was committed, and "12,50" counts as a
    // change from it, so reordering the rows changes what they should expect.
    struct Case {
        const char* typed; // nullptr: only visit the field
        std::vector<uint32> expected;
    } cases[] = {
        {nullptr, {}},
        {"12,5", {code("TFDC")}},
        {nullptr, {}}, // committed already: leaving again says nothing
        {"12,5", {}},  // typed over with the same text: nothing changed
        {"12,50", {code("TFDC")}},
    };
    for (const Case& c : cases) {
        f.w->codes.clear();
        // The field must hold the focus first, even for a mere visit, or there would be no leaving
        // to test.
        f.a->MakeFocus();
        if (c.typed != nullptr) {
            kwt::Type(f.a, c.typed);
        }
        // Moving the focus away is what commits. Field b is never edited, so it adds no code of
        // its own.
        f.b->MakeFocus();
        kwt::ProcessMessages();
        EXPECT_EQ(f.w->codes, c.expected) << (c.typed ? c.typed : "(visit)");
    }
}

TEST(TextControl, SetTextSendsNothingAndForgetsAnEdit) {
    Form f;
    // Without a commit argument the edit stays pending, which is why the field reports itself
    // modified.
    kwt::Type(f.a, "typed");
    EXPECT_TRUE(f.a->IsModified());
    f.a->SetText("from the record");
    EXPECT_FALSE(f.a->IsModified());
    // Leaving the field would commit a pending edit; SetText has dropped it, so no code arrives.
    kwt::LeaveField(f.a);
    kwt::ProcessMessages();
    EXPECT_TRUE(f.w->codes.empty());
    EXPECT_STREQ(f.a->Text(), "from the record");
}

TEST(TextControl, ATargetOtherThanTheWindowGetsTheMessage) {
    Form f;
    auto* other = new RecordingWindow("other");
    // Only b is redirected. It stays a child of the form's window, which must then hear nothing.
    f.b->SetTarget(other);
    kwt::Type(f.b, "x", kwt::Commit::FocusOut);
    kwt::ProcessMessages();
    EXPECT_EQ(other->codes, (std::vector<uint32>{code("TFDS")}));
    EXPECT_TRUE(f.w->codes.empty());
}

TEST(TextControl, HeightFitsTheFontAndTheDividerPlacesTheField) {
    auto* w = new RecordingWindow;
    auto* tc = new TextControl(Rect(10, 10, 300, 12), "tiny", "Miejscowość", "Kraków", nullptr);
    w->AddChild(tc);
    // The editable part is a QLineEdit inside the control's widget, so its geometry shows where
    // the divider really puts the field.
    QLineEdit* edit = tc->Impl()->widget->findChild<QLineEdit*>();
    // Measured from the font in use, so the check does not depend on which fonts are installed.
    const int fontHeight = QFontMetrics(edit->font()).height();
    EXPECT_GE(tc->Frame().Height(), fontHeight + 4) << "a 2-pixel frame grows to fit the text";
    EXPECT_EQ(tc->Frame().Height(), TextControl::PreferredHeight());
    EXPECT_EQ(tc->Divider(), tc->StringWidth("Miejscowość") + 5) << "default: label + 5";
    tc->SetDivider(120);
    EXPECT_EQ(edit->geometry().left(), 120);
    // QRect::right() is the last pixel inside, hence the + 1. The control is 300 - 10 = 290 wide,
    // so the field runs from the divider to its right edge.
    EXPECT_EQ(edit->geometry().right() + 1, 290);
    tc->SetDivider(-5);
    EXPECT_EQ(edit->geometry().left(), 0) << "a negative divider is taken as 0";
}

TEST(TextControl, DisabledFieldsTakeNoTyping) {
    Form f;
    f.a->SetEnabled(false);
    EXPECT_FALSE(f.a->IsEnabled());
    QLineEdit* edit = f.a->Impl()->widget->findChild<QLineEdit*>();
    EXPECT_FALSE(edit->isEnabled());
    // Type reports a test failure when the field is disabled. The macro catches that failure and
    // passes only if there is exactly one and its text contains "is disabled".
    EXPECT_NONFATAL_FAILURE(kwt::Type(f.a, "x"), "is disabled");
    EXPECT_STREQ(f.a->Text(), "start");
    f.a->SetEnabled(true);
    EXPECT_TRUE(edit->isEnabled());
}

TEST(Button, ClicksSendTheMessageUnlessDisabled) {
    Form f;
    kwt::Click(f.save);
    f.save->SetEnabled(false);
    // The first click's message is still waiting when the button is disabled. It is delivered all
    // the same, and the refused click and Invoke add nothing, so a single SAVE is recorded.
    EXPECT_FALSE(kwt::Click(f.save));
    EXPECT_EQ(f.save->Invoke(), B_ERROR);
    kwt::ProcessMessages();
    EXPECT_EQ(f.w->codes, (std::vector<uint32>{code("SAVE")}));
}

TEST(Button, PreferredSizeFitsTheLabel) {
    auto* w = new RecordingWindow;
    auto* b = new Button(Rect(0, 0, 10, 10), "b", "Usuń zaznaczone [F8]", nullptr);
    w->AddChild(b);
    // The frame starts at 10 by 10, too small for the label, so the sizes below come from this
    // call. Only the right and bottom edges may move.
    b->ResizeToPreferred();
    EXPECT_GT(b->Frame().Width(), b->StringWidth("Usuń zaznaczone [F8]") + 8);
    EXPECT_GE(b->Frame().Height(), TextControl::PreferredHeight() - 4);
    EXPECT_EQ(b->Frame().LeftTop(), Point(0, 0));
}

TEST(CheckBox, AClickTogglesAndSendsSettingTheValueDoesNot) {
    auto* w = new RecordingWindow;
    auto* cb =
        new CheckBox(Rect(10, 10, 200, 30), "tf_cz", "Zablokowany", new Message(code("TFDC")));
    w->AddChild(cb);
    kwt::ShowAndActivate(w);
    // Leaves the box on, so the click below has to turn it off.
    cb->SetValue(B_CONTROL_ON);
    kwt::ProcessMessages();
    EXPECT_TRUE(w->codes.empty());
    kwt::Click(cb);
    kwt::ProcessMessages();
    EXPECT_EQ(cb->Value(), B_CONTROL_OFF);
    EXPECT_EQ(w->codes, (std::vector<uint32>{code("TFDC")}));
    cb->SetValue(7);
    EXPECT_EQ(cb->Value(), B_CONTROL_ON) << "any non-zero value is on";
}

TEST(TextView, UserEditsSendTheModificationMessageProgramChangesDoNot) {
    auto* w = new RecordingWindow;
    auto* tv = new TextView(Rect(10, 10, 300, 100), "ttno", Rect(0, 0, 290, 90));
    tv->SetModificationMessage(new Message(code("NOTE")));
    w->AddChild(tv);
    kwt::ShowAndActivate(w);
    tv->SetText("pierwsza linia\ndruga");
    kwt::ProcessMessages();
    EXPECT_TRUE(w->codes.empty());
    EXPECT_STREQ(tv->Text(), "pierwsza linia\ndruga");
    // Type replaces the whole text: both lines set above are gone afterwards.
    kwt::Type(tv, "ąę");
    kwt::ProcessMessages();
    EXPECT_STREQ(tv->Text(), "ąę");
    // The number of messages per typed text is left open; only their presence and the last code
    // are checked.
    EXPECT_FALSE(w->codes.empty());
    EXPECT_EQ(w->codes.back(), code("NOTE"));
    tv->MakeEditable(false);
    EXPECT_FALSE(tv->IsEditable());
}

TEST(StringView, TextAlignmentAndBoldFont) {
    auto* w = new RecordingWindow;
    auto* sv = new StringView(Rect(10, 10, 200, 30), "tfssd", "Do zapłaty:");
    w->AddChild(sv);
    sv->SetAlignment(B_ALIGN_RIGHT);
    sv->SetFont(bold_font());
    EXPECT_EQ(sv->Alignment(), B_ALIGN_RIGHT);
    EXPECT_TRUE(sv->GetFont().IsBold());
    EXPECT_GT(bold_font().StringWidth("Do zapłaty:"), 0);
    // A null text reads back as an empty string, not as null.
    sv->SetText(nullptr);
    EXPECT_STREQ(sv->Text(), "");
}

TEST(Box, LabelAndInnerFrameLeaveRoomForTheTitle) {
    auto* w = new RecordingWindow;
    auto* box = new Box(Rect(10, 10, 300, 200), "tf_box1");
    w->AddChild(box);
    // Taken before the label is set, as the measure for how far the title pushes the inner frame
    // down.
    const Rect plain = box->InnerFrame();
    box->SetLabel("Dane adresowe");
    EXPECT_STREQ(box->Label(), "Dane adresowe");
    EXPECT_GT(box->InnerFrame().top, plain.top);
    EXPECT_LT(box->InnerFrame().bottom, box->Bounds().bottom);
}

TEST(AccessibleNames, LabelledControlsAreNamedByTheirLabel) {
    auto* w = new RecordingWindow("form", Rect(100, 100, 600, 400));
    auto* plain = new TextControl(Rect(10, 10, 300, 30), "plain", "Nazwa", "", nullptr);
    auto* colon =
        new TextControl(Rect(10, 40, 300, 60), "colon", "Data wystawienia: ", "", nullptr);
    auto* amp = new TextControl(Rect(10, 70, 300, 90), "amp", "Kowalski & syn", "", nullptr);
    auto* unit = new TextControl(Rect(10, 100, 200, 120), "unit", "j.m.", "", nullptr);
    auto* unitMenu = new Menu("");
    unitMenu->AddItem(new MenuItem("szt.", nullptr));
    // Sits in the same row as "unit", which ends at 200 while this starts at 204, so that field is
    // the neighbour it takes its name from.
    auto* picker = new MenuField(Rect(204, 100, 250, 120), "picker", nullptr, unitMenu);
    auto* vatMenu = new Menu("23%");
    vatMenu->AddItem(new MenuItem("23%", nullptr));
    auto* vat = new MenuField(Rect(10, 130, 200, 150), "vat", "VAT", vatMenu);
    auto* alone = new MenuField(Rect(10, 160, 200, 180), "alone", nullptr, new Menu("wybierz"));
    auto* list = new ColumnListView(Rect(310, 10, 580, 200), "list");
    list->AddColumn(new ListColumn("Numer", 60));
    // Hidden at first, so its title must be missing from the list's name until the column is shown
    // below.
    list->AddColumn(new ListColumn("Ukryta", 60, CLV_SORT_KEYABLE | CLV_HIDDEN));
    list->AddColumn(new ListColumn("Nazwa odbiorcy", 100));
    auto* box = new CheckBox(Rect(10, 190, 200, 210), "box", "Aktywny", nullptr);
    for (View* v :
         std::initializer_list<View*>{plain, colon, amp, unit, picker, vat, alone, list, box}) {
        w->AddChild(v);
    }
    kwt::ShowAndActivate(w);
    const struct {
        View* view;
        const char* name;
    } cases[] = {
        {plain, "Nazwa"},
        {colon, "Data wystawienia"},     // without the trailing colon and blanks
        {amp, "Kowalski & syn"},         // our labels are plain text: the '&' is read too
        {picker, "j.m."},                // a picker without a label: the field at its left
        {vat, "VAT"},                    // a menu field by its label, not by its choice
        {alone, "wybierz"},              // nothing beside it: what its button shows
        {list, "Numer, Nazwa odbiorcy"}, // a list by its shown column titles
        {box, "Aktywny"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kwt::AccessibleName(c.view), c.name) << c.view->Name();
    }
    // A label changed later renames the control too, again without the colon.
    plain->SetLabel("Nazwisko:");
    EXPECT_EQ(kwt::AccessibleName(plain), "Nazwisko");
    list->ColumnAt(1)->SetShown(true);
    EXPECT_EQ(kwt::AccessibleName(list), "Numer, Ukryta, Nazwa odbiorcy");
    EXPECT_EQ(kwt::UnnamedInputs(w), std::vector<std::string>{});
    w->Lock();
    w->Quit();
}
