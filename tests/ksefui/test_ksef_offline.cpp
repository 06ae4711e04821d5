// Offline invoices in the KSeF window against the stand-in of KSeF: offline offered when KSeF
// cannot be reached and the queue sent with offline mode once it can, the queue ordered by
// deadline with today's and past ones marked, and the technical correction of an offline
// invoice KSeF rejected (a wrong one refused, a right one accepted).

#include <QtCore/QTimer>
#include <QtCore/qnamespace.h>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/KwitoMainWindow.h"
#include "command.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "data/records.h"
#include "data/sha256.h"
#include "invoice/document.h"
#include "ksef/crypto.h"
#include "ksef/offline.h"
#include "ksef/secret.h"
#include "ksef/sending.h"
#include "ksef_window_fixture.h"
#include "ksefui/dialOfflineMode.h"
#include "ksefui/ksefjob.h"
#include "ksefui/winKsef.h"
#include "launcher.h"
#include "platform/testing/gui.h"
#include "sha256_hex.h"
#include "shell_support.h"
#include "tabs/tabFaktura.h"
#include "temp_env.h"

namespace {

namespace seam = kw::seam;
using kwitotest::StandIn;
using shelltest::closeAllWindows;
using shelltest::prepareFile;
using shelltest::windowsTitled;

using kwitotest::contains;
using kwitotest::run;

std::string hex(const std::string& bytes) {
    return kwitotest::sha256Hex(bytes);
}

// A port of 127.0.0.1 that nobody listens on: taken from the system, then let go.
int closedPort() {
    // The zeroed sin_port asks the system for a free port, and getsockname reads back which one it
    // gave. The socket is bound but never listens. If either call fails the result stays 0, which
    // the caller has to check.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    ::close(fd);
    return port;
}

// Looks for the mode chooser for a while and acts on it; *ended once it did or gave up.
std::shared_ptr<bool> whenChooserShown(std::function<void(dialOfflineMode*)> act) {
    // Arm this before the action that opens the chooser: act runs from a timer, while the event
    // loop turns. Both shared pointers are held by the timers' lambdas because this function
    // returns long before the polling ends.
    auto ended = std::make_shared<bool>(false);
    // The function holds a pointer to itself so that it can schedule its next look. Setting it to
    // null at either end breaks that circle, otherwise it would never be freed.
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [act, poll, ended](int left) {
        for (kw::Window* found : kwt::Windows()) {
            // The chooser is known by its type among the open windows, so neither its title nor
            // its place in the list matters.
            if (auto* c = dynamic_cast<dialOfflineMode*>(found)) {
                act(c);
                *ended = true;
                *poll = nullptr;
                return;
            }
        }
        // The count falls from 500 to 0 at 10 ms a step, so the search gives up after about five
        // seconds. act has not run then, and a test notices it by its own flag still being false.
        if (left == 0) {
            *ended = true;
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, [poll, left] {
            if (*poll) {
                (*poll)(left - 1);
            }
        });
    };
    QTimer::singleShot(10, [poll] { (*poll)(500); });
    return ended;
}

class OfflineKsef : public kwitotest::KsefWindowTest {
protected:
    void SetUp() override {
        KsefWindowTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function. Without
        // this check the code below would go on with a null window.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        keepToken(StandIn::token());
        const std::string folder = ksefui::folderOf(env.databasePath());
        std::string error;
        // The seller's certificate of type Offline, as "Ustawienia KSeF" keeps it.
        const std::string pem = env.home() + "/offline.pem";
        // Makes a self-signed certificate whose only key usage is nonRepudiation, with a key that
        // has no passphrase (-nodes). The certificate is then appended to the key's file, because
        // the loader is given a single path. If no usable file comes out, the assertion on
        // cert.ok() stops the setup.
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Jan Kowalski'"
            " -addext 'keyUsage=critical,nonRepudiation' -keyout '" +
            pem + "' -out '" + pem + ".crt' 2>/dev/null && cat '" + pem + ".crt' >> '" + pem + "'");
        const ksef::OfflineCertificate cert =
            ksef::loadOfflineCertificate(pem, "", "", std::time(nullptr));
        ASSERT_TRUE(cert.ok()) << cert.error;
        ksef::OfflineKeyStore keys(folder, false);
        ASSERT_TRUE(ksef::keepOfflineCertificate(*w->dbData, keys, StandIn::nip(), cert, &error))
            << error;
    }

