#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QMenu>
#include <QWidget>

#include "platform/src/private.h"
#include "platform/testing/gui.h"
#include "recorder.h"

using namespace kw;

namespace {

struct MenuWindow {
    RecordingWindow* w = new RecordingWindow("Kwitomat", Rect(100, 100, 500, 300));
    MenuBar* bar = new MenuBar(Rect(0, 0, 400, 20), "menuBar");
    MenuItem* html = nullptr;
    MenuItem* text80 = nullptr;
    MenuItem* simple = nullptr;

    MenuWindow() {
        auto* file = new Menu("Plik");
        file->AddItem(new MenuItem("O programie", new Message(code("MABO"))));
        file->AddSeparatorItem();
        file->AddItem(new MenuItem("Zamknij", new Message(B_QUIT_REQUESTED), 'Q'));
        auto* options = new Menu("Opcje");
        auto* kind = new Menu("Rodzaj wydruku");
        kind->AddItem(new MenuItem("Drukarka", new Message(code("MPPS"))));
        kind->AddItem(text80 = new MenuItem("Tekst (80 kol.)", new Message(code("MPT8"))));
        kind->AddItem(html = new MenuItem("HTML", new Message(code("MPHT"))));
        options->AddItem(kind);
        options->AddSeparatorItem();
        options->AddItem(simple = new MenuItem("Numeracja uproszczona", new Message(code("MFSI"))));
        bar->AddItem(file);
        bar->AddItem(options);
        w->AddChild(bar);
        kwt::ShowAndActivate(w);
    }
};

} // namespace

TEST(Menus, ChoosingAnItemSendsItsMessageWithoutFields) {
    MenuWindow m;
    kwt::PickMenu(m.w, {"Opcje", "Rodzaj wydruku", "HTML"});
    kwt::PickMenu(m.w, {"Plik", "O programie"});
    kwt::ProcessMessages();
    ASSERT_EQ(m.w->codes, (std::vector<uint32>{code("MPHT"), code("MABO")}));
    EXPECT_TRUE(m.w->messages[0].IsEmpty());
}

TEST(Menus, MarksAreTheProgramsToSetNotTheClicks) {
    MenuWindow m;
    m.simple->SetMarked(true);
    kwt::PickMenu(m.w, {"Opcje", "Numeracja uproszczona"});
    EXPECT_TRUE(m.simple->IsMarked()) << "a plain menu does not toggle marks by itself";
    m.simple->SetMarked(false);
    EXPECT_FALSE(m.simple->IsMarked());
    // Several items of a plain menu may be marked at once.
    m.text80->SetMarked(true);
    m.html->SetMarked(true);
    EXPECT_TRUE(m.text80->IsMarked());
    EXPECT_TRUE(m.html->IsMarked());
    EXPECT_EQ(m.html->Impl()->action->isChecked(), true);
}

TEST(Menus, DisabledItemsCannotBeChosen) {
    MenuWindow m;
    m.html->SetEnabled(false);
    EXPECT_NONFATAL_FAILURE(kwt::PickMenu(m.w, {"Opcje", "Rodzaj wydruku", "HTML"}), "disabled");
    EXPECT_NONFATAL_FAILURE(kwt::PickMenu(m.w, {"Opcje", "Brak"}), "no menu item");
    kwt::ProcessMessages();
    EXPECT_TRUE(m.w->codes.empty());
}

TEST(Menus, ShortcutsWorkWithTheCommandKey) {
    MenuWindow m;
    m.w->allowQuit = false;
    kwt::PressKey(m.w, Qt::Key_Q, Qt::ControlModifier);
    kwt::ProcessMessages();
    EXPECT_EQ(m.w->quitAsked, 1) << "the quit request reaches QuitRequested";
}

TEST(Menus, EachTitleOfTheBarGetsAFreeLetterThatAltOpens) {
    auto* w = new RecordingWindow("Kwitomat", Rect(100, 100, 700, 300));
    auto* bar = new MenuBar(Rect(0, 0, 600, 20), "menuBar");
    const char* titles[] = {"Plik", "Dokument", "Opcje", "Podsumowania", "Żółw & Łoś", "Ąę"};
    std::vector<Menu*> menus;
    for (const char* t : titles) {
        menus.push_back(new Menu(t));
        menus.back()->AddItem(new MenuItem("Coś", new Message(code("MXXX"))));
        bar->AddItem(menus.back());
    }
    w->AddChild(bar);
    kwt::ShowAndActivate(w);
    auto title = [&](size_t i) { return menus[i]->Impl()->qmenu->title().toStdString(); };
    EXPECT_EQ(title(0), "&Plik");
    EXPECT_EQ(title(1), "&Dokument");
    EXPECT_EQ(title(2), "&Opcje");
    EXPECT_EQ(title(3), "Pod&sumowania") << "p, o and d are taken: the first free letter";
    EXPECT_EQ(title(4), "Żół&w && Łoś") << "a Latin letter first; a literal '&' stays visible";
    EXPECT_EQ(title(5), "&Ąę") << "without a Latin letter, any free one";
    EXPECT_STREQ(menus[4]->Name(), "Żółw & Łoś") << "the program sees its own title";
    EXPECT_EQ(bar->FindMenu("Podsumowania"), menus[3]);

    for (auto [key, index] : {std::pair{Qt::Key_S, 3}, std::pair{Qt::Key_D, 1}}) {
        kwt::PressKey(w, key, Qt::AltModifier);
        kwt::ProcessMessages();
        QMenu* shown = menus[static_cast<size_t>(index)]->Impl()->qmenu.get();
        EXPECT_TRUE(shown->isVisible()) << "Alt opens " << titles[index];
        shown->close();
        kwt::ProcessMessages();
    }

    menus[0]->SetName("Sprawy");
    EXPECT_EQ(title(0), "&Sprawy");
    EXPECT_EQ(title(3), "&Podsumowania") << "letters are given again after a rename";
    w->Lock();
    w->Quit();
}

