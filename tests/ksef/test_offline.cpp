// Invoices issued without KSeF: the offline certificate and its alerts, the key kept out of
// the database, KOD II signed with RSA and EC keys and verified with the certificate's public
// key, and an offline invoice printed with both codes, queued, sent with offline mode to the
// stand-in, numbered and printed again.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "command.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "data/sha256.h"
#include "invoice/document.h"
#include "ksef/crypto.h"
#include "ksef/offline.h"
#include "ksef_fixture.h"
#include "offline_certs.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "print/invoicePrinter.h"
#include "print/kwitoPrint.h"
#include "print/printHTML.h"
#include "sha256_hex.h"

namespace {

namespace fs = std::filesystem;
namespace seam = kw::seam;
using kwitotest::DbTest;
using kwitotest::KsefTest;
using kwitotest::makeTestCert;
using kwitotest::TestCert;
using kwitotest::TestKey;

// Read once at start, so the validity bounds given to the test certificates and the moment they
// are checked against are offsets from one instant. With separate readings a run over midnight
// could compare different days.
const std::time_t kNow = std::time(nullptr);
constexpr std::time_t kDay = 24 * 3600;

using kwitotest::run;

// Opened as binary so that bytes are compared as stored. A file that does not exist reads as an
// empty string, which the search of the database's log relies on, since a log need not be there.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Base64URL without padding back to bytes.
std::string unbase64url(std::string text) {
    // Base64URL differs from plain Base64 in two characters, '-' for '+' and '_' for '/', and in
    // leaving out the padding, which the loop below puts back.
    for (char& c : text) {
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    // Base64 comes in groups of four characters. A 64-byte signature is 86 characters long without
    // padding, so two '=' are added to make 88.
    while (text.size() % 4 != 0) {
        text += '=';
    }
    return ksef::unbase64(text);
}

// The codes on the first page of a PDF, as zbarimg reads them.
std::set<std::string> codesOnPage(const std::string& pdf, const std::string& png) {
    // With -singlefile the page number is left out of the name, so the picture is exactly the
    // given path with ".png" added. The next command reads it under that name, and the offline
    // invoice test copies it from there.
    run("pdftoppm -r 200 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'");
    std::istringstream lines(run("zbarimg --raw -q '" + png + ".png' 2>/dev/null"));
    // A set, so a code read twice counts once and the order on the page plays no part. Callers
    // compare whole sets or look for a given text.
    std::set<std::string> out;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            out.insert(line);
        }
    }
    return out;
}

// Each case carries one reason for refusal, on top of a certificate that is otherwise of a kind
// accepted in the next test: RSA of 2048 bits or EC on P-256, made for nonRepudiation and valid
// now. That way the message found can be tied to that one reason.
TEST(OfflineCertificate, WhatCannotSignKodIIIsRefusedWithItsReason) {
    const TestCert good =
        makeTestCert(TestKey::EcP256, "nonRepudiation", kNow - kDay, kNow + 300 * kDay);
    // Made with the same parameters as the good one and used only for its key, so that the
    // mismatch of key and certificate is all that is wrong in that case.
    const TestCert other =
        makeTestCert(TestKey::EcP256, "nonRepudiation", kNow - kDay, kNow + 300 * kDay);
    const TestCert auth =
        makeTestCert(TestKey::EcP256, "digitalSignature", kNow - kDay, kNow + 300 * kDay);
    const TestCert untyped = makeTestCert(TestKey::Rsa2048, "", kNow - kDay, kNow + 300 * kDay);
    // Ended two days ago, and the alert must name that very day, so the case computes the expected
    // date from the same offset.
    const TestCert expired =
        makeTestCert(TestKey::Rsa2048, "nonRepudiation", kNow - 400 * kDay, kNow - 2 * kDay);
    const TestCert future =
        makeTestCert(TestKey::EcP256, "nonRepudiation", kNow + 5 * kDay, kNow + 300 * kDay);
    const TestCert weak =
        makeTestCert(TestKey::Rsa1024, "nonRepudiation", kNow - kDay, kNow + 300 * kDay);
    const TestCert p384 =
        makeTestCert(TestKey::EcP384, "nonRepudiation", kNow - kDay, kNow + 300 * kDay);
    const struct {
        const char* name;
        std::string cert, key, password;
        std::string alert;
    } cases[] = {
        {"Authentication", auth.certPem, auth.keyPem, "", "typu Authentication"},
        {"no KSeF type", untyped.certPem, untyped.keyPem, "", "nie jest certyfikatem KSeF typu"},
        {"expired", expired.certPem, expired.keyPem, "",
         "Certyfikat wygasł " + ksef::utcDay(kNow - 2 * kDay)},
        {"not yet valid", future.certPem, future.keyPem, "", "ważny dopiero od"},
        {"another certificate's key", good.certPem, other.keyPem, "",
         "Klucz prywatny nie pasuje do certyfikatu."},
        {"a short RSA key", weak.certPem, weak.keyPem, "", "co najmniej 2048 bitów"},
        {"an EC key of another curve", p384.certPem, p384.keyPem, "", "P-256"},
        {"no key", good.certPem, "", "", "Nie można odczytać klucza prywatnego"},
        {"wrong password of the key", good.certPem, kwitotest::encryptedKeyPem(good, "tajne"),
         "inne", "złe hasło"},
        {"wrong password of PKCS#12", kwitotest::pkcs12Of(good, "tajne"), "", "inne", "złe hasło"},
        {"not a certificate", "zwykły tekst", "", "", "Plik nie zawiera certyfikatu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ksef::OfflineCertificate r =
            ksef::readOfflineCertificate(c.cert, c.key, c.password, kNow);
        // Three things hold for every refusal: it is not ok, its message contains the expected
        // fragment, and no key comes back with it, even where the key itself could be read.
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.alert), std::string::npos) << r.error;
        EXPECT_EQ(r.keyPem, "");
    }
}