    // A batch of the KSeF window run to its end, its alerts answered as scripted.
    bool batchEnds(winKsef* k, std::size_t alerts) {
        // The count is a total and not an increase: alerts from earlier steps stay in the list. A
        // caller expecting two more passes the old size plus 2, while passing the old size waits
        // only for the window to stop being busy.
        return waitFor([&] { return !k->busy() && seam::alerts().size() >= alerts; });
    }
    // Gives null when no KSeF window came up, or when the first one titled so is of another type,
    // so callers assert on the result before using it.
    winKsef* openKsefWindow() {
        EXPECT_TRUE(kwt::PickMenu(w, {"Dokument", "KSeF…"}));
        kwt::ProcessMessages();
        const std::vector<kw::Window*> found = windowsTitled("KSeF");
        return found.empty() ? nullptr : dynamic_cast<winKsef*>(found.front());
    }
    void setAddress(const std::string& address) {
        // Changes the stored setting only. A test calls this with the KSeF window already open and
        // counts on the next batch going to the new address.
        ASSERT_EQ(ksefSetSetting(*w->dbData, "adres", address), SQLITE_OK);
    }
    // The shown invoice issued offline through "Dokument", in the mode offered first.
    void issueShownOffline() {
        // The old size is taken first so that exactly one new alert can be required, the one that
        // tells the deadline. The chooser's click and the alert's answer are both prepared before
        // the menu is picked.
        const std::size_t before = seam::alerts().size();
        bool asked = false;
        whenChooserShown([&](dialOfflineMode* c) {
            asked = true;
            kwt::Click(c->but_ok);
        });
        seam::answer_alert("OK");
        ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "Wystaw offline…"}));
        kwt::ProcessMessages();
        EXPECT_TRUE(asked);
        ASSERT_EQ(seam::alerts().size(), before + 1);
        EXPECT_TRUE(contains(seam::alerts().back().text, "termin przesłania do KSeF"))
            << seam::alerts().back().text;
    }
    nlohmann::json standinState() { return nlohmann::json::parse(standin->control("state")); }
};

