// Sending to KSeF as the user does it: "Ustawienia KSeF", "Wyślij do KSeF" on the invoice tab,
// and the KSeF window, through the real main window against the stand-in of KSeF.

#include <QtCore/qnamespace.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "app/KwitoMainWindow.h"
#include "command.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/lifecycle.h"
#include "data/records.h"
#include "data/sha256.h"
#include "invoice/correction.h"
#include "ksef/secret.h"
#include "ksef/sending.h"
#include "ksef_schema.h"
#include "ksef_window_fixture.h"
#include "ksefui/dialKsefUstawienia.h"
#include "ksefui/ksefjob.h"
#include "ksefui/winKsef.h"
#include "launcher.h"
#include "platform/testing/gui.h"
#include "sha256_hex.h"
#include "shell_support.h"
#include "tabs/tabFaktura.h"
#include "temp_env.h"

namespace {

namespace fs = std::filesystem;
using kwitotest::StandIn;
using shelltest::closeAllWindows;
using shelltest::prepareFile;
using shelltest::windowsTitled;

using kwitotest::contains;
using kwitotest::run;

std::string hex(const std::string& bytes) {
    return kwitotest::sha256Hex(bytes);
}

class KsefWindows : public kwitotest::KsefWindowTest {
protected:
    // Gives null both when no window has this title and when the first one found is of another
    // class, so a caller asserts on the result before using it.
    winKsef* ksefWindow() {
        const std::vector<kw::Window*> found = windowsTitled("KSeF");
        return found.empty() ? nullptr : dynamic_cast<winKsef*>(found.front());
    }
    // Messages are processed between the menu pick and the lookup, so that the window is there to
    // be found. The menu pick is checked with EXPECT because ASSERT returns without a value and
    // cannot stand in a function that returns a pointer; a failure shows to the caller as null.
    dialKsefUstawienia* openSettings() {
        EXPECT_TRUE(kwt::PickMenu(w, {"Opcje", "Ustawienia KSeF"}));
        kwt::ProcessMessages();
        const std::vector<kw::Window*> found = windowsTitled("Ustawienia KSeF");
        return found.empty() ? nullptr : dynamic_cast<dialKsefUstawienia*>(found.front());
    }
    // With SQLite's write-ahead log, fresh changes may stand only in the "-wal" file until a
    // checkpoint, so a search of the main file alone could miss them. The inner calls need their
    // namespace, since this method hides the free function of the same name.
    std::string fileBytes() {
        std::string all = kwitotest::fileBytes(env.databasePath());
        if (fs::exists(env.databasePath() + "-wal")) {
            all += kwitotest::fileBytes(env.databasePath() + "-wal");
        }
        return all;
    }
};

// Goes through the whole life of the settings: shown from the file, edited, saved, read back past
// the window from the database and the token file, then opened a second time.
TEST_F(KsefWindows, TheSettingsAreStoredAndTheTokenOnlyInItsPrivateFile) {
    dialKsefUstawienia* d = openSettings();
    ASSERT_NE(d, nullptr);
    // The file's choice is shown; the NIP is the company's and cannot be typed over.
    EXPECT_EQ(kwt::MenuFieldText(d->srodowisko), "Własny adres");
    EXPECT_EQ(std::string(d->adres->Text()), standin->base());
    EXPECT_EQ(std::string(d->nip->Text()), "778-140-25-69");
    EXPECT_FALSE(d->nip->IsEnabled());
    EXPECT_TRUE(d->token->IsTypingHidden());
    EXPECT_EQ(std::string(d->tokenNote->Text()), "Token nie jest zapisany.");
    // The address and its CA only for an own address.
    struct Case {
        const char* label;
        bool addressEnabled;
    };
    // "Własny adres" stands last on purpose: the loop leaves it chosen, and with it the CA button
    // enabled, which the next step clicks.
    for (const Case& c : {Case{"Produkcyjne", false}, Case{"Przedprodukcyjne (Demo)", false},
                          Case{"Testowe", false}, Case{"Własny adres", true}}) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(kwt::PickMenuField(d->srodowisko, c.label));
        kwt::ProcessMessages();
        EXPECT_EQ(d->adres->IsEnabled(), c.addressEnabled);
        EXPECT_EQ(d->certyfikat->IsEnabled(), c.addressEnabled);
        EXPECT_EQ(d->but_ca->IsEnabled(), c.addressEnabled);
    }
    // The CA file through the file panel.
    kw::seam::answer_file_panel(standin->caFile());
    // The panel's answer is set before this click, because the click is what asks for the file.
    click(d->but_ca);
    EXPECT_EQ(std::string(d->certyfikat->Text()), standin->caFile());
    // The environment is changed after the CA file was picked. The check of "certyfikat_ca" after
    // saving then shows that the path is stored even though "Testowe" has its CA field disabled.
    ASSERT_TRUE(kwt::PickMenuField(d->srodowisko, "Testowe"));
    kwt::ProcessMessages();
    ASSERT_TRUE(kwt::Type(d->token, StandIn::token()));
    EXPECT_EQ(kwt::UnnamedInputs(d), std::vector<std::string>{});
    EXPECT_EQ(kwt::AccessibleName(d->token), "Token KSeF");
    click(d->but_save);
    EXPECT_TRUE(windowsTitled("Ustawienia KSeF").empty());

