/*
 * Derives the state of an invoice or a correction from the database at each call, and decides
 * which header edits go beyond payment and notes. Both state functions follow the same steps on
 * their own tables: an id below 1 or a missing row is New, a KSeF number means Sent, and only then
 * does the sending row separate Sending from Issued. The header check compares two lists of field
 * pointers position by position.
 */
#include "invoice/state.h"

#include <array>

#include "data/database.h"
#include "data/ksef.h"
#include "data/records.h"

namespace invoice {

const char* const kSentChangeText =
    "Faktura została wysłana do KSeF. Zmiany wprowadza się fakturą korygującą.";
const char* const kSentDeleteText = "Faktury wysłanej do KSeF nie można usunąć.\n"
                                    "Zmiany wprowadza się fakturą korygującą.";
const char* const kSendingChangeText =
    "Faktura jest w trakcie wysyłania do KSeF.\n"
    "Do czasu odpowiedzi KSeF można zapisać tylko zapłatę i uwagi.";
const char* const kSendingDeleteText = "Faktury w trakcie wysyłania do KSeF nie można usunąć.";

State stateOf(Database& db, int invoiceId, std::string* error) {
    if (invoiceId < 1) {
        return State::New;
    }
    // The left joins keep the invoice's row when it has no KSeF number or sending yet, and
    // COALESCE turns those gaps into "".
    const Table t = db.query("SELECT COALESCE(k.numer, ''), COALESCE(w.stan, '') FROM faktura f"
                             " LEFT JOIN ksef_faktura k ON k.fakturaid = f.id"
                             " LEFT JOIN ksef_wysylka w ON w.fakturaid = f.id WHERE f.id = ?1",
                             {invoiceId});
    if (!t.ok() && error != nullptr) {
        *error = t.error;
    }
    // A failed read that brings no rows also ends as New, so a caller must look at *error to tell
    // the two apart.
    if (t.rows < 1) {
        return State::New;
    }
    // The number is tested before the sending, so a numbered invoice is Sent even while its
    // sending row still says in progress.
    if (!t.at(1, 0).empty()) {
        return State::Sent;
    }
    return t.at(1, 1) == kKsefSendInProgress ? State::Sending : State::Issued;
}

const char* const kCorrectionSendingText =
    "Korekta jest w trakcie wysyłania do KSeF.\n"
    "Do czasu odpowiedzi KSeF nie wpisuje się jej numeru KSeF.";

State correctionStateOf(Database& db, int correctionId, std::string* error) {
    if (correctionId < 1) {
        return State::New;
    }
    const Table t = db.query("SELECT COALESCE(k.numer, ''), COALESCE(w.stan, '') FROM korekta c"
                             " LEFT JOIN korekta_ksef k ON k.korektaid = c.id"
                             " LEFT JOIN korekta_wysylka w ON w.korektaid = c.id WHERE c.id = ?1",
                             {correctionId});
    if (!t.ok() && error != nullptr) {
        *error = t.error;
    }
    if (t.rows < 1) {
        return State::New;
    }
    // As for invoices, the KSeF number outranks the state of the sending.
    if (!t.at(1, 0).empty()) {
        return State::Sent;
    }
    return t.at(1, 1) == kKsefSendInProgress ? State::Sending : State::Issued;
}

namespace {

// Every stored header field but the payment (zapl_kwota, zapl_dnia) and the notes (uwagi).
std::array<const std::string*, 18> fixedFields(const fakturadat& f) {
    // The pointers lead into f and are valid only while it lives. The array size must equal the
    // number of fields listed: a spare slot would be a null pointer, which the comparison
    // dereferences.
    return {&f.nazwa,          &f.miejsce_wystawienia,
            &f.wystawil,       &f.data_wystawienia,
            &f.data_sprzedazy, &f.srodek_transportu,
            &f.sposob_zaplaty, &f.termin_zaplaty,
            &f.onazwa,         &f.oadres,
            &f.okod,           &f.omiejscowosc,
            &f.otelefon,       &f.oemail,
            &f.onip,           &f.oregon,
            &f.obank,          &f.okonto};
}

} // namespace

bool headerChangedBeyondPayment(const fakturadat& typed, const fakturadat& stored) {
    const auto a = fixedFields(typed);
    const auto b = fixedFields(stored);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The texts must match exactly, so a field that differs only in blanks counts as changed.
        if (*a[i] != *b[i]) {
            return true;
        }
    }
    return false;
}

} // namespace invoice
