/*
 * Sends invoices and corrections to KSeF and keeps a trace row for each, so that a send broken off
 * half way can be picked up later. sendDocuments first settles what an earlier run left in
 * progress (resumePending), then opens a sesja, sends the invoices and waits for their answers,
 * and only then sends the corrections, which need the invoices' numbers. One document passes
 * through sendOne, which writes the trace before the request, then through follow, settle and
 * recordAccepted, which stores number and UPO in one transaction. The trace in the database, not
 * memory, decides what may be sent again.
 */
#include "ksef/sending.h"

#include <algorithm>
#include <map>
#include <regex>

#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "invoice/correction.h"
#include "invoice/document.h"
#include "invoice/ksefxml.h"
#include "ksef/crypto.h"

namespace ksef {

namespace {

const char* const kInProgress = kKsefSendInProgress;
const char* const kAccepted = kKsefSendAccepted;
const char* const kRejected = kKsefSendRejected;
const char* const kNeedsTechnicalCorrection =
    "Faktura offline odrzucona przez KSeF: popraw ją i wyślij jako korektę techniczną "
    "(„Korekta techniczna” w oknie KSeF).";
const char* const kSameFileAsRejected =
    "Korekta techniczna musi być nowym plikiem faktury: ten KSeF już odrzucił.";

// The inverse of stateText. Text it does not know, the empty one included, counts as still to be
// sent.
SendState stateOf(const std::string& text) {
    if (text == kInProgress) {
        return SendState::InProgress;
    }
    if (text == kAccepted) {
        return SendState::Accepted;
    }
    if (text == kRejected) {
        return SendState::Rejected;
    }
    return SendState::ToSend;
}

// Local time such as "2026-02-03 14:05:09", stored in zmiana by each statement that inserts or
// updates a trace.
std::string nowText() {
    const std::time_t t = kwClock::now();
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The statements of a kind's trace, the same for both tables but for their names.
struct TraceSql {
    // Inserts the trace or, for a document sent before, overwrites it. The reference, code, number
    // and UPO of the earlier attempt are blanked, so that none of them can pass for the answer to
    // the new one.
    const char* record;
    const char* reference;
    // Empties plik too: the bytes sent are kept in the trace only until the answer is known.
    const char* rejected;
    // Deletes only while the state is still the one given, so a trace already accepted or rejected
    // survives.
    const char* forget;
    // Sets code 200 whatever KSeF answered, so a document found there as a duplicate (440) ends
    // with the same trace as one accepted directly.
    const char* accepted;
    const char* sentFile;
    const char* select;
    const char* inProgress;
};

// Table and key names cannot be bound as parameters, so they are joined in as string literals at
// compile time. The eight strings fill TraceSql by position: a field added or moved there must be
// added or moved here. ?1 is the document's id except in the last statement, where it is the
// state.
#define KWITO_TRACE_SQL(table, key)                                                                \
    TraceSql {                                                                                     \
        "INSERT INTO " table " (" key ", stan, sesja, referencja, skrot, offline,"                 \
        " kod, opis, numer, data_przyjecia, upo, plik, zmiana)"                                    \
        " VALUES (?1, ?2, ?3, '', ?4, ?5, 0, '', '', '', '', ?6, ?7)"                              \
        " ON CONFLICT(" key ") DO UPDATE SET stan = ?2, sesja = ?3, referencja = '',"              \
        " skrot = ?4, offline = ?5, kod = 0, opis = '', numer = '', data_przyjecia = '',"          \
        " upo = '', plik = ?6, zmiana = ?7",                                                       \
            "UPDATE " table " SET referencja = ?2, zmiana = ?3 WHERE " key " = ?1",                \
            "UPDATE " table " SET stan = ?2, kod = ?3, opis = ?4, plik = '', zmiana = ?5"          \
            " WHERE " key " = ?1",                                                                 \
            "DELETE FROM " table " WHERE " key " = ?1 AND stan = ?2",                              \
            "UPDATE " table " SET stan = ?2, kod = 200, opis = '', numer = ?3,"                    \
            " data_przyjecia = ?4, upo = ?5, plik = '', zmiana = ?6 WHERE " key " = ?1",           \
            "SELECT plik FROM " table " WHERE " key " = ?1",                                       \
            "SELECT stan, sesja, referencja, skrot, offline, kod, opis, numer,"                    \
            " data_przyjecia, upo FROM " table " WHERE " key " = ?1",                              \
            "SELECT " key " FROM " table " WHERE stan = ?1 ORDER BY " key                          \
    }

const TraceSql kInvoiceTrace = KWITO_TRACE_SQL("ksef_wysylka", "fakturaid");
const TraceSql kCorrectionTrace = KWITO_TRACE_SQL("korekta_wysylka", "korektaid");
#undef KWITO_TRACE_SQL

const TraceSql& traceOf(const DocumentId& d) {
    return d.correction() ? kCorrectionTrace : kInvoiceTrace;
}

// The document's kept file, hash and number (ksef_faktura or korekta_ksef).
KsefRecord keptOf(Database& db, const DocumentId& d) {
    return d.correction() ? invoice::ksefCorrectionRecord(db, d.id) : ksefRecord(db, d.id);
}
int keepFile(Database& db, const DocumentId& d, const std::string& xml, std::string* err) {
    return d.correction() ? invoice::ksefCorrectionKeepFile(db, d.id, xml, err)
                          : ksefKeepFile(db, d.id, xml, err);
}
int keepNumber(Database& db, const DocumentId& d, const std::string& number, std::string* err) {
    return d.correction() ? invoice::ksefCorrectionSetNumber(db, d.id, number, err)
                          : ksefSetNumber(db, d.id, number, err);
}

// Written and committed before the request leaves.
int recordSending(Database& db, const DocumentId& d, const std::string& session,
                  const std::string& xml, bool offline, std::string* err) {
    // The values stand in the order ?1 to ?7. The hash is taken from the same xml that goes into
    // plik, which lets recordAccepted prove later that the stored bytes are the ones KSeF
    // confirmed.
    return db.run(traceOf(d).record,
                  {d.id, kInProgress, session, sha256Base64(xml), offline, xml, nowText()}, err);
}

// Runs after KSeF has answered the request. If the program ends before it, the trace stays without
// a reference and resumePending finds the document by its hash.
int recordReference(Database& db, const DocumentId& d, const std::string& reference) {
    return db.run(traceOf(d).reference, {d.id, reference, nowText()});
}

int recordRejected(Database& db, const DocumentId& d, int code, const std::string& why) {
    return db.run(traceOf(d).rejected, {d.id, kRejected, code, why, nowText()});
}

// Never reached KSeF: the trace goes, the document is to be sent again.
int forgetSending(Database& db, const DocumentId& d) {
    return db.run(traceOf(d).forget, {d.id, kInProgress});
}

// The number, its date and the UPO, checked, then kept with the document in one transaction.
// "" when kept, else the Polish reason (nothing is kept then).
std::string recordAccepted(Database& db, const DocumentId& d, const std::string& number,
                           const std::string& acceptedAt, const std::string& upo) {
    // Read before the transaction below changes the trace; its hash is the measure for both the
    // UPO and the stored bytes.
    const SendRecord rec = sendRecord(db, d);
    if (!ksefNumberCrcValid(number)) {
        return "Numer KSeF " + number + " ma błędne znaki kontrolne.";
    }
    // The hash ties the answer to the content. It also catches a duplicate (440) where KSeF holds
    // the same invoice number with other content: its UPO then names another hash.
    if (elementText(upo, "SkrotDokumentu") != rec.hash) {
        return "UPO z KSeF dotyczy innego pliku niż wysłany.";
    }
    if (elementText(upo, "NumerKSeFDokumentu") != number) {
        return "UPO z KSeF podaje inny numer KSeF niż status faktury.";
    }
    // The bytes sent: kept with the trace (a file written anew since stays unsent).
    std::string sent = db.firstCell(traceOf(d).sentFile, {d.id});
    // The trace may hold no bytes, since a rejection empties plik. The document's kept file then
    // stands in, and the hash test below must pass for either source.
    if (sent.empty()) {
        sent = keptOf(db, d).plik;
    }
    if (sent.empty() || sha256Base64(sent) != rec.hash) {
        return "Plik wysłany do KSeF nie jest zapisany w bazie.";
    }
    std::string err;
    Transaction t(db);
    // The chain stops at the first step that fails and the commit comes last, so trace, file and
    // number are kept together or not at all. The file is written only when the kept one differs
    // from the bytes sent.
    if (db.run(traceOf(d).accepted, {d.id, kAccepted, number, acceptedAt, upo, nowText()}, &err) !=
            SQLITE_OK ||
        (keptOf(db, d).plik != sent && keepFile(db, d, sent, &err) != SQLITE_OK) ||
        keepNumber(db, d, number, &err) != SQLITE_OK || t.commit() != SQLITE_OK) {
        // err is empty when it was the commit that failed; the database's own message is used
        // then.
        return "Nie udało się zapisać numeru KSeF w bazie: " + (err.empty() ? db.lastError() : err);
    }
    return {};
}

// What became of one document. The message is the KSeF number when accepted and the Polish reason
// otherwise. In progress is the starting state, so a return before a verdict leaves the document
// to be asked about again.
struct Outcome {
    SendState state = SendState::InProgress;
    std::string message;
};

// The final answer of KSeF about one document, settled in the database.
Outcome settle(Database& db, Client& client, const DocumentId& d, const std::string& session,
               const InvoiceStatus& st) {
    Outcome o;
    std::string number;
    std::string upo;
    Failure f;
    // Code 200 is a fresh acceptance and 440 a duplicate whose original number KSeF gives. Both
    // still need the UPO before anything is stored as accepted.
    if (st.code == 200) {
        number = st.ksefNumber;
        f = client.invoiceUpo(session, st.referenceNumber, &upo);
    } else if (st.code == 440 && !st.originalKsefNumber.empty()) {
        // Already in KSeF: the number it holds, with the UPO of the sesja that brought it.
        number = st.originalKsefNumber;
        // The UPO belongs to the sesja that brought the original; the present one is asked only
        // when KSeF names no other.
        const std::string where =
            st.originalSessionReferenceNumber.empty() ? session : st.originalSessionReferenceNumber;
        f = client.invoiceUpoByNumber(where, number, &upo);
    } else {
        // Any other code counts as a refusal, a 440 without the original number among them, so st
        // must already be a final status.
        o.state = SendState::Rejected;
        o.message = refusalMessage(st.code, st.description, st.details);
        recordRejected(db, d, st.code, o.message);
        return o;
    }
    if (f) {
        o.message = f.message;
        // A passing failure or a lapsed login (401) says nothing about the document: the trace
        // stays in progress and the next resumePending asks again. Any other failure to get the
        // UPO closes it as rejected.
        if (!f.transient && f.httpStatus != 401) {
            o.state = SendState::Rejected;
            recordRejected(db, d, f.code, f.message);
        }
        return o;
    }
    // The date of a 440 status is not used, as it would not be that of the original; it comes from
    // the UPO instead, as it does when a 200 status carries none.
    std::string acceptedAt = st.code == 200 ? st.acquisitionDate : std::string();
    if (acceptedAt.empty()) {
        acceptedAt = elementText(upo, "DataNadaniaNumeruKSeF");
    }
    // Nothing was stored when this returns a reason, so the trace can still be marked rejected
    // below, with that reason as its description.
    const std::string why = recordAccepted(db, d, number, acceptedAt, upo);
    if (!why.empty()) {
        o.state = SendState::Rejected;
        o.message =
            st.code == 440
                ? std::string(d.correction() ? "KSeF ma już korektę" : "KSeF ma już fakturę") +
                      " o tym numerze (numer KSeF " + number + "), ale w innej treści. " + why
                : why;
        recordRejected(db, d, st.code, o.message);
        return o;
    }
    o.state = SendState::Accepted;
    o.message = number;
    return o;
}

// Waits for KSeF's verdict on a document already sent and settles it. rec must carry both sesja
// and reference.
Outcome follow(Database& db, Client& client, const DocumentId& d, const SendRecord& rec) {
    InvoiceStatus st;
    // No verdict yet: the trace is left as it is, in progress, for a later resumePending.
    if (Failure f = client.waitForInvoice(rec.session, rec.reference, &st)) {
        return {SendState::InProgress, f.message};
    }
    return settle(db, client, d, rec.session, st);
}

void addProblem(BatchResult& r, const DocumentId& d, const std::string& why) {
    (d.correction() ? r.correctionProblems : r.problems).emplace_back(d.id, why);
}

// Adds a document to exactly one of the three counters. Those not accepted also go with their
// message to the list of problems, rejected and pending alike.
void count(BatchResult& r, const DocumentId& d, const Outcome& o) {
    if (o.state == SendState::Accepted) {
        ++r.accepted;
        return;
    }
    if (o.state == SendState::Rejected) {
        ++r.rejected;
    } else {
        ++r.pending;
    }
    addProblem(r, d, o.message);
}

// Fills only one of the two ids, the one for the document's kind, so the receiver can tell an
// invoice from a correction.
BatchProgress progressOf(const DocumentId& d, int done, int total, SendState state,
                         const std::string& message) {
    BatchProgress p;
    p.done = done;
    p.total = total;
    (d.correction() ? p.correctionId : p.invoiceId) = d.id;
    p.state = state;
    p.message = message;
    return p;
}

// The invoice a correction corrects (0 when the correction is not there), with its number.
struct CorrectedOf {
    int invoiceId = 0;
    std::string number; // faktura.nazwa
};
// The first day on which KSeF was obligatory (for the largest payers).
constexpr const char* kKsefObligatoryFrom = "2026-02-01";

// The left join keeps the row when the invoice is gone from faktura; the name then comes from the
// copy in the correction. Rows of a Table count from 1, columns from 0.
CorrectedOf correctedOf(Database& db, int correctionId) {
    const Table t =
        db.query("SELECT k.fakturaid, COALESCE(f.nazwa, k.faktura_nazwa, '') FROM korekta k"
                 " LEFT JOIN faktura f ON f.id = k.fakturaid WHERE k.id = ?1",
                 {correctionId});
    CorrectedOf out;
    if (t.rows > 0) {
        out.invoiceId = std::stoi(t.at(1, 0));
        out.number = t.at(1, 1);
    }
    return out;
}

// Why a correction cannot go yet: its invoice has no KSeF number. inBatch: the invoice was in
// this batch (and did not come back accepted).
std::string waitingReason(Database& db, const CorrectedOf& inv, bool inBatch) {
    const std::string name = "Faktura korygowana " + inv.number;
    // The invoice's own trace speaks first. Only when it tells neither of a send under way nor of
    // a refusal does inBatch choose between "not accepted" and "send it with the correction or
    // before it".
    switch (sendRecord(db, inv.invoiceId).state) {
    case SendState::InProgress:
        return name + " jest jeszcze w drodze do KSeF: korektę wyślij, gdy dostanie numer.";
    case SendState::Rejected:
        return name + " została odrzucona przez KSeF: korekty nie wysłano.";
    case SendState::Accepted:
    case SendState::ToSend:
        break;
    }
    if (inBatch) {
        return name + " nie została przyjęta przez KSeF: korekty nie wysłano.";
    }
    return name + " nie ma jeszcze numeru KSeF: wyślij ją razem z korektą lub przed nią.";
}

// Yes: the request went out and its answer must be followed. Skipped: this document is done with,
// the batch goes on. Stop: the batch ends here, as the next request would likely meet the same
// trouble.
enum class Sent { Yes, Skipped, Stop };

struct SendAttempt {
    Sent sent = Sent::Yes;
    SendState state = SendState::ToSend; // of a skipped one
    std::string message;
};

// One document into the open sesja: its file kept, the trace written, the request sent.
SendAttempt sendOne(Database& db, Client& client, const std::string& session, const DocumentId& d,
                    const std::string& today, const SendOptions& options, BatchResult& result) {
    std::string error;
    // An offline invoice KSeF rejected goes again only as its technical correction: the
    // buyer's printed codes name the rejected file, which the correction must point to.
    const OfflineRecord off = d.correction() ? OfflineRecord{} : offlineRecord(db, d.id);
    // An empty korygowana means the invoice is not a technical correction. Only an offline send
    // that was rejected is held back; one not sent yet goes on as usual.
    if (off.found && off.korygowana.empty()) {
        const SendRecord before = sendRecord(db, d);
        if (before.state == SendState::Rejected && before.offline) {
            addProblem(result, d, kNeedsTechnicalCorrection);
            return {Sent::Skipped, SendState::Rejected, kNeedsTechnicalCorrection};
        }
    }
    std::string xml;
    if (d.correction()) {
        xml = correctionFileToSend(db, d.id, &error);
    } else if (options.fileFor) {
        xml = options.fileFor(d.id, &error);
    } else {
        // The kept file is preferred and a new one made only when there is none: a file made now
        // carries a new generation time, so its hash could differ from the one already printed.
        xml = ksefRecord(db, d.id).plik;
        if (xml.empty()) {
            xml = makeKsefFile(db, d.id, &error);
        }
    }
    // The file could not be made. No trace is written, so the document stays as it was.
    if (xml.empty()) {
        addProblem(result, d, error);
        return {Sent::Skipped, SendState::ToSend, error};
    }
    // The kept file is the one sent: its hash is the one of the verification code.
    if (keptOf(db, d).plik != xml && keepFile(db, d, xml, &error) != SQLITE_OK) {
        const std::string why = "Nie udało się zapisać pliku KSeF: " + error;
        addProblem(result, d, why);
        return {Sent::Skipped, SendState::ToSend, why};
    }
    // korygowana is the hash of the rejected file. An equal hash means the same bytes, which could
    // only be refused again, so it stops before the trace is overwritten.
    if (!off.korygowana.empty() && sha256Base64(xml) == off.korygowana) {
        addProblem(result, d, kSameFileAsRejected);
        return {Sent::Skipped, SendState::Rejected, kSameFileAsRejected};
    }
    // Dates in year-month-day form compare correctly as text: issued 2026-03-01 with today
    // 2026-03-02 goes as offline, issued on 2026-03-02 it does not unless an offline record
    // exists. Without a date in the file only that record decides.
    const std::string issued = issueDateOf(xml);
    // An invoice issued offline goes as such even on its issue day.
    const bool offline = (!issued.empty() && issued < today) || off.found;
    if (recordSending(db, d, session, xml, offline, &error) != SQLITE_OK) {
        // Without the trace nothing leaves.
        result.failure.message = "Nie udało się zapisać stanu wysyłki w bazie: " + error;
        return {Sent::Stop, SendState::ToSend, {}};
    }
    std::string reference;
    // For an ordinary document korygowana is empty; for a technical correction it tells KSeF which
    // rejected file this one replaces.
    if (Failure f = client.sendInvoice(xml, offline, &reference, off.korygowana)) {
        if (f.transient || f.httpStatus == 401) {
            // It may have arrived: the next send asks the sesja's list.
            ++result.pending;
            addProblem(result, d, f.message);
            result.failure = f;
            return {Sent::Stop, SendState::InProgress, {}};
        }
        // A definite refusal of the request itself: the trace closes as rejected and the batch
        // goes on. Skipped keeps the document out of the list to be followed, as it has no
        // reference to ask about.
        recordRejected(db, d, f.code, f.message);
        ++result.rejected;
        addProblem(result, d, f.message);
        return {Sent::Skipped, SendState::Rejected, f.message};
    }
    recordReference(db, d, reference);
    return {};
}

} // namespace

std::string stateText(SendState state) {
    switch (state) {
    case SendState::InProgress:
        return kInProgress;
    case SendState::Accepted:
        return kAccepted;
    case SendState::Rejected:
        return kRejected;
    case SendState::ToSend:
        break;
    }
    return kKsefSendToSend;
}

// Reads the columns by position, in the order of the select statement in KWITO_TRACE_SQL; the two
// must change together.
SendRecord sendRecord(Database& db, const DocumentId& document) {
    SendRecord r;
    const Table t = db.query(traceOf(document).select, {document.id});
    if (t.rows > 0) {
        r.state = stateOf(t.at(1, 0));
        r.session = t.at(1, 1);
        r.reference = t.at(1, 2);
        r.hash = t.at(1, 3);
        r.offline = t.at(1, 4) == "1";
        r.code = t.at(1, 5).empty() ? 0 : std::stoi(t.at(1, 5));
        r.description = t.at(1, 6);
        r.ksefNumber = t.at(1, 7);
        r.acceptedAt = t.at(1, 8);
        r.upo = t.at(1, 9);
    }
    return r;
}

SendRecord sendRecord(Database& db, int invoiceId) {
    return sendRecord(db, invoiceDocument(invoiceId));
}

std::vector<int> invoicesInProgress(Database& db) {
    std::vector<int> out;
    const Table t = db.query(kInvoiceTrace.inProgress, {kInProgress});
    for (int i = 1; i <= t.rows; ++i) {
        out.push_back(std::stoi(t.at(i, 0)));
    }
    return out;
}

// Invoices come before corrections, each kind by id, so resumePending settles an invoice before
// any correction of it.
std::vector<DocumentId> documentsInProgress(Database& db) {
    std::vector<DocumentId> out;
    for (const int id : invoicesInProgress(db)) {
        out.push_back(invoiceDocument(id));
    }
    const Table t = db.query(kCorrectionTrace.inProgress, {kInProgress});
    for (int i = 1; i <= t.rows; ++i) {
        out.push_back(correctionDocument(std::stoi(t.at(i, 0))));
    }
    return out;
}

ClientConfig clientConfigFrom(Database& db) {
    ClientConfig c;
    c.environment = ksefEnvironment(db);
    c.address = ksefSetting(db, "adres");
    c.caFile = ksefSetting(db, "certyfikat_ca");
    c.nip = nipDigits(db.firstCell("SELECT nip FROM konfiguracja WHERE zrobiona = 1"));
    return c;
}

// Finds the first element of that name, with or without a namespace prefix or attributes, and
// returns its text as written, entities not decoded. For P_1, "<tns:P_1>2026-03-05</tns:P_1>"
// gives 2026-03-05. The name must end at a space or ">", so P_11 does not match. An element with
// children gives no text of its own, and the search goes on. The name goes into the pattern
// unescaped, so it must be a plain one.
std::string elementText(const std::string& xml, const std::string& name) {
    const std::regex re("<(?:[A-Za-z_][\\w.-]*:)?" + name + "(?:\\s[^>]*)?>([^<]*)</");
    std::smatch m;
    if (std::regex_search(xml, m, re)) {
        return m[1].str();
    }
    return {};
}

std::string issueDateOf(const std::string& xml) {
    return elementText(xml, "P_1");
}

// Builds the file but does not keep it; sendOne does that. An empty result means a refusal, with
// the reason in *error.
std::string makeKsefFile(Database& db, int invoiceId, std::string* error) {
    const invoice::Document doc = invoice::gather(db, invoiceId);
    KsefExtras extras;
    extras.generatedAt = kwClock::now();
    extras.systemInfo = std::string("Kwitomat ") + KWITO_VERSION;
    extras.exemptBasis = doc.settings.exemptBasis;
    const KsefResult r = ksefXml(doc, extras);
    if (r.xml.empty()) {
        *error = ksefRefusalText(r, doc);
    }
    return r.xml;
}

std::string makeKsefCorrectionFile(Database& db, int correctionId, std::string* error) {
    const invoice::CorrectionDocument doc = invoice::gatherCorrection(db, correctionId);
    // gatherCorrection reports a correction it could not read by an id below 1; its error text may
    // be empty.
    if (doc.correction.id < 1) {
        *error = "Nie można odczytać korekty z bazy" +
                 (doc.error.empty() ? std::string(".") : ": " + doc.error);
        return {};
    }
    KsefExtras extras;
    extras.generatedAt = kwClock::now();
    extras.systemInfo = std::string("Kwitomat ") + KWITO_VERSION;
    extras.exemptBasis = doc.invoice.settings.exemptBasis;
    const KsefResult r = invoice::ksefCorrectionXml(doc, extras);
    if (r.xml.empty()) {
        *error = invoice::ksefCorrectionRefusalText(r, doc);
    }
    return r.xml;
}

// Returns the file to send for a correction: a new one when the invoice has got its KSeF number
// since, otherwise the kept one, or one made now when none is kept. Only the first case stores its
// file itself; for the others sendOne does.
std::string correctionFileToSend(Database& db, int correctionId, std::string* error) {
    const Table t = db.query("SELECT k.faktura_ksef, COALESCE(n.numer, '') FROM korekta k"
                             " LEFT JOIN ksef_faktura n ON n.fakturaid = k.fakturaid"
                             " WHERE k.id = ?1",
                             {correctionId});
    if (t.rows < 1) {
        *error =
            t.ok() ? "Nie ma takiej korekty w bazie." : "Nie można odczytać korekty: " + t.error;
        return {};
    }
    const std::string named = t.at(1, 0);
    const std::string invoiceNumber = t.at(1, 1);
    // Both conditions count: a correction that already names the number keeps its file and hash,
    // and without a number there is nothing to add.
    if (named.empty() && !invoiceNumber.empty()) {
        // The invoice got its number after the correction was issued: the correction names it
        // now, as KSeF wants of a correction of an invoice it holds.
        std::string err;
        std::string xml;
        // The update comes first because makeKsefCorrectionFile reads the correction back from the
        // database and must see the number. Within one transaction a failure later in the chain
        // leaves both the row and the old file as they were.
        Transaction tr(db);
        if (db.run("UPDATE korekta SET faktura_ksef = ?2 WHERE id = ?1",
                   {correctionId, invoiceNumber}, &err) != SQLITE_OK ||
            (xml = makeKsefCorrectionFile(db, correctionId, error)).empty() ||
            invoice::ksefCorrectionKeepFile(db, correctionId, xml, &err) != SQLITE_OK ||
            tr.commit() != SQLITE_OK) {
            // A reason already given by makeKsefCorrectionFile is more exact and is kept, so
            // *error has to come in empty.
            if (error->empty()) {
                *error = "Nie udało się zapisać numeru KSeF faktury w korekcie: " +
                         (err.empty() ? db.lastError() : err);
            }
            return {};
        }
        return xml;
    }
    const std::string kept = invoice::ksefCorrectionRecord(db, correctionId).plik;
    return kept.empty() ? makeKsefCorrectionFile(db, correctionId, error) : kept;
}

// Settles each document whose trace is still in progress: finds its reference if that was lost,
// then follows it. A document that never arrived loses its trace and can be sent again.
BatchResult resumePending(Database& db, Client& client,
                          const std::function<void(const BatchProgress&)>& progress) {
    BatchResult result;
    const std::vector<DocumentId> docs = documentsInProgress(db);
    // The list of a sesja, asked once for all its documents without a reference.
    std::map<std::string, std::vector<InvoiceStatus>> lists;
    int done = 0;
    for (const DocumentId& d : docs) {
        SendRecord rec = sendRecord(db, d);
        // The run ended between writing the trace and storing the reference, so it is unknown
        // whether KSeF got the file. The list of the sesja decides.
        if (rec.reference.empty()) {
            auto it = lists.find(rec.session);
            if (it == lists.end()) {
                std::vector<InvoiceStatus> list;
                if (Failure f = client.sessionInvoices(rec.session, &list)) {
                    // Any other failure leaves the question open: the document stays pending and
                    // no list is stored, so the next document of that sesja asks again. With 21173
                    // the empty list is stored and all its documents count as not arrived.
                    if (f.code != 21173) { // 21173: no such sesja, so nothing of it arrived
                        count(result, d, {SendState::InProgress, f.message});
                        continue;
                    }
                }
                it = lists.emplace(rec.session, std::move(list)).first;
            }
            for (const InvoiceStatus& s : it->second) {
                // The hash is the only link between the trace and the list, as the reference was
                // not received.
                if (s.invoiceHash == rec.hash) {
                    rec.reference = s.referenceNumber;
                }
            }
            if (rec.reference.empty()) {
                // The request never reached KSeF: sent again with the next batch.
                forgetSending(db, d);
                continue;
            }
            // Stored before the wait, so that if the answer does not come now the next run can go
            // straight to follow.
            recordReference(db, d, rec.reference);
        }
        const Outcome o = follow(db, client, d, rec);
        count(result, d, o);
        if (progress) {
            progress(progressOf(d, ++done, static_cast<int>(docs.size()), o.state, o.message));
        }
    }
    return result;
}

BatchResult sendBatch(Database& db, Client& client, const std::vector<int>& invoiceIds,
                      const SendOptions& options) {
    std::vector<DocumentId> docs;
    for (const int id : invoiceIds) {
        docs.push_back(invoiceDocument(id));
    }
    return sendDocuments(db, client, docs, options);
}

BatchResult sendDocuments(Database& db, Client& client, const std::vector<DocumentId>& documents,
                          const SendOptions& options) {
    // Comes before the states are read below: a document left in progress may turn out accepted,
    // or not arrived and so free to be sent now. Its counts and problems start off the result of
    // this batch.
    BatchResult result = resumePending(db, client);
    const std::string today = options.today.empty() ? kwClock::today() : options.today;
    const int total = static_cast<int>(documents.size());
    int done = 0;
    // done counts finished documents only. Of three, one already accepted gives 1 of 3; sending
    // the other two still reports 1, and their answers bring 2 and 3.
    auto report = [&](const DocumentId& d, SendState state, const std::string& message) {
        if (options.progress) {
            options.progress(progressOf(d, done, total, state, message));
        }
    };

    // What KSeF holds or is numbering is not sent again. The invoices go first, then the
    // corrections in the order they were issued (the chain of one invoice in its order).
    std::vector<DocumentId> invoices;
    std::vector<DocumentId> corrections;
    for (const DocumentId& d : documents) {
        // Rejected documents pass this test and are tried again, subject to the checks in sendOne.
        const SendRecord rec = sendRecord(db, d);
        if (rec.state == SendState::Accepted || rec.state == SendState::InProgress) {
            ++done;
            report(d, rec.state, rec.state == SendState::Accepted ? rec.ksefNumber : "");
            continue;
        }
        (d.correction() ? corrections : invoices).push_back(d);
    }
    std::stable_sort(corrections.begin(), corrections.end(),
                     [](const DocumentId& a, const DocumentId& b) { return a.id < b.id; });
    // With nothing left to send no sesja is opened.
    if (invoices.empty() && corrections.empty()) {
        return result;
    }
    if (Failure f = client.openSession()) {
        result.failure = f;
        return result;
    }
    const std::string session = client.sessionReference();
    bool stopped = false;
    // Sends each document (cancel looked at before each), then follows each sent one to its
    // end. False when the batch stops.
    auto sendAndFollow = [&](const std::vector<DocumentId>& docs,
                             const std::function<std::string(const DocumentId&)>& notYet) {
        std::vector<DocumentId> sent;
        for (const DocumentId& d : docs) {
            // Cancelling only stops further sends: the documents already sent are still followed
            // below.
            if (options.cancel != nullptr && options.cancel->load()) {
                result.cancelled = true;
                stopped = true;
                break;
            }
            // A document held back gets no trace, so a later batch can take it up once the reason
            // has gone.
            if (const std::string why = notYet ? notYet(d) : std::string(); !why.empty()) {
                ++done;
                addProblem(result, d, why);
                report(d, SendState::ToSend, why);
                continue;
            }
            const SendAttempt a = sendOne(db, client, session, d, today, options, result);
            // sendOne has already put the failure into result; the document is not followed here,
            // and if it was sent its trace is left for resumePending.
            if (a.sent == Sent::Stop) {
                stopped = true;
                break;
            }
            if (a.sent == Sent::Skipped) {
                ++done;
                report(d, a.state, a.message);
                continue;
            }
            sent.push_back(d);
            report(d, SendState::InProgress, "");
        }
        // All are sent before the first wait, so KSeF can work on them while the rest go out. The
        // trace is read anew because sendOne has just stored the reference there.
        for (const DocumentId& d : sent) {
            const Outcome o = follow(db, client, d, sendRecord(db, d));
            count(result, d, o);
            ++done;
            report(d, o.state, o.message);
        }
    };
    // Returns only when each invoice sent has been followed, so the numbers the corrections look
    // for below are already in the database.
    sendAndFollow(invoices, {});
    if (!stopped && !corrections.empty()) {
        // A correction names its invoice's KSeF number: it goes once the invoice has one.
        auto notYet = [&](const DocumentId& d) -> std::string {
            const CorrectedOf inv = correctedOf(db, d.id);
            // The number is read from the database, so one stored by this batch a moment ago
            // counts as well.
            if (inv.invoiceId < 1 || !ksefRecord(db, inv.invoiceId).numer.empty()) {
                return {}; // a missing correction is reported by its file
            }
            // invoices holds only what this batch set out to send; an invoice it left out as still
            // in progress is recognised by its trace in waitingReason.
            const bool inBatch = std::find(invoices.begin(), invoices.end(),
                                           invoiceDocument(inv.invoiceId)) != invoices.end();
            // An invoice issued before KSeF was obligatory for anyone, never sent, lives outside
            // KSeF: its correction goes with NrKSeFN.
            if (!inBatch && sendRecord(db, inv.invoiceId).state == SendState::ToSend &&
                db.firstCell("SELECT data_wystawienia FROM faktura WHERE id = ?1",
                             {inv.invoiceId}) < kKsefObligatoryFrom) {
                return {};
            }
            return waitingReason(db, inv, inBatch);
        };
        // stopped is not set at this point, so the corrections get the same handling of cancelling
        // and failures as the invoices had.
        sendAndFollow(corrections, notYet);
    }
    // What matters is kept already; a sesja left open closes by itself.
    client.closeSession();
    return result;
}

} // namespace ksef