    EXPECT_EQ(ksefEnvironment(*w->dbData), KsefEnvironment::Test);
    EXPECT_EQ(ksefSetting(*w->dbData, "certyfikat_ca"), standin->caFile());
    const std::string tokenFile =
        ksef::TokenStore(ksefui::folderOf(env.databasePath()), false).filePath(StandIn::nip());
    struct stat st {};
    ASSERT_EQ(stat(tokenFile.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: a regular file of mode 0100600
    // gives 0600, read and write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string error;
    EXPECT_EQ(
        ksef::TokenStore(ksefui::folderOf(env.databasePath()), false).load(StandIn::nip(), &error),
        std::string(StandIn::token()));
    // The token's secret part is in no byte of the database file or its log.
    EXPECT_FALSE(contains(fileBytes(), "0f302ba7fce5c04c"));

    // Opened again: the token is kept and not shown.
    d = openSettings();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(kwt::MenuFieldText(d->srodowisko), "Testowe");
    EXPECT_EQ(std::string(d->token->Text()), "");
    EXPECT_EQ(std::string(d->tokenNote->Text()),
              "Token jest zapisany w pliku dostępnym tylko dla Ciebie.");
    EXPECT_TRUE(kwt::Grab(d, kwt::ShotPath("ksef_settings.png")));
}

TEST_F(KsefWindows, BothWindowsAreTidyWithTheUsualAndABiggerFont) {
    // 0 is the usual font and 4 the bigger one. The suffix keeps the pictures of the two rounds
    // under separate names.
    for (const float bigger : {0.0f, 4.0f}) {
        SCOPED_TRACE(bigger);
        // Made before either window opens and kept until the round ends, so both windows are laid
        // out under this font.
        kwt::BiggerFont font(bigger);
        const std::string suffix = bigger > 0 ? "_bigfont.png" : ".png";
        dialKsefUstawienia* d = openSettings();
        ASSERT_NE(d, nullptr);
        shelltest::expectTidyLayout(d);
        EXPECT_TRUE(kwt::Grab(d, kwt::ShotPath("ksef_settings_layout" + suffix)));
        click(d->but_cancel);
        ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "KSeF…"}));
        kwt::ProcessMessages();
        winKsef* k = ksefWindow();
        ASSERT_NE(k, nullptr);
        shelltest::expectTidyLayout(k);
        EXPECT_TRUE(kwt::Grab(k, kwt::ShotPath("ksef_window_layout" + suffix)));
        // Closed before the next round, so that the lookup by title there finds a window built
        // under that round's font and not this one.
        ASSERT_TRUE(kwt::CloseWindow(k));
        kwt::ProcessMessages();
    }
}