TEST(OfflineCertificate, PemWithTheKeyBesideEncryptedOrInOneFileAndPkcs12AreRead) {
    const TestCert rsa =
        makeTestCert(TestKey::Rsa2048, "nonRepudiation", kNow - kDay, kNow + 300 * kDay);
    const TestCert ec =
        makeTestCert(TestKey::EcP256, "nonRepudiation", kNow - kDay, kNow + 300 * kDay);
    // The certificate is held by reference, so rsa and ec must outlive the table. certBytes is
    // what a user would pick as the file: PEM alone, PEM with the key appended, or PKCS#12. An
    // empty key means it has to be found inside those bytes.
    const struct {
        const char* name;
        const TestCert& cert;
        std::string certBytes, key, password;
        bool ec;
    } cases[] = {
        {"PEM and a key file", rsa, rsa.certPem, rsa.keyPem, "", false},
        {"one PEM file", ec, ec.certPem + ec.keyPem, "", "", true},
        {"an encrypted key", ec, ec.certPem, kwitotest::encryptedKeyPem(ec, "zażółć"), "zażółć",
         true},
        {"PKCS#12", rsa, kwitotest::pkcs12Of(rsa, "hasło 1"), "", "hasło 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ksef::OfflineCertificate r =
            ksef::readOfflineCertificate(c.certBytes, c.key, c.password, kNow);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.serial, c.cert.serialHex);
        // Sixteen hexadecimal digits, that is a serial of eight bytes.
        EXPECT_EQ(r.serial.size(), 16u);
        EXPECT_NE(r.subject.find("CN=Jan Kowalski"), std::string::npos) << r.subject;
        EXPECT_NE(r.subject.find("TINPL-7781402569"), std::string::npos) << r.subject;
        // Compared as days, since only the day matters to the reader and the text form hides
        // differences of representation.
        EXPECT_EQ(ksef::utcDay(r.validTo), ksef::utcDay(kNow + 300 * kDay));
        EXPECT_EQ(r.ec, c.ec);
        // The key read signs what the certificate's public key verifies.
        std::string error;
        // The hash is just "h" here: the signature covers the text of the link whatever it says,
        // and this test only asks whether the key read belongs to the certificate.
        const std::string link = ksef::certificateLink(
            "qr-test.ksef.mf.gov.pl", {"Nip", "1"}, "7781402569", r.serial, "h", r.keyPem, &error);
        ASSERT_EQ(error, "");
        const std::size_t cut = link.rfind('/');
        EXPECT_TRUE(kwitotest::verifyLinkSignature(c.cert.certPem, link.substr(8, cut - 8),
                                                   unbase64url(link.substr(cut + 1))));
    }
}

