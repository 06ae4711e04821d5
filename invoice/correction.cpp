#include "invoice/correction.h"

#include "data/database.h"

namespace invoice {

const char* const kCorrectionNotStoredText =
    "Korygować można tylko zapisaną fakturę.\nNajpierw zapisz fakturę.";
const char* const kCorrectionNothingText = "Korekta niczego nie zmienia!";
const char* const kCorrectionReasonText = "Nie wpisano przyczyny korekty!";
const char* const kCorrectionNegativeText = "Ilość po korekcie nie może być mniejsza od zera!";

Correction startCorrection(Database&, int, const std::string&, std::string* error) {
    if (error != nullptr) {
        *error = "not yet";
    }
    return {};
}

void correctToZero(Correction& c) {
    c.after.clear();
    for (std::size_t i = 0; i < c.before.size(); ++i) {
        CorrectionLine l;
        l.before = static_cast<int>(i) + 1;
        l.removed = true;
        l.line = c.before[i];
        l.line.ilosc = "0";
        c.after.push_back(l);
    }
}

void computeCorrection(Database&, Correction&) {}

std::vector<CorrectionFinding> checkCorrection(Database&, const Correction&) {
    return {{CorrectionField::Invoice, 0, false, kCorrectionNotStoredText}};
}

std::vector<CorrectionFinding> checkCorrectionStock(Database&, const Correction&) {
    return {};
}

int storeCorrection(Database&, Correction&, std::string* error) {
    if (error != nullptr) {
        *error = "not yet";
    }
    return SQLITE_ERROR;
}

std::string nextCorrectionNumber(Database&, const std::string&, std::string*) {
    return "";
}

std::vector<CorrectionSummary> correctionsOf(Database&, int, std::string*) {
    return {};
}

CorrectionDocument gatherCorrection(Database&, int) {
    CorrectionDocument d;
    d.error = "not yet";
    return d;
}

KsefResult ksefCorrectionXml(const CorrectionDocument&, const KsefExtras&) {
    KsefResult r;
    r.refusal = KsefRefusal::NoLines;
    return r;
}

KsefRecord ksefCorrectionRecord(Database&, int, std::string*) {
    return {};
}

int ksefCorrectionKeepFile(Database&, int, const std::string&, std::string*) {
    return SQLITE_ERROR;
}

int ksefCorrectionSetNumber(Database&, int, const std::string&, std::string*) {
    return SQLITE_ERROR;
}

} // namespace invoice
