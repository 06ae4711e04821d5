#pragma once

// An invoice's state, kept with it in the file: new (never stored), issued (stored), on its
// way to KSeF (its sending "w toku", not yet settled) and sent to KSeF (it has a KSeF number).
// A sent invoice is the document KSeF holds: only its payment and its notes may change, and it
// is never deleted; it is mended by a correction invoice. One on its way is locked the same
// way until its sending is settled, since KSeF may be numbering the file that was sent.

#include <string>

class Database;
class fakturadat;

namespace invoice {

enum class State { New, Issued, Sending, Sent };

// The state of the stored invoice id (New for an id below 1 or an invoice not stored).
State stateOf(Database& db, int invoiceId, std::string* error = nullptr);

// Shown when a change of a sent invoice is stored, and when it is to be deleted.
extern const char* const kSentChangeText;
extern const char* const kSentDeleteText;
// The same for an invoice on its way to KSeF.
extern const char* const kSendingChangeText;
extern const char* const kSendingDeleteText;

// The state of a stored correction in KSeF, as an invoice's: Issued, Sending (its row in
// korekta_wysylka is "w toku") or Sent (it has a KSeF number); New when it is not stored. A
// correction on its way or sent is never changed nor deleted (the triggers of
// sql_correction_send), and no number is pasted for one on its way.
State correctionStateOf(Database& db, int correctionId, std::string* error = nullptr);
extern const char* const kCorrectionSendingText;

// Whether the header typed differs from the one stored in anything but the payment made and
// the notes. (The lines and the fields the KSeF file holds are compared with the file's own
// rule.)
bool headerChangedBeyondPayment(const fakturadat& typed, const fakturadat& stored);

} // namespace invoice
