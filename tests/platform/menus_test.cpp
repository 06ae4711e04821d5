/*
 * Tests menus, the menu bar, menu fields and the searchable chooser that a field opens for a long
 * menu, mostly by driving the Qt widgets and reading the messages the window gets. MenuWindow,
 * VatField and LongField each build and show a window; a test then picks an item through kwt
 * helpers, QTest or the seam functions. Choices arrive as posted messages, so kwt::ProcessMessages
 * has to run before codes and messages are read. The chooser is found as the active popup by its
 * object name. The last test walks the accessibility tree of a menu field.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <cstdio>
#include <functional>

#include "platform/src/private.h"
#include "platform/testing/gui.h"
#include "recorder.h"

using namespace kw;

namespace {

// A shown window whose bar holds two menus, one with a submenu. The items kept as members are
// those the tests mark, disable or compare; the others are reached by their labels.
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
        // The 'Q' is the shortcut letter; it is pressed together with Control in the shortcut test
        // below.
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
    // The list is the path from the bar's title through the submenu to the item, matched by label.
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
    // The mark must also reach the Qt action, since that is what the user sees.
    EXPECT_EQ(m.html->Impl()->action->isChecked(), true);
}

TEST(Menus, DisabledItemsCannotBeChosen) {
    MenuWindow m;
    m.html->SetEnabled(false);
    // PickMenu reports an impossible pick as a nonfatal test failure. The macro catches it and
    // passes if exactly one occurs and its text contains the given words.
    EXPECT_NONFATAL_FAILURE(kwt::PickMenu(m.w, {"Opcje", "Rodzaj wydruku", "HTML"}), "disabled");
    EXPECT_NONFATAL_FAILURE(kwt::PickMenu(m.w, {"Opcje", "Brak"}), "no menu item");
    kwt::ProcessMessages();
    EXPECT_TRUE(m.w->codes.empty());
}

TEST(Menus, ShortcutsWorkWithTheCommandKey) {
    MenuWindow m;
    // Refusing to quit keeps the window alive, so quitAsked can still be read after the shortcut.
    m.w->allowQuit = false;
    kwt::PressKey(m.w, Qt::Key_Q, Qt::ControlModifier);
    kwt::ProcessMessages();
    EXPECT_EQ(m.w->quitAsked, 1) << "the quit request reaches QuitRequested";
}

TEST(Menus, EachTitleOfTheBarGetsAFreeLetterThatAltOpens) {
    auto* w = new RecordingWindow("Kwitomat", Rect(100, 100, 700, 300));
    auto* bar = new MenuBar(Rect(0, 0, 600, 20), "menuBar");
    // Letters are given in bar order, ignoring case. Plik, Dokument and Opcje take p, d and o;
    // Podsumowania finds p, o and d taken and gets s. The fifth title skips Ż, ó and ł and takes
    // w, while the last has no Latin letter at all and takes its first.
    const char* titles[] = {"Plik", "Dokument", "Opcje", "Podsumowania", "Żółw & Łoś", "Ąę"};
    std::vector<Menu*> menus;
    for (const char* t : titles) {
        menus.push_back(new Menu(t));
        menus.back()->AddItem(new MenuItem("Coś", new Message(code("MXXX"))));
        bar->AddItem(menus.back());
    }
    w->AddChild(bar);
    kwt::ShowAndActivate(w);
    // Reads the title as Qt holds it, where a single '&' marks the letter and '&&' shows as one
    // '&'. Name() gives the text without these marks.
    auto title = [&](size_t i) { return menus[i]->Impl()->qmenu->title().toStdString(); };
    EXPECT_EQ(title(0), "&Plik");
    EXPECT_EQ(title(1), "&Dokument");
    EXPECT_EQ(title(2), "&Opcje");
    EXPECT_EQ(title(3), "Pod&sumowania") << "p, o and d are taken: the first free letter";
    EXPECT_EQ(title(4), "Żół&w && Łoś") << "a Latin letter first; a literal '&' stays visible";
    EXPECT_EQ(title(5), "&Ąę") << "without a Latin letter, any free one";
    EXPECT_STREQ(menus[4]->Name(), "Żółw & Łoś") << "the program sees its own title";
    EXPECT_EQ(bar->FindMenu("Podsumowania"), menus[3]);

    // S proves that a letter inside a word works. D must open Dokument although Podsumowania
    // contains a d as well.
    for (auto [key, index] : {std::pair{Qt::Key_S, 3}, std::pair{Qt::Key_D, 1}}) {
        kwt::PressKey(w, key, Qt::AltModifier);
        kwt::ProcessMessages();
        QMenu* shown = menus[static_cast<size_t>(index)]->Impl()->qmenu.get();
        EXPECT_TRUE(shown->isVisible()) << "Alt opens " << titles[index];
        // Closed before the next round, so that the following key press starts with no menu open.
        shown->close();
        kwt::ProcessMessages();
    }

    // Sprawy now comes first and takes s, which leaves p free for Podsumowania. Its mark therefore
    // moves from the middle of the word to the start.
    menus[0]->SetName("Sprawy");
    EXPECT_EQ(title(0), "&Sprawy");
    EXPECT_EQ(title(3), "&Podsumowania") << "letters are given again after a rename";
    w->Lock();
    w->Quit();
}

TEST(Menus, FindItemByLabelAndByCode) {
    MenuWindow m;
    // HTML lies in a submenu of Opcje, so a search from the bar has to descend through the nested
    // menus.
    EXPECT_EQ(m.bar->FindItem("HTML"), m.html);
    EXPECT_EQ(m.bar->FindItem(code("MPT8")), m.text80);
    EXPECT_EQ(m.bar->FindItem("Brak"), nullptr);
    // From an item, Menu() gives the menu that holds it and Superitem() the item that opens that
    // menu. Window() must find its way up from a submenu too.
    EXPECT_EQ(m.html->Menu()->Superitem()->Label(), std::string("Rodzaj wydruku"));
    EXPECT_EQ(m.html->Menu()->Window(), m.w);
}

namespace {

// A radio-style field of three rates. The items share one message code and differ in _vatid, so a
// receiver tells them apart by that field: "22%" carries 1, "7%" carries 2 and "0%" carries 3.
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
    // Before anything is marked, the field shows the popup menu's name.
    EXPECT_EQ(kwt::MenuFieldText(v.field), "[wybierz]");
    kwt::PickMenuField(v.field, "7%");
    kwt::ProcessMessages();
    EXPECT_EQ(kwt::MenuFieldText(v.field), "7%");
    // Indexes count from zero while the ids count from one: "7%" is ItemAt(1) and its message
    // carries 2.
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
    // The text shown is the label of the field's own item, which is also the menu's Superitem.
    // Setting it changes what the field displays without marking anything.
    v.field->MenuItem()->SetLabel("[wybierz]");
    EXPECT_EQ(kwt::MenuFieldText(v.field), "[wybierz]");
    EXPECT_EQ(v.menu->Superitem(), v.field->MenuItem());
}

TEST(MenuField, RebuildingTheMenuLeavesAWorkingField) {
    VatField v;
    kwt::PickMenuField(v.field, "22%");
    // The marked "22%" is among the removed items, so FindMarked must give null afterwards and not
    // an item that has left the menu.
    v.menu->RemoveItems(0, v.menu->CountItems(), true);
    EXPECT_EQ(v.menu->CountItems(), 0);
    EXPECT_EQ(v.menu->FindMarked(), nullptr);
    auto* msg = new Message(code("TTMV"));
    msg->AddInt32("_vatid", 9);
    v.menu->AddItem(new MenuItem("23%", msg));
    kwt::PickMenuField(v.field, "23%");
    kwt::ProcessMessages();
    // Looks at the latest message, whatever the earlier pick of "22%" left in front of it.
    EXPECT_EQ(v.w->messages.back().GetInt32("_vatid"), 9);
    EXPECT_EQ(kwt::MenuFieldText(v.field), "23%");
}

TEST(MenuField, APlainMenuShowsItsNameAndDoesNotMark) {
    auto* w = new RecordingWindow;
    // A plain Menu, not a PopUpMenu: a choice neither marks the item nor changes the field's text,
    // so the message is the one trace of it.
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

// ---- long menus: the chooser ----

namespace {

// A buyers' field of `count` symbols, each with a name as its detail.
struct LongField {
    RecordingWindow* w = new RecordingWindow("buyers", Rect(100, 100, 600, 400));
    PopUpMenu* menu = new PopUpMenu("[wybierz]");
    MenuField* field = nullptr;

    explicit LongField(int count) {
        static const char* const names[] = {"Łódzka Hurtownia", "Kowalski i Syn", "Żabka Gdańsk",
                                            "Ąbecadło", "Piekarnia O'Neill"};
        // Ids start at 1 and menu indexes at 0, and the five names repeat. For i = 7 the item sits
        // at index 6 with symbol K007, _firmaid 7 and names[1], "Kowalski i Syn". The expected
        // rows in the tests below follow from this pattern.
        for (int i = 1; i <= count; ++i) {
            auto* msg = new Message(code("TFMF"));
            msg->AddInt32("_firmaid", i);
            char symbol[16];
            // %03d pads to three digits and grows beyond them, so 2000 gives "K2000". The buffer
            // has room for the longest positive int.
            std::snprintf(symbol, sizeof symbol, "K%03d", i);
            auto* item = new MenuItem(symbol, msg);
            item->SetDetail(names[(i - 1) % 5]);
            menu->AddItem(item);
        }
        field = new MenuField(Rect(10, 10, 250, 34), "tfmf", "Symbol", menu);
        w->AddChild(field);
        kwt::ShowAndActivate(w);
    }
    // The Qt button inside the field, which the tests click and send keys to.
    QPushButton* button() const { return field->Impl()->widget->findChild<QPushButton*>(); }
};

// Gives null both when no popup is open and when the open one is something else, such as a QMenu.
// Tests look it up afresh after each step, because a key or a click may have closed it.
QWidget* chooser() {
    QWidget* popup = QApplication::activePopupWidget();
    return popup != nullptr && popup->objectName() == QLatin1String("kw_chooser") ? popup : nullptr;
}

// Collects the first column, the symbols, in list order. Rows ruled out by the search may stay in
// the list as hidden items, so these are skipped. The popup must not be null.
std::vector<std::string> shownRows(QWidget* popup) {
    std::vector<std::string> out;
    auto* list = popup->findChild<QTreeWidget*>(QStringLiteral("kw_chooser_list"));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (!list->topLevelItem(i)->isHidden()) {
            out.push_back(list->topLevelItem(i)->text(0).toStdString());
        }
    }
    return out;
}

// Sends key presses to the search line. A failed ASSERT here leaves this helper but not the
// calling test.
void typeInto(QWidget* popup, const QString& text) {
    auto* search = popup->findChild<QLineEdit*>(QStringLiteral("kw_chooser_search"));
    ASSERT_NE(search, nullptr);
    // Key by key, Polish letters as the text of their key events.
    for (const QChar c : text) {
        // For ASCII letters the Qt key code equals the upper-case character, so 'k' is sent as
        // Key_K with the text "k". Other letters go with key 0 and are recognised by their text.
        QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 ? QChar(c).toUpper().unicode() : 0,
                        Qt::NoModifier, QString(c));
        QApplication::sendEvent(search, &press);
    }
}

} // namespace

TEST(MenuFieldChooser, AMenuOfThirtyItemsStaysAMenuOneMoreOpensTheChooser) {
    {
        LongField small(MenuField::kMenuFieldItems);
        QString shown;
        // Set before the click so that it fires while the menu is open, even if the click does not
        // return until the menu closes. It notes the popup's class and then closes it.
        QTimer::singleShot(0, [&] {
            if (QWidget* p = QApplication::activePopupWidget()) {
                shown = QString::fromLatin1(p->metaObject()->className());
                p->close();
            }
        });
        QTest::mouseClick(small.button(), Qt::LeftButton);
        EXPECT_EQ(shown.toStdString(), "QMenu");
    }
    // One item over the limit. Here the click returns with the popup still open, so the test can
    // inspect it directly.
    LongField big(MenuField::kMenuFieldItems + 1);
    QTest::mouseClick(big.button(), Qt::LeftButton);
    QWidget* popup = chooser();
    ASSERT_NE(popup, nullptr) << "a click opens the chooser";
    EXPECT_EQ(shownRows(popup).size(), static_cast<size_t>(MenuField::kMenuFieldItems + 1));
    EXPECT_TRUE(popup->findChild<QLineEdit*>()->hasFocus()) << "typing goes to the search line";
    QTest::keyClick(popup->findChild<QLineEdit*>(), Qt::Key_Escape);
    kwt::ProcessMessages();
    EXPECT_EQ(chooser(), nullptr);
    EXPECT_TRUE(big.w->codes.empty()) << "Escape chooses nothing";
    EXPECT_EQ(kwt::MenuFieldText(big.field), "[wybierz]");
}

TEST(MenuFieldChooser, TypingNarrowsBySymbolAndNameIgnoringCase) {
    LongField f(40);
    // Each typed word must occur in the symbol or in the name. For "ŁÓDZ k02" the name fits items
    // 1, 6, 11 and so on, and k02 fits K020 to K029, which leaves K021 and K026. For "żabka 1" the
    // name fits 3, 8, 13, 18 and so on; of these, K013 and K018 contain a 1.
    struct Case {
        const char* typed;
        std::vector<std::string> shown;
    } cases[] = {
        {"k03", {"K030", "K031", "K032", "K033", "K034", "K035", "K036", "K037", "K038", "K039"}},
        {"ŁÓDZ k02", {"K021", "K026"}}, // words of the name and the symbol, in Polish letters
        {"o'neill", {"K005", "K010", "K015", "K020", "K025", "K030", "K035", "K040"}},
        {"żabka 1", {"K013", "K018"}},
        {"nikt", {}},
    };
    for (const Case& c : cases) {
        // The chooser is opened anew for each case, so the words of one search do not add to the
        // next.
        QTest::mouseClick(f.button(), Qt::LeftButton);
        QWidget* popup = chooser();
        ASSERT_NE(popup, nullptr) << c.typed;
        typeInto(popup, QString::fromUtf8(c.typed));
        EXPECT_EQ(shownRows(popup), c.shown) << c.typed;
        popup->close();
        kwt::ProcessMessages();
    }
    // Enter on a search that finds nothing chooses nothing.
    QTest::mouseClick(f.button(), Qt::LeftButton);
    typeInto(chooser(), QStringLiteral("nikt"));
    QTest::keyClick(chooser()->findChild<QLineEdit*>(), Qt::Key_Return);
    kwt::ProcessMessages();
    EXPECT_TRUE(f.w->codes.empty());
    // The test leaves open whether Enter without a match closes the chooser, so it closes it here
    // if it is still there.
    if (chooser() != nullptr) {
        chooser()->close();
    }
}

// The seam's hands on the chooser (used by the benchmark): a click opens it only for a long
// menu, each key narrows it as typing does, closing leaves no chooser.
TEST(MenuFieldChooser, TheSeamClicksTypesAndClosesAsAPersonWould) {
    {
        LongField small(MenuField::kMenuFieldItems);
        // At the limit the field has no chooser: the click reports false and the row count is -1,
        // which differs from a search with 0 rows.
        EXPECT_FALSE(kw::seam::click_menu_field(small.field));
        EXPECT_EQ(kw::seam::chooser_rows_shown(), -1);
    }
    LongField f(40);
    ASSERT_TRUE(kw::seam::click_menu_field(f.field));
    EXPECT_EQ(kw::seam::chooser_rows_shown(), 40);
    // Żabka is the one name of five with a ż, so 8 of 40 rows remain, and neither the a nor the
    // space changes that. Adding 2 leaves K023 and K028, and then 3 leaves K023.
    const std::pair<const char*, int32> keys[] = {{"ż", 8}, {"a", 8}, {" ", 8}, {"2", 2}, {"3", 1}};
    for (const auto& [key, rows] : keys) {
        ASSERT_TRUE(kw::seam::type_in_chooser(key));
        EXPECT_EQ(kw::seam::chooser_rows_shown(), rows) << key;
    }
    EXPECT_EQ(shownRows(chooser()), std::vector<std::string>{"K023"});
    EXPECT_TRUE(kw::seam::close_chooser());
    EXPECT_EQ(kw::seam::chooser_rows_shown(), -1);
    EXPECT_FALSE(kw::seam::type_in_chooser("x"));
    EXPECT_TRUE(f.w->codes.empty()) << "closing chooses nothing";
}

TEST(MenuFieldChooser, ArrowsAndEnterOrAClickChooseTheItemAsTheMenuWould) {
    LongField f(600);
    // Keyboard: the field has the focus, Space opens, the search narrows, Down moves, Enter picks.
    f.field->MakeFocus(true);
    QTest::keyClick(f.button(), Qt::Key_Space);
    ASSERT_NE(chooser(), nullptr);
    typeInto(chooser(), QStringLiteral("żabka k5"));
    EXPECT_EQ(shownRows(chooser()).front(), "K503");
    auto* search = chooser()->findChild<QLineEdit*>();
    // The matches are the Żabka rows from K500 up: K503, K508 and so on. Down goes from K503 to
    // the next visible row, K508, and passes over the hidden ones between. That item has id 508
    // and menu index 507.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Return);
    kwt::ProcessMessages();
    EXPECT_EQ(chooser(), nullptr);
    ASSERT_EQ(f.w->codes, (std::vector<uint32>{code("TFMF")}));
    EXPECT_EQ(f.w->messages[0].GetInt32("_firmaid"), 508);
    EXPECT_EQ(kwt::MenuFieldText(f.field), "K508");
    EXPECT_TRUE(f.menu->ItemAt(507)->IsMarked());

    // Mouse: the chooser opens on the marked item; a click on a row far down picks it.
    QTest::mouseClick(f.button(), Qt::LeftButton);
    ASSERT_NE(chooser(), nullptr);
    auto* list = chooser()->findChild<QTreeWidget*>();
    EXPECT_EQ(list->currentItem()->text(0).toStdString(), "K508");
    QTreeWidgetItem* last = list->topLevelItem(599);
    // The row must be scrolled into view first, since the click below goes to its position inside
    // the viewport.
    list->scrollToItem(last);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(last).center());
    kwt::ProcessMessages();
    EXPECT_EQ(chooser(), nullptr);
    EXPECT_EQ(f.w->messages.back().GetInt32("_firmaid"), 600);
    EXPECT_EQ(kwt::MenuFieldText(f.field), "K600");
}

TEST(MenuFieldChooser, AnItemGoneWhileTheChooserIsOpenChoosesNothing) {
    LongField f(40);
    QTest::mouseClick(f.button(), Qt::LeftButton);
    ASSERT_NE(chooser(), nullptr);
    // Narrows the list to one row, so that Enter would choose it if its item were still in the
    // menu.
    typeInto(chooser(), QStringLiteral("K040"));
    // The register is read again meanwhile (another window stored a contractor).
    f.menu->RemoveItems(0, f.menu->CountItems(), true);
    // The open chooser was filled from items that have now left the menu. Enter must notice this
    // and send no message.
    QTest::keyClick(chooser()->findChild<QLineEdit*>(), Qt::Key_Return);
    kwt::ProcessMessages();
    EXPECT_TRUE(f.w->codes.empty());
}

TEST(MenuFieldChooser, TheChooserLooksRight) {
    LongField f(2000);
    QTest::mouseClick(f.button(), Qt::LeftButton);
    ASSERT_NE(chooser(), nullptr);
    typeInto(chooser(), QStringLiteral("gdańsk"));
    // The picture is saved for a person to look at; the checks below cover what can be measured.
    const QPixmap shot = chooser()->grab();
    EXPECT_TRUE(shot.save(QString::fromStdString(kwt::ShotPath("menufield-chooser.png"))));
    auto* list = chooser()->findChild<QTreeWidget*>();
    // K2000 stands for the longest symbols, the five-character ones from K1000 up.
    EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance(QStringLiteral("K2000")))
        << "symbols are not cut";
    // Even with 2000 items the popup must fit the usable height of its screen.
    EXPECT_LE(chooser()->height(), chooser()->screen()->availableGeometry().height());
    chooser()->close();
}

// ---- screen readers ----

TEST(MenuFieldAccessibility, TheFieldsMenuIsTheChildOfItsButtonWithEveryItem) {
    VatField v;
    QAccessibleInterface* button =
        QAccessible::queryAccessibleInterface(v.field->Impl()->widget->findChild<QPushButton*>());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::ButtonMenu);
    // The name a screen reader speaks is the field's label, and the value is the text currently
    // shown in it.
    EXPECT_EQ(button->text(QAccessible::Name).toStdString(), "VAT");
    EXPECT_EQ(button->text(QAccessible::Value).toStdString(), "[wybierz]");
    EXPECT_TRUE(button->state().hasPopup);
    // The popup is exposed as the button's child although nobody has opened it, so its items can
    // be read beforehand.
    ASSERT_EQ(button->childCount(), 1);
    QAccessibleInterface* popup = button->child(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->role(), QAccessible::PopupMenu);
    EXPECT_EQ(button->indexOfChild(popup), 0);
    std::vector<std::string> items;
    for (int i = 0; i < popup->childCount(); ++i) {
        items.push_back(popup->child(i)->text(QAccessible::Name).toStdString());
        EXPECT_EQ(popup->child(i)->role(), QAccessible::MenuItem);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"22%", "7%", "0%"}));

    // Reachable from the window down, as a screen reader walks it.
    std::function<bool(QAccessibleInterface*, int)> finds = [&](QAccessibleInterface* node,
                                                                int depth) {
        // Depth 0 is the top widget. The limit of 12 ends the recursion even if the tree leads
        // back to itself, and a null node counts as not found.
        if (node == nullptr || depth > 12) {
            return false;
        }
        // Compares the Qt objects behind the two interfaces, so it is the same popup and not
        // merely one with an equal role or name.
        if (node->object() == popup->object()) {
            return true;
        }
        for (int i = 0; i < node->childCount(); ++i) {
            if (finds(node->child(i), depth + 1)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(finds(QAccessible::queryAccessibleInterface(v.w->Impl()->top), 0));
}