TEST_F(KsefWindows, CheckingTheConnectionSaysInPolishWhetherTheTokenWorks) {
    struct Case {
        const char* name;
        std::string token;
        const char* says;
    };
    const Case cases[] = {
        {"the token KSeF accepts", StandIn::token(), "Połączenie z KSeF działa"},
        {"a token KSeF does not know", "20261201-EC-0000000000-0000000000-00|nip-7781402569|00",
         "token"},
    };
    // Capturing covers both cases and ends at GetCapturedStderr below. Google Test allows one
    // capture of stderr at a time, so no other may start in between.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialKsefUstawienia* d = openSettings();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(kwt::Type(d->token, c.token));
        click(d->but_check);
        // The button is disabled while the check runs, and its coming back marks the end. The
        // result text is read only after that.
        ASSERT_TRUE(waitFor([&] { return d->but_check->IsEnabled(); }));
        const std::string said = d->result->Text();
        EXPECT_TRUE(contains(said, c.says)) << said;
        // The word "token" alone would not tell a refusal from a success that mentions the token,
        // so the refusal must also lack "działa".
        if (c.token != StandIn::token()) {
            EXPECT_FALSE(contains(said, "działa")) << said;
        }
        // The check stores nothing.
        EXPECT_FALSE(ksef::TokenStore(ksefui::folderOf(env.databasePath()), false)
                         .load(StandIn::nip(), nullptr));
        EXPECT_TRUE(
            kwt::Grab(d, kwt::ShotPath(std::string("ksef_settings_check_") +
                                       (c.token == StandIn::token() ? "good" : "bad") + ".png")));
        // Cancelling drops the typed token, so the second case starts with nothing stored, just as
        // the first did.
        click(d->but_cancel);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(contains(err, "0f302ba7fce5c04c")) << err;
}

// Follows one invoice from the tab through sending to the number, the UPO, the printed code and
// the saved file. Each later step is compared with the send record or the kept file read from the
// database, not with what another window shows.
TEST_F(KsefWindows, AnInvoiceSentFromTheTabComesBackWithItsNumberUpoAndAVerifyingCode) {
    keepToken(StandIn::token());
    testing::internal::CaptureStderr();
    const int id = writeInvoice("2");
    ASSERT_GT(id, 0);
    // Ctrl+K on the invoice tab, as the button does.
    ASSERT_TRUE(kwt::PressKey(w, Qt::Key_K, Qt::ControlModifier));
    kwt::ProcessMessages();
    winKsef* k = ksefWindow();
    ASSERT_NE(k, nullptr);
    // Sending goes on after the key press returns, so the record is read only once the window is
    // no longer busy.
    ASSERT_TRUE(waitFor([&] { return !k->busy(); }));

    const ksef::SendRecord rec = ksef::sendRecord(*w->dbData, id);
    ASSERT_EQ(rec.state, ksef::SendState::Accepted) << k->status->Text();
    EXPECT_TRUE(ksefNumberCrcValid(rec.ksefNumber)) << rec.ksefNumber;
    EXPECT_TRUE(contains(rec.upo, rec.ksefNumber));
    // The tab shows the number; the invoice is locked as sent.
    EXPECT_EQ(std::string(tab->ksefField->Text()), rec.ksefNumber);
    // The window lists it as accepted with its number and date.
    const auto rows = kwt::ListTexts(k->list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][4], "przyjęta");
    EXPECT_EQ(rows[0][5], rec.ksefNumber);
    // KSeF's moment in local time, to the minute.
    EXPECT_EQ(rows[0][6].size(), 16u) << rows[0][6];
    EXPECT_EQ(rows[0][6][10], ' ') << rows[0][6];

    // What KSeF received is the kept file, byte for byte.
    const KsefRecord kept = ksefRecord(*w->dbData, id);
    const nlohmann::json state = nlohmann::json::parse(standin->control("state"));
    ASSERT_EQ(state["invoices"].size(), 1u);
    EXPECT_EQ(state["invoices"][0]["sha256"], hex(kept.plik));
    EXPECT_EQ(state["invoices"][0]["ksefNumber"], rec.ksefNumber);

    // The printed code links to that file.
    const std::string pdf = env.home() + "/" + std::string("wydruk.pdf");
    kw::seam::set_print_output(pdf);
    kw::seam::answer_page_setup(true);
    // The output path and the answer to the page setup are both in place before F9, which prints
    // without anyone at the screen to answer.
    ASSERT_TRUE(kwt::PressFunctionKey(w, 9));
    kwt::ProcessMessages();
    ASSERT_TRUE(fs::exists(pdf));
    const std::string png = env.home() + "/" + std::string("strona");
    // With -singlefile pdftoppm adds no page number to the name, so the picture is "strona.png",
    // the very name the next command reads.
    run("pdftoppm -r 200 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'");
    // --raw leaves out the code type before the data; zbarimg still ends it with a line break,
    // which is why the expected link has "\n" added.
    const std::string decoded = run("zbarimg --raw -q '" + png + ".png' 2>/dev/null");
    const std::string issued =
        w->dbData->firstCell("SELECT data_wystawienia FROM faktura WHERE id = ?1", {id});
    // The link is built anew from the NIP, the stored issue date, the hash of the kept file and
    // the host of the environment in use, so a difference in any of them fails the comparison.
    EXPECT_EQ(decoded, ksefVerifyLink("7781402569", issued, sha256Base64url(kept.plik),
                                      ksefQrHost(KsefEnvironment::Custom)) +
                           "\n");

    // The UPO saved where the user says.
    ASSERT_TRUE(kwt::PickRow(k->list, 0));
    kwt::ProcessMessages();
    const std::string upoPath = env.home() + "/" + std::string("upo.xml");
    kw::seam::answer_file_panel(upoPath);
    click(k->but_upo);
    EXPECT_EQ(kwitotest::fileBytes(upoPath), rec.upo);

    EXPECT_EQ(kwt::UnnamedInputs(k), std::vector<std::string>{});
    for (const auto& size : {std::pair<float, float>{800, 600}, {1280, 1024}}) {
        k->ResizeTo(size.first, size.second);
        kwt::ProcessMessages();
        shelltest::expectTidyLayout(k);
        EXPECT_TRUE(kwt::Grab(
            k,
            kwt::ShotPath("ksef_window_" + std::to_string(static_cast<int>(size.first)) + ".png")));
    }
    const std::string secret = "0f302ba7fce5c04c";
    EXPECT_FALSE(contains(fileBytes(), secret));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(contains(err, secret)) << err;
}

