#include "print/printKsef.h"

#include <optional>
#include <string>
#include <utility>

#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "dialogs/dialText.h"
#include "platform/kit.h"
#include "tabbase/notstored.h"

#ifndef KWITO_VERSION
#define KWITO_VERSION ""
#endif

namespace {

constexpr const char* kBasisKey = "podstawa_zwolnienia";

void alertText(const std::string& text) {
    (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                   kw::B_WARNING_ALERT))
        ->Go();
}

} // namespace

printKsef::printKsef(invoice::Document document, Database* db)
    : kwitoPrint(std::move(document), db, 0, 0) {}

KsefExtras printKsef::extras() const {
    KsefExtras e;
    e.generatedAt = kwClock::now();
    e.systemInfo = std::string("Kwitomat ") + KWITO_VERSION;
    e.exemptBasis = doc.settings.exemptBasis;
    return e;
}

OutputResult printKsef::Go() {
    if (invoiceId <= 0 || dbData == nullptr) {
        return OutputResult::Cancelled;
    }
    const std::string name = "faktura-" + makeName() + ".xml";
    if (!doc.ksef.numer.empty() && !doc.ksef.plik.empty()) {
        // Sent already: the file KSeF holds, byte for byte, not a new one.
        return saveToFile(name, doc.ksef.plik);
    }
    KsefExtras e = extras();
    KsefResult r = ksefXml(doc, e);
    if (r.refusal == KsefRefusal::ExemptBasis) {
        const std::optional<std::string> typed =
            dialText::Ask("Podstawa prawna zwolnienia z VAT", "Podstawa prawna zwolnienia z VAT",
                          "", "Na przykład: art. 43 ust. 1 ustawy o VAT");
        if (!typed) {
            return OutputResult::Cancelled;
        }
        e.exemptBasis = *typed;
        r = ksefXml(doc, e);
        if (r.refusal == KsefRefusal::None) {
            if (const int rc = ksefSetSetting(*dbData, kBasisKey, *typed, &dbErrMsg);
                rc != SQLITE_OK) {
                alertNotStored(rc, dbErrMsg);
            }
        }
    }
    if (r.refusal != KsefRefusal::None) {
        alertText(ksefRefusalText(r, doc));
        return OutputResult::Failed;
    }
    // The rates of before 2011 on a later invoice: the user confirms them.
    if (doc.header.data_wystawienia >= "2011-01-01") {
        int n = 0;
        for (const pozfakdata& d : doc.lines) {
            ++n;
            if (!ksefOldRate(ksefRateOf(doc, d.vatid))) {
                continue;
            }
            const std::string text = "Stawka VAT „" + d.vatnazwa + "” w pozycji " +
                                     std::to_string(n) +
                                     " obowiązywała do końca 2010 roku.\n"
                                     "Dzisiejsze stawki dodaje się w „Opcje” → „Stawki VAT”.\n"
                                     "Kontynuować?";
            const int answer = (new kw::Alert("Kwitomat", text.c_str(), "Tak", "Nie", nullptr,
                                              kw::B_WIDTH_AS_USUAL, kw::B_WARNING_ALERT))
                                   ->Go();
            if (answer != 0) {
                return OutputResult::Cancelled;
            }
            break;
        }
    }
    const OutputResult written = saveToFile(name, r.xml);
    if (written != OutputResult::Done) {
        return written;
    }
    if (const int rc = ksefKeepFile(*dbData, invoiceId, r.xml, &dbErrMsg); rc != SQLITE_OK) {
        // The file is on disk; without its hash no verification code can be printed.
        alertNotStored(rc, dbErrMsg);
    }
    return OutputResult::Done;
}