TEST_F(OfflineKsef, KsefOutOfReachOffersOfflineAndTheQueueGoesWithOfflineModeOnceItIsBack) {
    const int id = writeInvoice("2");
    ASSERT_GT(id, 0);
    const std::string name = tab->curdata->nazwa;
    const std::string today = kwClock::today();
    const int port = closedPort();
    ASSERT_GT(port, 0);
    setAddress("https://127.0.0.1:" + std::to_string(port) + "/v2");

    // Out of reach: asked; "Nie teraz" marks nothing and says nothing was sent.
    seam::answer_alert("Nie teraz");
    ASSERT_TRUE(kwt::PressKey(w, Qt::Key_K, Qt::ControlModifier));
    kwt::ProcessMessages();
    winKsef* k = openKsefWindow();
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(batchEnds(k, 1));
    ASSERT_EQ(seam::alerts().size(), 1u);
    const std::string asked = seam::alerts()[0].text;
    EXPECT_TRUE(contains(asked, "Nie można połączyć się z KSeF.")) << asked;
    EXPECT_TRUE(contains(asked, "Brak połączenia z KSeF")) << asked;
    EXPECT_TRUE(contains(asked, "Wystawić offline fakturę " + name + "?")) << asked;
    EXPECT_FALSE(offlineRecord(*w->dbData, id).found);
    EXPECT_EQ(ksef::sendRecord(*w->dbData, id).state, ksef::SendState::ToSend);
    EXPECT_EQ(ksefRecord(*w->dbData, id).numer, "");
    // The queue lists invoices issued offline, so one that is merely unsent does not appear in it.
    EXPECT_EQ(kwt::ListTexts(k->queue).size(), 0u);

    // Again, and issued offline: the chooser offers "offline" (KSeF unavailable) first.
    bool chose = false;
    whenChooserShown([&](dialOfflineMode* c) {
        chose = true;
        EXPECT_EQ(kwt::MenuFieldText(c->tryb), "offline – ogłoszona niedostępność KSeF");
        EXPECT_TRUE(contains(c->termin->Text(), workingDaysAfter(today, 1))) << c->termin->Text();
        EXPECT_TRUE(kwt::Grab(c, kwt::ShotPath("ksef_offline_mode_unreachable.png")));
        kwt::Click(c->but_ok);
    });
    seam::answer_alert("Wystaw offline…");
    seam::answer_alert("OK");
    click(k->but_all);
    // The lambda is called on the spot to build the failure message, with every alert so far and
    // the window's status. The assertion evaluates it only when the wait has failed.
    ASSERT_TRUE(batchEnds(k, 3)) << [&] {
        std::string all;
        for (const auto& a : seam::alerts()) {
            all += a.text + "\n--\n";
        }
        return all + k->status->Text();
    }();
    EXPECT_TRUE(chose);
    // Alert 0 is the question declined earlier, 1 is the same question answered with offline, and
    // 2 confirms the issuing.
    EXPECT_TRUE(contains(seam::alerts()[2].text, "Wystawienie offline (offline)"))
        << seam::alerts()[2].text;
    const OfflineRecord rec = offlineRecord(*w->dbData, id);
    ASSERT_TRUE(rec.found);
    EXPECT_EQ(rec.mode, OfflineMode::Offline);
    EXPECT_EQ(rec.termin, workingDaysAfter(today, 1));
    // Never taken for sent: no number, to be sent; the print gives both codes.
    EXPECT_EQ(ksef::sendRecord(*w->dbData, id).state, ksef::SendState::ToSend);
    const invoice::Document doc = invoice::gather(*w->dbData, id);
    // An invoice issued offline prints without a KSeF number, so both links must be there already.
    // The certificate link has to be the one stored when it was issued.
    EXPECT_TRUE(doc.ksef.offline);
    EXPECT_EQ(doc.ksef.numer, "");
    EXPECT_FALSE(doc.ksef.link.empty());
    EXPECT_EQ(doc.ksef.certLink, rec.link);
    // In the queue with its mode and deadline.
    auto rows = kwt::ListTexts(k->queue);
    ASSERT_EQ(rows.size(), 1u);
    // The columns are number, issue date, mode, deadline and state.
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{name, today, "offline", rec.termin, "do wysłania"}));
    EXPECT_TRUE(k->but_queue->IsEnabled());
    // A technical correction is for a rejected invoice, and this one has not been sent yet.
    EXPECT_FALSE(k->but_correction->IsEnabled());
    EXPECT_EQ(standinState()["invoices"].size(), 0u);

    // KSeF back: the queue goes with offline mode and the invoice gets its number.
    setAddress(standin->base());
    click(k->but_queue);
    // Three alerts are there already, so this waits only for the batch to end. The exact count is
    // checked further down.
    ASSERT_TRUE(batchEnds(k, 3));
    const ksef::SendRecord sent = ksef::sendRecord(*w->dbData, id);
    ASSERT_EQ(sent.state, ksef::SendState::Accepted) << k->status->Text();
    EXPECT_TRUE(sent.offline);
    const nlohmann::json state = standinState();
    ASSERT_EQ(state["invoices"].size(), 1u);
    // The invoice is dated today and goes the same day, so the flag must come from its having been
    // issued offline and not from a late date.
    EXPECT_EQ(state["invoices"][0]["offlineMode"], true);
    EXPECT_EQ(state["invoices"][0]["sha256"], hex(ksefRecord(*w->dbData, id).plik));
    EXPECT_EQ(state["invoices"][0]["ksefNumber"], sent.ksefNumber);
    EXPECT_EQ(kwt::ListTexts(k->queue).size(), 0u);
    EXPECT_EQ(seam::alerts().size(), 3u);
    // The certificate link must outlive the sending unchanged, since a copy printed before the
    // number came already carries it.
    EXPECT_EQ(invoice::gather(*w->dbData, id).ksef.certLink, rec.link);
}