// The batch goes through the invoices in the order they were written, and "Anuluj" takes effect
// between two of them: the one under way is finished and recorded, the rest stay to send.
TEST_F(KsefWindows, AnulujStopsABatchAfterTheInvoiceOnItsWay) {
    keepToken(StandIn::token());
    std::vector<int> ids;
    for (const char* q : {"1", "2", "3"}) {
        ids.push_back(writeInvoice(q));
    }
    ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "KSeF…"}));
    kwt::ProcessMessages();
    winKsef* k = ksefWindow();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(kwt::ListTexts(k->list).size(), 3u);
    // The first invoice is slow to go, so that "Anuluj" comes while it is on its way.
    standin->control("script",
                     nlohmann::json{{"faults",
                                     {{{"when", "POST /sessions/online/{referenceNumber}/invoices"},
                                       {"kind", "slow"},
                                       {"seconds", 1}}}}}
                         .dump());
    click(k->but_all);
    EXPECT_TRUE(k->busy());
    EXPECT_TRUE(k->but_cancel->IsEnabled());
    EXPECT_FALSE(k->but_all->IsEnabled());
    // The window answers while the batch runs.
    ASSERT_TRUE(kwt::PickMenuField(k->stateFilter, "do wysłania"));
    kwt::ProcessMessages();
    // "Anuluj" once the first invoice is on its way.
    ASSERT_TRUE(waitFor(
        [&] { return ksef::sendRecord(*w->dbData, ids[0]).state == ksef::SendState::InProgress; }));
    click(k->but_cancel);
    ASSERT_TRUE(waitFor([&] { return !k->busy(); }));

    std::vector<ksef::SendState> states;
    for (const int id : ids) {
        states.push_back(ksef::sendRecord(*w->dbData, id).state);
    }
    EXPECT_EQ(states,
              (std::vector<ksef::SendState>{ksef::SendState::Accepted, ksef::SendState::ToSend,
                                            ksef::SendState::ToSend}));
    EXPECT_TRUE(contains(k->status->Text(), "przerwano")) << k->status->Text();
    // Filtered: the two still to send.
    EXPECT_EQ(kwt::ListTexts(k->list).size(), 2u);

    // Sent again: the rest go, the first is not sent twice.
    click(k->but_all);
    ASSERT_TRUE(waitFor([&] { return !k->busy(); }));
    for (const int id : ids) {
        EXPECT_EQ(ksef::sendRecord(*w->dbData, id).state, ksef::SendState::Accepted);
    }
    const nlohmann::json state = nlohmann::json::parse(standin->control("state"));
    // Three invoices, not four: the second run skipped the one already accepted.
    EXPECT_EQ(state["invoices"].size(), 3u);
    EXPECT_EQ(kwt::ListTexts(k->list).size(), 0u);
    EXPECT_EQ(k->progress->CurrentValue(), k->progress->MaxValue());
}

