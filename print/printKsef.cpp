/*
 * Produces the KSeF file of an invoice and keeps the saved bytes in the database. Go() first tries
 * to give back a file that already exists: the one sent, or a kept one that the current data would
 * reproduce exactly. Otherwise it generates a new one, asking on the way for a missing payment
 * date or exemption basis and for consent to old rates, an earlier issue date and shortened texts.
 * The new file is kept only after it has been saved to disk, and what the user typed is stored
 * before that, so it remains even if a later question is declined.
 */
#include "print/printKsef.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "data/clock.h"
#include "data/database.h"
#include "data/dates.h"
#include "data/invoicefacts.h"
#include "data/ksef.h"
#include "dialogs/dialText.h"
#include "messages/messages.h"
#include "platform/kit.h"
#include "tabbase/notstored.h"

#ifndef KWITO_VERSION
// Lets a build without a version compile; the system info then has no version after the program's
// name.
#define KWITO_VERSION ""
#endif

namespace {

using namespace msg::common;

void alertText(const std::string& text) {
    (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                   kw::B_WARNING_ALERT))
        ->Go();
}

bool askYes(const std::string& text) {
    // Go() gives the index of the pressed button, and "Tak" is the first, hence 0.
    return (new kw::Alert("Kwitomat", text.c_str(), "Tak", "Nie", nullptr, kw::B_WIDTH_AS_USUAL,
                          kw::B_WARNING_ALERT))
               ->Go() == 0;
}

// The creation time written in a kept file, so that the same content gives the same bytes.
std::optional<std::time_t> generatedAtOf(const std::string& file) {
    const std::string open = "<DataWytworzeniaFa>";
    const std::size_t at = file.find(open);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::tm tm{};
    // The "<" at the end of the pattern requires the element to close right after the Z, so a time
    // with fractions or an offset is not accepted and counts as no time at all.
    const char* end = strptime(file.c_str() + at + open.size(), "%Y-%m-%dT%H:%M:%SZ<", &tm);
    if (end == nullptr) {
        return std::nullopt;
    }
    // The Z means UTC, so timegm is needed: mktime would read the fields as local time, and the
    // regenerated file would carry a different hour and never match the kept one.
    return timegm(&tm);
}

// The exempt rates of the lines whose basis is not known.
std::vector<int> ratesWithoutBasis(const invoice::Document& doc) {
    std::vector<int> out;
    for (const pozfakdata& d : doc.lines) {
        const auto rate = doc.rates.find(d.vatid);
        // A basis of only spaces or tabs counts as missing, and each rate is listed once: lines
        // with exempt rates 4, 4 and 7, none with a basis, give 4 and 7.
        if (rate != doc.rates.end() && rate->second.kind == "zw" &&
            rate->second.basis.find_first_not_of(" \t") == std::string::npos &&
            std::find(out.begin(), out.end(), d.vatid) == out.end()) {
            out.push_back(d.vatid);
        }
    }
    return out;
}

} // namespace

std::optional<std::string> askExemptBasis() {
    return dialText::Ask("Podstawa prawna zwolnienia z VAT", "Podstawa prawna zwolnienia z VAT", "",
                         "Na przykład: art. 43 ust. 1 ustawy o VAT");
}

printKsef::printKsef(invoice::Document document, Database* db)
    : kwitoPrint(std::move(document), db, 0, 0) {}

KsefExtras printKsef::extras() const {
    KsefExtras e;
    e.generatedAt = kwClock::now();
    e.systemInfo = std::string("Kwitomat ") + KWITO_VERSION;
    e.today = kwClock::today();
    return e;
}