TEST(Menus, FindItemByLabelAndByCode) {
    MenuWindow m;
    EXPECT_EQ(m.bar->FindItem("HTML"), m.html);
    EXPECT_EQ(m.bar->FindItem(code("MPT8")), m.text80);
    EXPECT_EQ(m.bar->FindItem("Brak"), nullptr);
    EXPECT_EQ(m.html->Menu()->Superitem()->Label(), std::string("Rodzaj wydruku"));
    EXPECT_EQ(m.html->Menu()->Window(), m.w);
}

namespace {

struct VatField {
    RecordingWindow* w = new RecordingWindow("goods", Rect(100, 100, 500, 300));
    PopUpMenu* menu = new PopUpMenu("[wybierz]");
    MenuField* field = nullptr;

    VatField() {
        for (auto [name, id] : {std::pair{"22%", 1}, std::pair{"7%", 2}, std::pair{"0%", 3}}) {
            auto* msg = new Message(code("TTMV"));
            msg->AddInt32("_vatid", id);
            menu->AddItem(new MenuItem(name, msg));
        }
        field = new MenuField(Rect(10, 10, 200, 30), "ttmv", "VAT", menu);
        w->AddChild(field);
        kwt::ShowAndActivate(w);
    }
};

} // namespace

TEST(MenuField, ShowsTheMarkedItemOfARadioMenu) {
    VatField v;
    EXPECT_EQ(kwt::MenuFieldText(v.field), "[wybierz]");
    kwt::PickMenuField(v.field, "7%");
    kwt::ProcessMessages();
    EXPECT_EQ(kwt::MenuFieldText(v.field), "7%");
    EXPECT_EQ(v.menu->FindMarked(), v.menu->ItemAt(1));
    ASSERT_EQ(v.w->codes, (std::vector<uint32>{code("TTMV")}));
    EXPECT_EQ(v.w->messages[0].GetInt32("_vatid"), 2);

    // The program marks another item: only one stays marked, and the field follows.
    v.menu->ItemAt(2)->SetMarked(true);
    EXPECT_FALSE(v.menu->ItemAt(1)->IsMarked());
    EXPECT_EQ(kwt::MenuFieldText(v.field), "0%");

    // Unmarking all keeps the label until the program sets it back.
    v.menu->ItemAt(2)->SetMarked(false);
    EXPECT_EQ(v.menu->FindMarked(), nullptr);
    v.field->MenuItem()->SetLabel("[wybierz]");
    EXPECT_EQ(kwt::MenuFieldText(v.field), "[wybierz]");
    EXPECT_EQ(v.menu->Superitem(), v.field->MenuItem());
}

TEST(MenuField, RebuildingTheMenuLeavesAWorkingField) {
    VatField v;
    kwt::PickMenuField(v.field, "22%");
    v.menu->RemoveItems(0, v.menu->CountItems(), true);
    EXPECT_EQ(v.menu->CountItems(), 0);
    EXPECT_EQ(v.menu->FindMarked(), nullptr);
    auto* msg = new Message(code("TTMV"));
    msg->AddInt32("_vatid", 9);
    v.menu->AddItem(new MenuItem("23%", msg));
    kwt::PickMenuField(v.field, "23%");
    kwt::ProcessMessages();
    EXPECT_EQ(v.w->messages.back().GetInt32("_vatid"), 9);
    EXPECT_EQ(kwt::MenuFieldText(v.field), "23%");
}

TEST(MenuField, APlainMenuShowsItsNameAndDoesNotMark) {
    auto* w = new RecordingWindow;
    auto* units = new Menu("");
    for (const char* u : {"szt.", "kg", "m2"}) {
        auto* msg = new Message(code("TTMJ"));
        msg->AddString("_jm", u);
        units->AddItem(new MenuItem(u, msg));
    }
    auto* field = new MenuField(Rect(10, 10, 60, 30), "ttmf", "", units);
    w->AddChild(field);
    kwt::ShowAndActivate(w);
    kwt::PickMenuField(field, "kg");
    kwt::ProcessMessages();
    EXPECT_EQ(kwt::MenuFieldText(field), "");
    EXPECT_EQ(units->FindMarked(), nullptr);
    ASSERT_EQ(w->messages.size(), 1u);
    EXPECT_EQ(w->messages[0].GetString("_jm"), "kg");
    EXPECT_EQ(field->Divider(), 0) << "no label, no room for one";
}