TEST_F(KsefWindows, ClosedDuringABatchTheWindowGoesAtOnceAndQuitsWhenTheInvoiceOnItsWayEnds) {
    keepToken(StandIn::token());
    const std::vector<int> ids = {writeInvoice("1"), writeInvoice("2")};
    ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "KSeF…"}));
    kwt::ProcessMessages();
    winKsef* k = ksefWindow();
    ASSERT_NE(k, nullptr);
    // Taken while the window lives. The window is destroyed later in the test, and the token can
    // still be asked about then, while the pointer cannot be followed.
    const kw::uint64 token = k->Token();
    standin->control("script",
                     nlohmann::json{{"faults",
                                     {{{"when", "POST /sessions/online/{referenceNumber}/invoices"},
                                       {"kind", "slow"},
                                       {"seconds", 1}}}}}
                         .dump());
    click(k->but_all);
    ASSERT_TRUE(waitFor(
        [&] { return ksef::sendRecord(*w->dbData, ids[0]).state == ksef::SendState::InProgress; }));
    ASSERT_TRUE(kwt::CloseWindow(k));
    kwt::ProcessMessages();
    // Must come before IsHidden, which follows the pointer: the closed window has to be alive
    // still, kept by the batch and only hidden.
    ASSERT_TRUE(kwt::IsAlive(token));
    EXPECT_TRUE(k->IsHidden());
    ASSERT_TRUE(waitFor([&] { return !kwt::IsAlive(token); }));
    // The invoice under way got its result recorded although its window was hidden, and the next
    // one was not begun.
    EXPECT_EQ(ksef::sendRecord(*w->dbData, ids[0]).state, ksef::SendState::Accepted);
    EXPECT_EQ(ksef::sendRecord(*w->dbData, ids[1]).state, ksef::SendState::ToSend);
}

TEST_F(KsefWindows, WhatWasOnItsWayAtTheEndIsAskedAboutAtTheNextStartNotSentAgain) {
    keepToken(StandIn::token());
    const int id = writeInvoice("4");
    ASSERT_GT(id, 0);
    // From here on the main window and tab pointers must not be used until they are set anew
    // below.
    closeAllWindows();
    {
        // A run that ended while KSeF was still processing the invoice.
        OpenedDatabase opened = openDatabase(env.databasePath());
        ASSERT_TRUE(opened.db);
        standin->control("config", R"({"processingPolls": 50})");
        ksef::ClientConfig c = ksefui::jobConfig(*opened.db);
        c.pollLimit = 2;
        ksef::Client client(c);
        // An empty result means success; a failure would be returned.
        ASSERT_FALSE(client.authenticate(StandIn::token()));
        const ksef::BatchResult r = ksef::sendBatch(*opened.db, client, {id});
        EXPECT_EQ(r.pending, 1);
        ASSERT_EQ(ksef::sendRecord(*opened.db, id).state, ksef::SendState::InProgress);
        closeDatabase(opened.db);
    }
    standin->control("config", R"({"processingPolls": 1})");

    w = new KwitoMainWindow("Kwitomat");
    ASSERT_EQ(w->startupStatus(), 0);
    kwt::ShowAndActivate(w);
    tab = static_cast<tabFaktura*>(w->tabAt(KwitoMainWindow::kInvoices));
    ASSERT_TRUE(waitFor(
        [&] { return ksef::sendRecord(*w->dbData, id).state == ksef::SendState::Accepted; }));
    const nlohmann::json state = nlohmann::json::parse(standin->control("state"));
    EXPECT_EQ(state["invoices"].size(), 1u);
    // The shown invoice takes its number when it comes.
    ASSERT_TRUE(kwt::PickRow(tab->list, 0));
    ASSERT_TRUE(waitFor([&] { return std::string(tab->ksefField->Text()) != ""; }));
    EXPECT_EQ(std::string(tab->ksefField->Text()), ksef::sendRecord(*w->dbData, id).ksefNumber);
}