OutputResult printKsef::Go() {
    if (invoiceId <= 0 || dbData == nullptr) {
        return OutputResult::Cancelled;
    }
    const std::string name = "faktura-" + makeName() + ".xml";
    // Both are required: with a number but no kept file there is nothing to hand back, and the
    // file is generated as for an unsent invoice.
    if (!doc.ksef.numer.empty() && !doc.ksef.plik.empty()) {
        // Sent already: the file KSeF holds, byte for byte, not a new one.
        return saveToFile(name, doc.ksef.plik);
    }
    // A working copy, so that a payment date typed below reaches the generated file while doc
    // stays as it was loaded.
    invoice::Document d = doc;
    KsefExtras e = extras();
    if (!d.ksef.plik.empty()) {
        // The same content made at the kept file's time is the kept file: written again as it
        // is, so any copy uploaded is the file whose hash the printed code carries.
        if (const std::optional<std::time_t> kept = generatedAtOf(d.ksef.plik)) {
            // Only the creation time is taken from the kept file; everything else is current, so a
            // changed invoice or program version gives different bytes and a new file. A match
            // returns before any of the questions below.
            KsefExtras same = e;
            same.generatedAt = *kept;
            if (ksefXml(d, same).xml == d.ksef.plik) {
                return saveToFile(name, d.ksef.plik);
            }
        }
    }
    if (ksefPartWithoutDate(d)) {
        const std::optional<std::string> typed =
            dialText::Ask("Data zapłaty", "Zapłacono dnia", kwClock::today(),
                          "Zapłacono część należności bez daty zapłaty, a KSeF jej wymaga.");
        if (!typed) {
            return OutputResult::Cancelled;
        }
        const std::optional<CivilDate> date = parsedate(*typed);
        if (!date) {
            alertText("„" + *typed + "” nie jest datą.\nPlik KSeF (XML) nie został zapisany.");
            return OutputResult::Failed;
        }
        // Stored in the program's own date form, not as typed. The update has to succeed before
        // the export goes on, so the file never shows a payment date the database lacks.
        d.header.zapl_dnia = formatDate(*date);
        if (const int rc = dbData->run("UPDATE faktura SET zapl_dnia = ?1 WHERE id = ?2",
                                       {d.header.zapl_dnia, invoiceId}, &dbErrMsg);
            rc != SQLITE_OK) {
            alertNotStored(rc, dbErrMsg);
            return OutputResult::Failed;
        }
        // The payment date has just changed in the database, so the open windows are told of it.
        for (kw::int32 i = 0; i < kw::count_windows(); ++i) {
            if (kw::Window* w = kw::window_at(i)) {
                w->PostMessage(kPaidElsewhere);
            }
        }
    }
    KsefResult r = ksefXml(d, e);
    if (r.refusal == KsefRefusal::ExemptBasis) {
        const std::optional<std::string> typed = askExemptBasis();
        if (!typed) {
            return OutputResult::Cancelled;
        }
        e.exemptBasis = *typed;
        // Second and last attempt, now with the typed basis. It is stored only if the file is
        // accepted with it; another refusal falls through to the message below.
        r = ksefXml(d, e);
        if (r.refusal == KsefRefusal::None) {
            // Kept with each exempt rate that had none, as if typed in "Stawki VAT".
            for (const int vatid : ratesWithoutBasis(d)) {
                if (const int rc = setRateKind(*dbData, vatid, "zw", *typed, &dbErrMsg);
                    rc != SQLITE_OK) {
                    alertNotStored(rc, dbErrMsg);
                    // One failed write ends the loop, so the user sees a single alert, and the
                    // export continues with the basis already in the file.
                    break;
                }
            }
        }
    }
    if (r.refusal != KsefRefusal::None) {
        alertText(ksefRefusalText(r, d));
        return OutputResult::Failed;
    }
    // The rates of before 2011 on a later invoice: the user confirms them.
    if (d.header.data_wystawienia >= "2011-01-01") {
        int n = 0;
        for (const pozfakdata& line : d.lines) {
            ++n;
            if (!ksefOldRate(ksefRateOf(d, line.vatid))) {
                continue;
            }
            if (!askYes("Stawka VAT „" + line.vatnazwa + "” w pozycji " + std::to_string(n) +
                        " obowiązywała do końca 2010 roku.\n"
                        "Dzisiejsze stawki dodaje się w „Opcje” → „Stawki VAT”.\n"
                        "Kontynuować?")) {
                return OutputResult::Cancelled;
            }
            break;
        }
    }
    // KSeF takes an invoice dated before today as one issued offline.
    if (d.header.data_wystawienia < e.today &&
        !askYes("Data wystawienia faktury (" + d.header.data_wystawienia +
                ") jest wcześniejsza niż dzisiejsza.\n"
                "KSeF uzna ją za fakturę wystawioną w trybie offline, którą trzeba\n"
                "wysłać do KSeF najpóźniej następnego dnia roboczego.\nKontynuować?")) {
        return OutputResult::Cancelled;
    }
    // The texts in r.xml are already shortened at this point; declining means nothing is written.
    if (!r.cut.empty()) {
        std::string fields;
        for (const std::string& f : r.cut) {
            fields += "\n" + f;
        }
        if (!askYes(std::string(r.cut.size() == 1 ? "Tekst pola" : "Teksty pól") + fields + "\n" +
                    (r.cut.size() == 1 ? "jest dłuższy" : "są dłuższe") +
                    ", niż przyjmuje KSeF, i w pliku zostanie skrócony do dozwolonej długości."
                    "\nKontynuować?")) {
            return OutputResult::Cancelled;
        }
    }
    const OutputResult written = saveToFile(name, r.xml);
    if (written != OutputResult::Done) {
        return written;
    }
    // Keeps exactly the bytes just saved, which the next export compares with its own result. A
    // cancelled or failed save returns above and leaves the previously kept file in place.
    if (const int rc = ksefKeepFile(*dbData, invoiceId, r.xml, &dbErrMsg); rc != SQLITE_OK) {
        // The file is on disk; without its hash no verification code can be printed.
        alertNotStored(rc, dbErrMsg);
    }
    return OutputResult::Done;
}