// Both cases fail at opening the session and differ only in the kind of error. A lasting 500 must
// bring the offer and its confirmation, two alerts, while a lasting 429 must bring none and leave
// no offline record.
TEST_F(OfflineKsef, KsefUnavailableAfterTheRetriesOffersOfflineButNotWhenItOnlyLimitsRequests) {
    using nlohmann::json;
    struct Case {
        const char* name;
        json faults;
        bool offered;
    };
    const Case cases[] = {
        // 5xx to every try of opening the sesja: KSeF is unavailable.
        {"500 after the retries",
         json::array({{{"when", "POST /sessions/online"}, {"kind", "500"}, {"times", 4}}}), true},
        // 429 beyond the retries: KSeF is there and answers soon again.
        {"429 beyond the retries",
         json::array({{{"when", "POST /sessions/online"}, {"kind", "429"}, {"times", 5}}}), false},
    };
    winKsef* k = openKsefWindow();
    ASSERT_NE(k, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(standin->reset(), "");
        standin->control("script", json{{"faults", c.faults}}.dump());
        const int id = writeInvoice("1");
        k->RefreshList();
        // The row is looked up by id because the list may hold the earlier case's invoice too, and
        // only the new one is to be sent.
        const std::vector<int> shown = k->shownIds();
        const auto row = std::find(shown.begin(), shown.end(), id);
        ASSERT_NE(row, shown.end());
        ASSERT_TRUE(kwt::PickRow(k->list, static_cast<int>(row - shown.begin())));
        kwt::ProcessMessages();
        const std::size_t before = seam::alerts().size();
        bool chose = false;
        if (c.offered) {
            whenChooserShown([&](dialOfflineMode* m) {
                chose = true;
                EXPECT_EQ(kwt::MenuFieldText(m->tryb), "offline – ogłoszona niedostępność KSeF");
                kwt::Click(m->but_ok);
            });
            seam::answer_alert("Wystaw offline…");
            seam::answer_alert("OK");
        }
        click(k->but_send);
        ASSERT_TRUE(batchEnds(k, before + (c.offered ? 2 : 0)));
        // The wait is satisfied by more alerts than expected, so the exact number is checked
        // separately. In the 429 case this is what shows that nothing was asked.
        EXPECT_EQ(seam::alerts().size(), before + (c.offered ? 2 : 0));
        EXPECT_EQ(chose, c.offered);
        EXPECT_EQ(offlineRecord(*w->dbData, id).found, c.offered);
        // Holds in both cases: issuing offline does not count as sending.
        EXPECT_EQ(ksef::sendRecord(*w->dbData, id).state, ksef::SendState::ToSend);
        EXPECT_EQ(standinState()["invoices"].size(), 0u);
    }
}