// A correction made on the correction page goes through the window as an invoice does: alone,
// while its invoice is not in KSeF, it is held back with the reason; with "Wyślij wszystkie do
// wysłania" the invoice goes first and the correction names the number it got, comes back with
// its own number and UPO, and its printed code verifies the bytes the stand-in received.
TEST_F(KsefWindows, ACorrectionFromTheCorrectionPageGoesAfterItsInvoiceAndVerifiesWhenPrinted) {
    keepToken(StandIn::token());
    const int invoiceId = writeInvoice("3");
    ASSERT_GT(invoiceId, 0);
    // "Wystaw korektę [F7]": two of the three returned.
    ASSERT_TRUE(kwt::PressFunctionKey(w, 7));
    kwt::ProcessMessages();
    ASSERT_EQ(tab->pages->Selection(), 2);
    ASSERT_TRUE(kwt::Type(tab->korPrzyczyna, "Zwrot towaru", kwt::Commit::FocusOut));
    ASSERT_TRUE(kwt::PickTab(tab->korPages, 1));
    kwt::ProcessMessages();
    ASSERT_TRUE(kwt::PickRow(tab->korAfter, 0));
    kwt::ProcessMessages();
    // The field takes the quantity after the correction: 3 were invoiced and 1 remains, so 2 are
    // returned.
    ASSERT_TRUE(kwt::Type(tab->korLine[3], "1", kwt::Commit::FocusOut));
    click(tab->but_kchange);
    click(tab->but_save);
    ASSERT_NE(tab->correction(), nullptr);
    const int correctionId = tab->correction()->id;
    ASSERT_GE(correctionId, 1);
    // Corrections are numbered in their own table, so an id here may equal an invoice's. A plain
    // number asks for an invoice's record, and this form asks for the correction's.
    const ksef::DocumentId kor = ksef::correctionDocument(correctionId);

    // Ctrl+K on the correction page sends the correction: its invoice is not in KSeF yet.
    ASSERT_TRUE(kwt::PressKey(w, Qt::Key_K, Qt::ControlModifier));
    kwt::ProcessMessages();
    winKsef* k = ksefWindow();
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(waitFor([&] { return !k->busy(); }));
    EXPECT_EQ(ksef::sendRecord(*w->dbData, kor).state, ksef::SendState::ToSend);
    EXPECT_TRUE(contains(k->status->Text(), "nie ma jeszcze numeru KSeF")) << k->status->Text();
    shelltest::expectTidyLayout(k);
    EXPECT_TRUE(kwt::Grab(k, kwt::ShotPath("ksef_window_correction_held.png")));
    EXPECT_EQ(nlohmann::json::parse(standin->control("state"))["invoices"].size(), 0u);

    // Both listed, each under its own number and kind, to send.
    auto rows = kwt::ListTexts(k->list);
    ASSERT_EQ(rows.size(), 2u);
    const std::string korNumber = tab->correction()->numer;
    EXPECT_EQ(rows[0][0], "faktura");
    EXPECT_EQ(rows[1][0], "korekta");
    EXPECT_EQ(rows[1][1], korNumber);
    EXPECT_EQ(korNumber.rfind("KOR/", 0), 0u) << korNumber;
    EXPECT_EQ(rows[1][3], "Alfa Sp. z o.o.");
    EXPECT_EQ(rows[1][4], "do wysłania");

    click(k->but_all);
    ASSERT_TRUE(waitFor([&] { return !k->busy(); }));
    const ksef::SendRecord invoiceRec = ksef::sendRecord(*w->dbData, invoiceId);
    const ksef::SendRecord rec = ksef::sendRecord(*w->dbData, kor);
    ASSERT_EQ(invoiceRec.state, ksef::SendState::Accepted) << k->status->Text();
    ASSERT_EQ(rec.state, ksef::SendState::Accepted) << k->status->Text();
    EXPECT_TRUE(ksefNumberCrcValid(rec.ksefNumber));
    EXPECT_EQ(ksef::elementText(rec.upo, "NumerKSeFDokumentu"), rec.ksefNumber);
    // The texts are read again, since the earlier rows are a copy from before the sending.
    rows = kwt::ListTexts(k->list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][4], "przyjęta");
    EXPECT_EQ(rows[1][5], rec.ksefNumber);
    // The page shows the number KSeF gave the correction, and its invoice's.
    EXPECT_EQ(std::string(tab->korKsef->Text()), rec.ksefNumber);
    EXPECT_EQ(std::string(tab->korInvoice[2]->Text()), invoiceRec.ksefNumber);
    EXPECT_TRUE(kwt::Grab(w, kwt::ShotPath("korekta_w_ksef.png")));

    // The stand-in received the invoice first, then the kept file of the correction: a valid
    // KOR naming the invoice by its KSeF number.
    const KsefRecord kept = invoice::ksefCorrectionRecord(*w->dbData, correctionId);
    const nlohmann::json held = nlohmann::json::parse(standin->control("state"))["invoices"];
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0]["ksefNumber"], invoiceRec.ksefNumber);
    EXPECT_EQ(held[1]["ksefNumber"], rec.ksefNumber);
    EXPECT_EQ(held[1]["sha256"], hex(kept.plik));
    EXPECT_EQ(ksef::elementText(kept.plik, "RodzajFaktury"), "KOR");
    // "1" is a mark that the corrected invoice has a KSeF number; the number itself stands in the
    // next element.
    EXPECT_EQ(ksef::elementText(kept.plik, "NrKSeF"), "1");
    EXPECT_EQ(ksef::elementText(kept.plik, "NrKSeFFaKorygowanej"), invoiceRec.ksefNumber);
    // The schema check runs only where the schema folder is set up; elsewhere the element checks
    // above still hold.
    if (!kwitotest::ksefDir().empty()) {
        EXPECT_EQ(kwitotest::ksefSchemaErrors(kept.plik), "");
    }

    // F9 on the correction page: the printed code links to those bytes.
    const std::string pdf = env.home() + "/korekta.pdf";
    kw::seam::set_print_output(pdf);
    kw::seam::answer_page_setup(true);
    ASSERT_TRUE(kwt::PressFunctionKey(w, 9));
    kwt::ProcessMessages();
    ASSERT_TRUE(fs::exists(pdf));
    const std::string png = env.home() + "/korekta";
    run("pdftoppm -r 200 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'");
    const std::string decoded = run("zbarimg --raw -q '" + png + ".png' 2>/dev/null");
    // The date comes from the correction's own table, as its code is built from its own issue date
    // and not the invoice's.
    const std::string issued =
        w->dbData->firstCell("SELECT data_wystawienia FROM korekta WHERE id = ?1", {correctionId});
    EXPECT_EQ(decoded, ksefVerifyLink("7781402569", issued, sha256Base64url(kept.plik),
                                      ksefQrHost(KsefEnvironment::Custom)) +
                           "\n");

    // The UPO of the correction saved from its row.
    ASSERT_TRUE(kwt::PickRow(k->list, 1));
    kwt::ProcessMessages();
    const std::string upoPath = env.home() + "/upo-korekty.xml";
    kw::seam::answer_file_panel(upoPath);
    click(k->but_upo);
    EXPECT_EQ(kwitotest::fileBytes(upoPath), rec.upo);

    EXPECT_EQ(kwt::UnnamedInputs(k), std::vector<std::string>{});
    // As it opens, every column is in sight.
    shelltest::expectTidyLayout(k);
    EXPECT_TRUE(kwt::Grab(k, kwt::ShotPath("ksef_window_corrections.png")));
    for (const auto& size : {std::pair<float, float>{800, 600}, {1280, 1024}}) {
        k->ResizeTo(size.first, size.second);
        kwt::ProcessMessages();
        shelltest::expectTidyLayout(k);
        EXPECT_TRUE(
            kwt::Grab(k, kwt::ShotPath("ksef_window_corrections_" +
                                       std::to_string(static_cast<int>(size.first)) + ".png")));
    }
}

} // namespace