using OfflineKey = DbTest;

// The certificate goes to the settings in the database and the key to a file of the store. The
// test follows both through keeping, reading back, expiry and forgetting.
TEST_F(OfflineKey, TheKeyIsKeptInAPrivateFileNeverInTheDatabase) {
    const TestCert ec =
        makeTestCert(TestKey::EcP256, "nonRepudiation", kNow - kDay, kNow + 300 * kDay);
    const ksef::OfflineCertificate cert =
        ksef::readOfflineCertificate(ec.certPem, ec.keyPem, "", kNow);
    ASSERT_TRUE(cert.ok()) << cert.error;
    ksef::OfflineKeyStore store(dir.path(), false);
    std::string error;
    // The tax number is given with dashes here and without them everywhere below. Both forms must
    // lead to the same file, or the stat that follows would find nothing.
    ASSERT_TRUE(ksef::keepOfflineCertificate(*db, store, "778-140-25-69", cert, &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(store.filePath("7781402569").c_str(), &st), 0);
    // The mask leaves only the permission bits of the mode, without the file type. 0600 means the
    // owner may read and write and nobody else may do anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Moves all committed pages from the write-ahead log into the main file and cuts the log to
    // zero length, so that the search below looks at everything the database has written.
    db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // One line of the key's Base64 body is nowhere in the file or its log.
    const std::string keyLine = cert.keyPem.substr(cert.keyPem.find('\n') + 1, 40);
    // The 40 characters searched for start after the first line break, past the PEM header, which
    // is the same for every key of its kind and would prove nothing.
    EXPECT_EQ(readAll(dbPath).find(keyLine), std::string::npos);
    EXPECT_EQ(readAll(dbPath + "-wal").find(keyLine), std::string::npos);
    EXPECT_EQ(ksefSetting(*db, "certyfikat_offline"), cert.certificatePem);

    const ksef::OfflineCertificate kept =
        ksef::keptOfflineCertificate(*db, store, "7781402569", kNow);
    ASSERT_TRUE(kept.ok()) << kept.error;
    EXPECT_EQ(kept.serial, cert.serial);
    // Checked again when used: a year on it has expired.
    EXPECT_NE(ksef::keptOfflineCertificate(*db, store, "7781402569", kNow + 400 * kDay)
                  .error.find("wygasł"),
              std::string::npos);
    // Once the key is forgotten the lookup must answer with an error saying no certificate was
    // loaded, and not with a certificate that has no key.
    ASSERT_TRUE(store.forget("7781402569", &error));
    EXPECT_NE(ksef::keptOfflineCertificate(*db, store, "7781402569", kNow)
                  .error.find("Nie wczytano certyfikatu"),
              std::string::npos);
}

TEST(KodII, TheLinkIsSignedWithoutItsSchemeAndVerifiesWithTheCertificatesKey) {
    // An RSA signature is as long as the modulus: 2048 bits are 256 bytes. The 64 bytes for P-256
    // are the two 32-byte numbers of the signature side by side; the DER form would be longer and
    // vary in length.
    const struct {
        TestKey key;
        std::size_t signatureBytes;
    } cases[] = {{TestKey::Rsa2048, 256}, {TestKey::EcP256, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signatureBytes);
        const TestCert tc = makeTestCert(c.key, "nonRepudiation", kNow - kDay, kNow + 30 * kDay);
        std::string error;
        // The tax number is passed with dashes and must stand in the link without them, as the
        // expected head shows. The identifier of the context, the serial and the hash appear as
        // given.
        const std::string link = ksef::certificateLink(
            "qr-test.ksef.mf.gov.pl", {"Nip", "1111111111"}, "111-111-11-11", "01F20A5D352AE590",
            "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE", tc.keyPem, &error);
        ASSERT_EQ(error, "");
        const std::string head = "https://qr-test.ksef.mf.gov.pl/certificate/Nip/1111111111/"
                                 "1111111111/01F20A5D352AE590/"
                                 "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE/";
        ASSERT_EQ(link.substr(0, head.size()), head);
        const std::string sigText = link.substr(head.size());
        // The allowed characters leave out '=', '+' and '/', so padding or plain Base64 would fail
        // here. A '/' would also add a part to the path of the link.
        EXPECT_EQ(sigText.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789-_"),
                  std::string::npos);
        const std::string sig = unbase64url(sigText);
        EXPECT_EQ(sig.size(), c.signatureBytes);
        const std::string signedText = head.substr(8, head.size() - 9);
        EXPECT_TRUE(kwitotest::verifyLinkSignature(tc.certPem, signedText, sig));
        // With the scheme or the trailing slash it is another text.
        EXPECT_FALSE(
            kwitotest::verifyLinkSignature(tc.certPem, head.substr(0, head.size() - 1), sig));
        EXPECT_FALSE(kwitotest::verifyLinkSignature(tc.certPem, signedText + "/", sig));
    }
}

using KsefOffline = KsefTest;

// The steps depend on each other: issuing makes the file, its hash goes into both codes, and the
// printing, the sending and the reprint must all keep to that same file. Were it built anew at any
// step, the codes already on paper would no longer match it.
TEST_F(KsefOffline, AnOfflineInvoiceIsPrintedWithBothCodesQueuedSentAndReprintedWithItsNumber) {
    const TestCert tc =
        makeTestCert(TestKey::Rsa2048, "nonRepudiation", kNow - kDay, kNow + 300 * kDay);
    const ksef::OfflineCertificate cert =
        ksef::readOfflineCertificate(tc.certPem, tc.keyPem, "", kNow);
    ASSERT_TRUE(cert.ok()) << cert.error;
    const std::string today = dayFromToday(0);
    const int id = storeInvoice("FV 7/2027", today);
    std::string error;
    ASSERT_TRUE(ksef::issueOffline(*db, id, OfflineMode::Offline24, cert, &error)) << error;
    const std::string file = ksefRecord(*db, id).plik;
    ASSERT_FALSE(file.empty());
    // Taken from the stored bytes, so the expected codes are computed apart from the printing code
    // that is being checked.
    const std::string hash = sha256Base64url(file);

    // Both codes: KOD I of the file kept, KOD II signed for it.
    const std::string kod1 = "https://qr-test.ksef.mf.gov.pl/invoice/7781402569/" +
                             today.substr(8, 2) + "-" + today.substr(5, 2) + "-" +
                             today.substr(0, 4) + "/" + hash;
    const std::string kod2head = "https://qr-test.ksef.mf.gov.pl/certificate/Nip/7781402569/"
                                 "7781402569/" +
                                 cert.serial + "/" + hash;
    const std::string pdf = dir.file("offline.pdf");
    db->run("UPDATE konfiguracja SET p_mode = 0");
    seam::set_print_output(pdf);
    // The page setup dialog is answered ahead of the printing that opens it. The reprint further
    // down sets an answer again, while the output path stays as set here.
    seam::answer_page_setup(true);
    invoicePrinter(db.get()).printCurrent(id, "FV");
    ASSERT_TRUE(fs::exists(pdf));
    std::set<std::string> codes = codesOnPage(pdf, dir.file("offline"));
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes.count(kod1), 1u);
    std::string kod2;
    // The test knows KOD II only up to its signature, so it takes the code that is not KOD I. The
    // check for exactly two codes above makes that choice unambiguous.
    for (const std::string& c : codes) {
        if (c != kod1) {
            kod2 = c;
        }
    }
    ASSERT_EQ(kod2.substr(0, kod2head.size() + 1), kod2head + "/");
    EXPECT_TRUE(kwitotest::verifyLinkSignature(tc.certPem, kod2head.substr(8),
                                               unbase64url(kod2.substr(kod2head.size() + 1))));
    const std::string text = run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    EXPECT_NE(text.find("OFFLINE"), std::string::npos) << text;
    EXPECT_NE(text.find("CERTYFIKAT"), std::string::npos) << text;
    fs::copy_file(dir.file("offline.png"), kwt::ShotPath("ksef_offline_printed.png"),
                  fs::copy_options::overwrite_existing);
    // The HTML output carries both.
    const std::string html =
        printHTML(invoice::gather(*db, id), db.get(), 0).fill("[@KSEFCERTQR@][@KSEFQR@]");
    // The square brackets belong to the template text, not to the placeholders, and survive the
    // filling. Finding "][" right after the first block shows that it is closed before the second
    // begins, each with its own caption.
    EXPECT_NE(html.find("alt=\"" + kod2 + "\"><br>CERTYFIKAT</div>][<div"), std::string::npos)
        << html;
    EXPECT_NE(html.find("alt=\"" + kod1 + "\"><br>OFFLINE</div>]"), std::string::npos);

    // Queued with the next working day, the warning on that day.
    const std::vector<OfflineQueued> queue = offlineQueue(*db);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].fakturaid, id);
    // The deadline is counted in working days, so an invoice issued on a Friday is not due on the
    // Saturday. It always falls after today, which is why the two warnings below can differ.
    EXPECT_EQ(queue[0].termin, workingDaysAfter(today, 1));
    EXPECT_EQ(offlineDueWarning(*db, today), "");
    EXPECT_EQ(offlineDueWarning(*db, queue[0].termin),
              "Faktury offline do wysłania do KSeF: FV 7/2027 (termin " + queue[0].termin + ")");

    // Sent on its issue day, still with offline mode, the very file the codes name.
    auto cl = client();
    // The queue is sent before its deadline is reached: waiting for the last day is not required,
    // and sending early does not turn off offline mode.
    const ksef::BatchResult r = ksef::sendOfflineQueue(*db, *cl);
    EXPECT_FALSE(r.failure) << r.failure.message;
    EXPECT_EQ(r.accepted, 1);
    const ksef::SendRecord rec = ksef::sendRecord(*db, id);
    ASSERT_EQ(rec.state, ksef::SendState::Accepted) << rec.description;
    EXPECT_TRUE(rec.offline);
    const auto held = acceptedByKsef("FV 7/2027");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0]["offlineMode"].get<bool>()) << held[0].dump();
    EXPECT_EQ(held[0]["sha256"].get<std::string>(), kwitotest::sha256Hex(file));
    EXPECT_EQ(ksefRecord(*db, id).plik, file);
    EXPECT_TRUE(offlineQueue(*db).empty());
    // A date far ahead, past any deadline, still gives no warning, so it is the acceptance that
    // clears it and not the calendar.
    EXPECT_EQ(offlineDueWarning(*db, "2099-01-01"), "");

    // Reprinted: the number under KOD I, KOD II kept.
    fs::remove(pdf);
    seam::answer_page_setup(true);
    invoicePrinter(db.get()).printCurrent(id, "FV");
    ASSERT_TRUE(fs::exists(pdf));
    codes = codesOnPage(pdf, dir.file("numbered"));
    // Equality of the sets also covers the signature: the reprinted KOD II must match the first
    // one to the last character.
    EXPECT_EQ(codes, (std::set<std::string>{kod1, kod2}));
    const std::string again = run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    EXPECT_NE(again.find(rec.ksefNumber), std::string::npos) << again;
    EXPECT_EQ(again.find("OFFLINE"), std::string::npos) << again;
    EXPECT_NE(again.find("CERTYFIKAT"), std::string::npos);
    fs::copy_file(dir.file("numbered.png"), kwt::ShotPath("ksef_offline_numbered.png"),
                  fs::copy_options::overwrite_existing);
}

} // namespace

