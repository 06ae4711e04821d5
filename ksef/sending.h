#pragma once

// Sending invoices to KSeF so that nothing is lost and nothing goes twice. Before a request
// leaves, the database records that the invoice is on its way (the sesja, then the invoice's
// reference, and the hash of the bytes sent). The KSeF number, its date and the UPO are kept
// with the invoice in one transaction, once the UPO's hash matches the kept file and the
// number's check characters are right. After a crash or a lost network, what was "w toku" is
// asked about, never sent again; a duplicate answer resolves to the number KSeF holds.
// Corrections go the same way, each after its invoice has a KSeF number, which it names.
//
// The batch runs on whatever thread calls it (the window runs it off its own); it touches the
// database only through the shared connection.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "ksef/client.h"

class Database;

namespace ksef {

enum class SendState { ToSend, InProgress, Accepted, Rejected };

// What goes to KSeF: an invoice (faktura.id) or a correction invoice (korekta.id). Each kind
// keeps its trace in a table of its own (ksef_wysylka, korekta_wysylka) and its file and
// number with itself (ksef_faktura, korekta_ksef).
enum class DocumentKind { Invoice, Correction };
struct DocumentId {
    DocumentKind kind = DocumentKind::Invoice;
    int id = 0;
    bool correction() const { return kind == DocumentKind::Correction; }
    bool operator==(const DocumentId&) const = default;
};
inline DocumentId invoiceDocument(int id) {
    return {DocumentKind::Invoice, id};
}
inline DocumentId correctionDocument(int id) {
    return {DocumentKind::Correction, id};
}
// "do wysłania", "w toku", "przyjęta", "odrzucona".
std::string stateText(SendState state);

// What the database knows of an invoice's sending.
struct SendRecord {
    SendState state = SendState::ToSend;
    std::string session;
    std::string reference;
    std::string hash; // standard Base64 SHA-256 of the bytes sent
    bool offline = false;
    int code = 0;
    std::string description; // KSeF's description, or why it was refused
    std::string ksefNumber;
    std::string acceptedAt;
    std::string upo;
};
SendRecord sendRecord(Database& db, int invoiceId);
SendRecord sendRecord(Database& db, const DocumentId& document);
// Every invoice "w toku".
std::vector<int> invoicesInProgress(Database& db);
// Every invoice and correction "w toku", the invoices first.
std::vector<DocumentId> documentsInProgress(Database& db);

// The client's settings from the database: the environment, the own address and its CA file
// from ksef_ustawienia ("srodowisko", "adres", "certyfikat_ca"), the company's NIP.
ClientConfig clientConfigFrom(Database& db);

// The issue date (P_1) of an FA(3) file, "" when it has none.
std::string issueDateOf(const std::string& xml);
// An element's text in a document of one namespace (prefixed or not); "" when absent.
std::string elementText(const std::string& xml, const std::string& name);

// The FA(3) file of a stored invoice as the export writes it now (the program's name, the
// kept basis of exemption); "" with the Polish reason in *error when the structure cannot hold
// the invoice.
std::string makeKsefFile(Database& db, int invoiceId, std::string* error);
// The same for a stored correction (RodzajFaktury KOR).
std::string makeKsefCorrectionFile(Database& db, int correctionId, std::string* error);
// The file a correction is sent as: its kept file, or one made now. A correction that named
// its invoice without a KSeF number (NrKSeFN) while the invoice has one now first takes the
// number (korekta.faktura_ksef) and gets a new file naming it (NrKSeF). "" with *error.
std::string correctionFileToSend(Database& db, int correctionId, std::string* error);
struct BatchProgress {
    int done = 0;         // invoices with a final state
    int total = 0;        // invoices of the batch
    int invoiceId = 0;    // the invoice, 0 for a correction
    int correctionId = 0; // the correction, 0 for an invoice
    SendState state = SendState::ToSend;
    std::string message; // Polish: the number given, or the reason
};

struct BatchResult {
    int accepted = 0;
    int rejected = 0;
    int pending = 0; // still "w toku": asked about again at the next send
    bool cancelled = false;
    Failure failure; // the batch could not go on (authentication, sesja, network)
    // Per invoice that did not end accepted: its id and the Polish reason.
    std::vector<std::pair<int, std::string>> problems;
    // The same for the corrections: the correction's id and the reason.
    std::vector<std::pair<int, std::string>> correctionProblems;
};

struct SendOptions {
    // The file of an invoice to send; default: the kept KSeF file, or for an invoice without one a
    // file made now (makeKsefFile). It is kept (with its hash) before it is sent, so the kept file
    // is always the bytes KSeF holds. "" with *error: not sendable.
    std::function<std::string(int invoiceId, std::string* error)> fileFor;
    std::function<void(const BatchProgress&)> progress;
    // Looked at before each invoice; the invoice being sent still ends.
    const std::atomic<bool>* cancel = nullptr;
    // The day of sending, YYYY-MM-DD; default the program's clock. An invoice issued before
    // it goes with offline mode.
    std::string today;
};

// Asks KSeF about every invoice "w toku" and settles what it can. The client must be
// authenticated.
BatchResult resumePending(Database& db, Client& client,
                          const std::function<void(const BatchProgress&)>& progress = {});

// The invoices in one sesja: first resumePending, then each invoice not yet accepted nor on
// its way is sent, then each sent one is followed to its end. The client must be
// authenticated.
BatchResult sendBatch(Database& db, Client& client, const std::vector<int>& invoiceIds,
                      const SendOptions& options = {});

// Invoices and corrections in one sesja. The invoices go first; a correction follows once its
// invoice has a KSeF number (which its file then names), so a correction whose invoice is in
// the same batch waits for it. A correction of an invoice without a KSeF number that is not in
// the batch, or that KSeF did not accept, is not sent: it stays "do wysłania" and its reason is
// in correctionProblems and in its progress.
BatchResult sendDocuments(Database& db, Client& client, const std::vector<DocumentId>& documents,
                          const SendOptions& options = {});

} // namespace ksef