// Writes five invoices and sets their modes and deadlines straight in the database, so that past,
// today's and distant deadlines can stand side by side. Four belong in the queue. It is then sent,
// which must leave the rejected one alone.
TEST_F(OfflineKsef, TheQueueIsInTheOrderOfDeadlinesWithTodaysAndPastOnesMarked) {
    const std::string today = kwClock::today();
    std::vector<int> ids;
    for (const char* q : {"1", "2", "3", "4", "5"}) {
        ids.push_back(writeInvoice(q));
    }
    // Each row: its mode, its deadline; one numbered already (out of the queue), one KSeF
    // rejected.
    Database& db = *w->dbData;
    // Deadlines run backwards against the order of writing, so a queue sorted by id would fail the
    // test.
    const struct {
        int id;
        OfflineMode mode;
        std::string termin;
    } marks[] = {{ids[0], OfflineMode::Offline24, "2999-01-04"},
                 {ids[1], OfflineMode::Awaria, today},
                 {ids[2], OfflineMode::Offline, "2026-01-05"},
                 {ids[3], OfflineMode::Offline24, "2026-01-02"},
                 {ids[4], OfflineMode::Offline24, "2026-01-01"}};
    for (const auto& m : marks) {
        ASSERT_EQ(offlineKeep(db, m.id, {true, m.mode, m.termin, "h", "l", ""}), SQLITE_OK);
    }
    // This invoice has the earliest deadline of all, 2026-01-01, and would head the queue if a
    // KSeF number did not take it out.
    ASSERT_EQ(ksefKeepFile(db, ids[4], "<Faktura/>"), SQLITE_OK);
    ASSERT_EQ(ksefSetNumber(db, ids[4], "7781402569-20260101-0A0B0C0D0E0F-3C"), SQLITE_OK);
    // The rejection is written by hand, with a hash of its own that the end of the test looks for
    // again.
    ASSERT_EQ(db.run("INSERT INTO ksef_wysylka (fakturaid, stan, sesja, referencja, skrot,"
                     " offline, kod, opis, numer, data_przyjecia, upo, plik, zmiana) VALUES"
                     " (?1, 'odrzucona', 's', 'r', 'aGFzaA==', 1, 450, 'Błąd schematu.', '', '',"
                     " '', '', '')",
                     {ids[3]}),
              SQLITE_OK);
    auto nameOf = [&](int id) {
        return db.firstCell("SELECT nazwa FROM faktura WHERE id = ?1", {id});
    };

    winKsef* k = openKsefWindow();
    ASSERT_NE(k, nullptr);
    const auto rows = kwt::ListTexts(k->queue);
    // Sorted by deadline: 2026-01-02, 2026-01-05, today, 2999-01-04. The first two are past and
    // marked so, today's has its own mark, and the last has none. A rejected invoice keeps its
    // place by deadline and shows KSeF's reason instead of "do wysłania".
    const std::vector<std::vector<std::string>> expected = {
        {nameOf(ids[3]), today, "offline24", "2026-01-02 – po terminie!",
         "odrzucona: Błąd schematu."},
        {nameOf(ids[2]), today, "offline", "2026-01-05 – po terminie!", "do wysłania"},
        {nameOf(ids[1]), today, "tryb awaryjny", today + " – dziś!", "do wysłania"},
        {nameOf(ids[0]), today, "offline24", "2999-01-04", "do wysłania"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(k->queueIds(), (std::vector<int>{ids[3], ids[2], ids[1], ids[0]}));
    // The technical correction only for the rejected one.
    struct Pick {
        int row;
        bool correction;
    };
    // The rejected row is picked between two others, so the button has to come on with the
    // selection and go off again.
    for (const Pick p : {Pick{1, false}, Pick{0, true}, Pick{3, false}}) {
        SCOPED_TRACE(p.row);
        ASSERT_TRUE(kwt::PickRow(k->queue, p.row));
        kwt::ProcessMessages();
        EXPECT_EQ(k->but_correction->IsEnabled(), p.correction);
    }
    EXPECT_EQ(kwt::UnnamedInputs(k), std::vector<std::string>{});
    shelltest::expectTidyLayout(k);
    EXPECT_TRUE(kwt::Grab(k, kwt::ShotPath("ksef_window_offline_queue.png")));
    // Sending the queue leaves the rejected one to its technical correction.
    click(k->but_queue);
    // No alert is waited for, only the end of the batch.
    ASSERT_TRUE(batchEnds(k, 0));
    // Invoices past their deadline are sent like the others: ids[2] was due on 2026-01-05.
    for (const int id : {ids[0], ids[1], ids[2]}) {
        EXPECT_EQ(ksef::sendRecord(db, id).state, ksef::SendState::Accepted) << id;
    }
    EXPECT_EQ(ksef::sendRecord(db, ids[3]).state, ksef::SendState::Rejected);
    // The unchanged hash shows that the batch did not write over the record of the rejected
    // sending.
    EXPECT_EQ(ksef::sendRecord(db, ids[3]).hash, "aGFzaA==");
    ASSERT_EQ(kwt::ListTexts(k->queue).size(), 1u);
    const nlohmann::json state = standinState();
    ASSERT_EQ(state["invoices"].size(), 3u);
    // The three invoices were issued in three different modes, and each goes with the same flag.
    for (const auto& sent : state["invoices"]) {
        EXPECT_EQ(sent["offlineMode"], true);
    }
}

// Follows one invoice through its rejection, an ordinary sending that must leave it as it is, a
// correction KSeF refuses and one it accepts. Each stage works on what the one before left in the
// database.
TEST_F(OfflineKsef, ARejectedOfflineInvoiceGoesAgainAsItsTechnicalCorrection) {
    const int id = writeInvoice("3");
    ASSERT_GT(id, 0);
    const std::string name = tab->curdata->nazwa;
    issueShownOffline();
    // Hash and link are taken before anything is sent, because the correction later replaces both
    // the kept file and the link.
    const std::string rejectedHash = ksef::sha256Base64(ksefRecord(*w->dbData, id).plik);
    const std::string firstLink = offlineRecord(*w->dbData, id).link;

    // KSeF rejects it for a technical reason.
    standin->control("script", R"({"faults": [{"when": "PROCESS invoice",
        "reason": "Plik niezgodny ze schematem."}]})");
    winKsef* k = openKsefWindow();
    ASSERT_NE(k, nullptr);
    const std::size_t alerts = seam::alerts().size();
    click(k->but_queue);
    // Passing the present count means that no new alert is needed: a rejection in a queue batch
    // shows in the record and the list.
    ASSERT_TRUE(batchEnds(k, alerts));
    ksef::SendRecord rec = ksef::sendRecord(*w->dbData, id);
    ASSERT_EQ(rec.state, ksef::SendState::Rejected);
    EXPECT_TRUE(rec.offline);
    EXPECT_EQ(rec.hash, rejectedHash);
    ASSERT_EQ(kwt::ListTexts(k->queue).size(), 1u);
    EXPECT_TRUE(contains(kwt::ListTexts(k->queue)[0][4], "odrzucona: "))
        << kwt::ListTexts(k->queue)[0][4];

    // Sent again as it is, it is not: the program asks for the technical correction.
    click(k->but_all);
    ASSERT_TRUE(batchEnds(k, alerts));
    rec = ksef::sendRecord(*w->dbData, id);
    EXPECT_EQ(rec.state, ksef::SendState::Rejected);
    EXPECT_EQ(rec.hash, rejectedHash);

    struct Case {
        const char* name;
        std::string number; // typed on the tab before the correction
        const char* payment;
        bool accepted;
        const char* says;
    };
    // The refused case has to come first, since an accepted correction empties the queue and
    // leaves no row to pick. With a number N, the first pass types NA and is refused, and the
    // second types N again with a changed payment and is accepted.
    const Case cases[] = {
        // A correction may mend the file only: another number is refused by KSeF.
        {"another number", name + "A", "przelew", false, "nie może zmieniać"},
        {"the same number, the payment mended", name, "przelewem", true, "przyjęta: numer KSeF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mended on the tab: not locked while rejected.
        ASSERT_TRUE(kwt::Type(tab->numer, c.number, kwt::Commit::FocusOut));
        ASSERT_TRUE(kwt::Type(tab->fields[tabFaktura::FORMA], c.payment, kwt::Commit::FocusOut));
        click(tab->but_save);
        // A save that was refused would leave the tab dirty, and the last alert then tells why.
        ASSERT_FALSE(tab->dirty) << seam::alerts().back().text;
        ASSERT_TRUE(kwt::PickRow(k->queue, 0));
        kwt::ProcessMessages();
        ASSERT_TRUE(k->but_correction->IsEnabled());
        seam::answer_alert("Wyślij korektę");
        seam::answer_alert("OK");
        // Counted just before the click, so alert number before is the question whether to send
        // the correction and before + 1 is its result.
        const std::size_t before = seam::alerts().size();
        click(k->but_correction);
        ASSERT_TRUE(batchEnds(k, before + 2));
        // The result in full, as KSeF gave it.
        const std::string result = seam::alerts()[before + 1].text;
        EXPECT_TRUE(contains(result, "Korekta techniczna faktury " + c.number)) << result;
        EXPECT_TRUE(contains(result, c.says)) << result;
        EXPECT_TRUE(
            contains(seam::alerts()[before].text, "KSeF odrzucił fakturę offline " + c.number))
            << seam::alerts()[before].text;
        // Read anew in each pass. After the loop rec holds the accepted sending, whose number is
        // compared with the kept one below.
        rec = ksef::sendRecord(*w->dbData, id);
        EXPECT_EQ(rec.state, c.accepted ? ksef::SendState::Accepted : ksef::SendState::Rejected)
            << rec.description;
        const std::string shown = k->status->Text();
        EXPECT_TRUE(contains(shown, "Korekta techniczna faktury " + c.number)) << shown;
        EXPECT_TRUE(contains(shown, c.says)) << shown;
        // The first rejected file stays the one corrected.
        EXPECT_EQ(offlineRecord(*w->dbData, id).korygowana, rejectedHash);
        EXPECT_TRUE(kwt::Grab(k, kwt::ShotPath(std::string("ksef_window_correction_") +
                                               (c.accepted ? "accepted" : "refused") + ".png")));
    }
    // KSeF holds the corrected file, linked to the rejected one, sent with offline mode.
    const nlohmann::json state = standinState();
    // Only the accepted correction is held: neither the rejected original nor the refused attempt
    // left an invoice behind.
    ASSERT_EQ(state["invoices"].size(), 1u);
    // The link leads to the file rejected first, even though a refused correction came in between.
    EXPECT_EQ(state["invoices"][0]["hashOfCorrectedInvoice"], rejectedHash);
    EXPECT_EQ(state["invoices"][0]["offlineMode"], true);
    EXPECT_EQ(state["invoices"][0]["invoiceNumber"], name);
    const KsefRecord kept = ksefRecord(*w->dbData, id);
    EXPECT_EQ(state["invoices"][0]["sha256"], hex(kept.plik));
    EXPECT_EQ(kept.numer, rec.ksefNumber);
    // The codes now name the corrected file: KOD II signed anew.
    const OfflineRecord now = offlineRecord(*w->dbData, id);
    EXPECT_EQ(now.skrot, sha256Base64url(kept.plik));
    EXPECT_NE(now.link, firstLink);
    EXPECT_EQ(invoice::gather(*w->dbData, id).ksef.certLink, now.link);
    EXPECT_EQ(kwt::ListTexts(k->queue).size(), 0u);
}

} // namespace
