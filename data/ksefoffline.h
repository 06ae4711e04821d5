#pragma once

// Invoices issued without KSeF: the modes the law allows, the day each must reach KSeF by
// (working days, Polish public holidays counted), and the queue of those not yet numbered.
// The second code printed on them (KOD II) is signed elsewhere (ksef/offline.h); here it is
// only kept with the invoice.

#include <string>
#include <vector>

class Database;

// offline24: the seller's choice; offline: KSeF announced as unavailable; awaria: KSeF's
// failure announced.
enum class OfflineMode { Offline24, Offline, Awaria };
// "offline24", "offline", "awaria" and back; an unknown text is Offline24.
std::string offlineModeKey(OfflineMode mode);
OfflineMode offlineModeFromKey(const std::string& key);

// A day, YYYY-MM-DD, valid in the Gregorian calendar.
bool isoDateValid(const std::string& day);
// Easter Sunday of a year, YYYY-MM-DD.
std::string easterSunday(int year);
// A public holiday of Poland (days free from work by law), weekdays or not: 1 and 6 January,
// Easter Sunday and Monday, 1 and 3 May, Pentecost Sunday, Corpus Christi, 15 August,
// 1 and 11 November, 25 and 26 December, and 24 December from 2025 on.
bool polishHoliday(const std::string& day);
// Neither Saturday, Sunday nor a public holiday.
bool workingDay(const std::string& day);
// The working day `count` working days after `day` (count >= 1); "" for a day not valid.
std::string workingDaysAfter(const std::string& day, int count);

// The last day to send an invoice to KSeF. offline24 and offline: the next working day after
// the issue date (for offline, after the end of the unavailability when it is known); awaria:
// seven working days after the failure ended (the issue date when its end is not known).
std::string offlineDeadline(OfflineMode mode, const std::string& issueDate,
                            const std::string& endOfOutage = {});

// The table of offline invoices, IF NOT EXISTS (a schema step).
const char* sql_ksef_offline();
// The hash of the rejected file a technical correction replaces: a column of ksef_offline
// (a later schema step). SQLITE_OK or the failure with *error.
int addOfflineCorrectionColumn(Database& db, std::string* error);

// An invoice issued offline: its mode, its deadline, the Base64URL hash of the file its codes
// were made for, and the certificate link (KOD II) signed for that file.
struct OfflineRecord {
    bool found = false;
    OfflineMode mode = OfflineMode::Offline24;
    std::string termin;
    std::string skrot;
    std::string link;
    // A technical correction: the standard Base64 SHA-256 of the file KSeF rejected, which the
    // buyer's printed codes name; "" for an invoice not corrected.
    std::string korygowana;
};
OfflineRecord offlineRecord(Database& db, int invoiceId, std::string* err = nullptr);
int offlineKeep(Database& db, int invoiceId, const OfflineRecord& record,
                std::string* err = nullptr);
int offlineForget(Database& db, int invoiceId, std::string* err = nullptr);

// An offline invoice KSeF has not numbered yet.
struct OfflineQueued {
    int fakturaid = 0;
    std::string nazwa; // the invoice's number
    std::string dataWystawienia;
    OfflineMode mode = OfflineMode::Offline24;
    std::string termin;
    std::string stan;        // the sending's state ("" never sent), as ksef_wysylka has it
    std::string opis;        // KSeF's reason for a rejected one
    bool correction = false; // to be sent, or sent, as a technical correction
};
// Every offline invoice without a KSeF number, the nearest deadline first (then by id).
std::vector<OfflineQueued> offlineQueue(Database& db, std::string* err = nullptr);
// The offline mode's name as the user reads it: "offline24", "offline", "tryb awaryjny".
std::string offlineModeName(OfflineMode mode);

// The warning shown at start for the queued invoices whose deadline is `today` or past:
// "Faktury offline do wysłania do KSeF: FV 1/2027 (termin 2027-01-04), …"; "" when none.
std::string offlineDueWarning(Database& db, const std::string& today);