namespace {
// The same file with its moment of making moved: other bytes, the same invoice.
std::string remade(const std::string& xml, char second) {
    // The last colon before the closing tag stands in front of the seconds. Without the tag, or
    // without a colon before it, the text is returned unchanged.
    const std::size_t end = xml.find("</DataWytworzeniaFa>");
    const std::size_t colon = end == std::string::npos ? end : xml.rfind(':', end);
    std::string out = xml;
    // Only the two digits after the colon are replaced, so the length stays the same. With '1',
    // seconds of 30 become 01, and seconds that were already 01 become 11. Different arguments
    // give different last digits, so files remade with '1' to '4' from one source never coincide.
    if (colon != std::string::npos && colon + 2 < end) {
        // Never the seconds it had.
        out[colon + 1] = xml[colon + 1] == '0' && xml[colon + 2] == second ? '1' : '0';
        out[colon + 2] = second;
    }
    return out;
}
std::string renumbered(const std::string& xml, const std::string& from, const std::string& to) {
    std::string out = xml;
    // The search includes the tags, so the number is changed only where it is the whole content of
    // the element, not where it merely occurs in other text. If it is not found the copy is
    // returned as it was.
    const std::string tag = "<P_2>" + from + "</P_2>";
    const std::size_t at = out.find(tag);
    if (at != std::string::npos) {
        out.replace(at, tag.size(), "<P_2>" + to + "</P_2>");
    }
    return out;
}
} // namespace

TEST_F(KsefOffline, TheStandInTakesATechnicalCorrectionOnlyAsTheDocumentsDescribeIt) {
    const std::string today = dayFromToday(0);
    const int rejected = storeInvoice("FV 21/2027", today);
    const int accepted = storeInvoice("FV 23/2027", today);
    const std::string fileR = fileOf(rejected);
    const std::string fileA = fileOf(accepted);
    ASSERT_FALSE(fileR.empty());
    ASSERT_FALSE(fileA.empty());
    auto cl = client();
    ASSERT_FALSE(cl->openSession());
    const std::string session = cl->sessionReference();
    // Returns the status of the invoice, or 0 when the request itself was refused and no invoice
    // exists to wait for. The failure is overwritten on every call, so a refusal from one case
    // does not linger into the next.
    auto sendAndWait = [&](const std::string& xml, bool offline, const std::string& corrected,
                           ksef::Failure* refused) {
        std::string ref;
        *refused = cl->sendInvoice(xml, offline, &ref, corrected);
        if (*refused) {
            return 0;
        }
        ksef::InvoiceStatus st;
        EXPECT_FALSE(cl->waitForInvoice(session, ref, &st));
        return st.code;
    };
    // One offline invoice rejected for a technical reason, one accepted.
    script({{{"when", "PROCESS invoice"}, {"reason", "Plik niezgodny ze schematem."}}});
    ksef::Failure f;
    // The scripted rejection is taken by the first invoice processed, so the file meant to be
    // rejected has to go first; the second one is then processed as usual.
    ASSERT_EQ(sendAndWait(fileR, true, "", &f), 450) << f.message;
    ASSERT_EQ(sendAndWait(fileA, true, "", &f), 200) << f.message;
    // Plain Base64, the form in which a correction names the file it replaces, unlike the
    // Base64URL used in the printed links.
    const std::string hashR = ksef::sha256Base64(fileR);
    const std::string hashA = ksef::sha256Base64(fileA);

    struct Case {
        const char* name;
        std::string xml;
        bool offline;
        std::string corrected;
        int refusedCode; // KSeF's code refusing the request, 0 when it is taken
        int status;      // then the invoice's status
    };
    // The order matters, as all cases run in one session. The renumbered file is taken as a
    // request but ends with 450, which must not use up the correction: the mended file after it
    // still gets 200. Only then is a further correction of the same file refused with 21166.
    const Case cases[] = {
        {"without offline mode", remade(fileR, '1'), false, hashR, 21405, 0},
        {"of a file KSeF never rejected", remade(fileR, '1'), true, ksef::sha256Base64("nothing"),
         21405, 0},
        {"the rejected file itself", fileR, true, hashR, 21405, 0},
        {"of an invoice KSeF accepted", remade(fileA, '1'), true, hashA, 21167, 0},
        {"with another number", renumbered(remade(fileR, '2'), "FV 21/2027", "FV 22/2027"), true,
         hashR, 0, 450},
        {"the mended file", remade(fileR, '3'), true, hashR, 0, 200},
        {"corrected a second time", remade(fileR, '4'), true, hashR, 21166, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the cases themselves: a remade file equal to the rejected one would test the
        // wrong thing. The case that resends the file on purpose is compared with an empty text
        // instead. The name is turned into a std::string because comparing two char pointers would
        // compare addresses.
        ASSERT_NE(c.xml, c.name == std::string("the rejected file itself") ? "" : fileR);
        const int status = sendAndWait(c.xml, c.offline, c.corrected, &f);
        EXPECT_EQ(f.code, c.refusedCode) << f.message;
        EXPECT_EQ(status, c.status) << f.message;
    }
    // The one taken is linked to the rejected file.
    const std::vector<nlohmann::json> held = acceptedByKsef("FV 21/2027");
    // Exactly one, although several corrections of this invoice were tried: the refused ones and
    // the renumbered one leave nothing accepted under this number.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]["hashOfCorrectedInvoice"], hashR);
    EXPECT_EQ(held[0]["offlineMode"], true);
}
