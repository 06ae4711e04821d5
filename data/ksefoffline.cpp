/*
 * Works out by when an invoice issued offline must reach KSeF, and keeps the record of such
 * invoices. Dates travel as YYYY-MM-DD text and become day numbers for arithmetic; offlineDeadline
 * picks the starting day and workingDaysAfter steps forward, asking workingDay, which in turn asks
 * polishHoliday. The zero-padded text sorts in time order, and the comparisons and the queue's
 * ordering rely on that. Both schema steps, the table and then its added column, must have run
 * before the record and queue functions are used.
 */
#include "data/ksefoffline.h"

#include <cstdio>

#include "data/database.h"

namespace {

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int monthDays(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[m - 1] + (m == 2 && leapYear(y) ? 1 : 0);
}

// Digits are checked before std::stoi, which would throw on letters. In the last line the month
// test precedes monthDays, which indexes an array with it. Years before 1583, the first full
// Gregorian year, are refused. The outputs may be filled even when the answer is false.
bool parseDay(const std::string& d, int* y, int* m, int* day) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') {
        return false;
    }
    for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (d[i] < '0' || d[i] > '9') {
            return false;
        }
    }
    *y = std::stoi(d.substr(0, 4));
    *m = std::stoi(d.substr(5, 2));
    *day = std::stoi(d.substr(8, 2));
    return *y >= 1583 && *m >= 1 && *m <= 12 && *day >= 1 && *day <= monthDays(*y, *m);
}

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
long daysFromCivil(int y, int m, int d) {
    // Years are counted from March, so the leap day falls at the end and month lengths follow one
    // formula. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The exact inverse of daysFromCivil: 0 gives doe 135080, yoe 369, doy 306, mp 10 and so
// "1970-01-01".
std::string civilFromDays(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// Ignores parseDay's verdict, so the caller must have validated the day, as workingDay and
// workingDaysAfter do.
long dayNumber(const std::string& day) {
    int y = 0, m = 0, d = 0;
    parseDay(day, &y, &m, &d);
    return daysFromCivil(y, m, d);
}

} // namespace

std::string offlineModeKey(OfflineMode mode) {
    switch (mode) {
    case OfflineMode::Offline:
        return "offline";
    case OfflineMode::Awaria:
        return "awaria";
    case OfflineMode::Offline24:
        break;
    }
    return "offline24";
}

// Any unknown text, "" included, becomes Offline24, the mode with the one-day term that disregards
// an outage's end.
OfflineMode offlineModeFromKey(const std::string& key) {
    if (key == "offline") {
        return OfflineMode::Offline;
    }
    if (key == "awaria") {
        return OfflineMode::Awaria;
    }
    return OfflineMode::Offline24;
}

bool isoDateValid(const std::string& day) {
    int y = 0, m = 0, d = 0;
    return parseDay(day, &y, &m, &d);
}

// For 2025: a = 11, h = 23, l = 6, m = 0, and 23 + 6 + 114 = 143 gives month 143 / 31 = 4 and day
// 143 % 31 + 1 = 20, so "2025-04-20".
std::string easterSunday(int year) {
    // The anonymous Gregorian computus.
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return civilFromDays(daysFromCivil(year, month, day));
}

bool polishHoliday(const std::string& day) {
    int y = 0, m = 0, d = 0;
    if (!parseDay(day, &y, &m, &d)) {
        return false;
    }
    // Month and day packed into one number: 1 November is 1101.
    const int md = m * 100 + d;
    for (const int fixed : {101, 106, 501, 503, 815, 1101, 1111, 1225, 1226}) {
        if (md == fixed) {
            return true;
        }
    }
    // Christmas Eve is a public holiday in Poland only from 2025, so earlier years must not match.
    if (md == 1224 && y >= 2025) {
        return true;
    }
    // The movable feasts are compared as day numbers, so the offsets cross month ends without
    // care: Easter on 2025-04-20 plus 60 is 2025-06-19.
    const long easter = dayNumber(easterSunday(y));
    const long n = daysFromCivil(y, m, d);
    // Easter Sunday and Monday, Pentecost Sunday (+49), Corpus Christi (+60).
    return n == easter || n == easter + 1 || n == easter + 49 || n == easter + 60;
}

// False also for text that is no date. The remainder is shifted by 7 because % keeps the sign: day
// -1, a Wednesday, gives 6 rather than -1.
bool workingDay(const std::string& day) {
    if (!isoDateValid(day)) {
        return false;
    }
    // 1970-01-01 was a Thursday: 0 Thursday … 2 Saturday, 3 Sunday.
    const long weekday = ((dayNumber(day) % 7) + 7) % 7;
    return weekday != 2 && weekday != 3 && !polishHoliday(day);
}

std::string workingDaysAfter(const std::string& day, int count) {
    if (!isoDateValid(day) || count < 1) {
        return {};
    }
    long n = dayNumber(day);
    std::string out;
    while (count > 0) {
        // Steps before testing, so the starting day itself never counts. One working day after
        // 2025-12-23 is 2025-12-29: the 24th to 26th are holidays, the 27th and 28th a weekend.
        out = civilFromDays(++n);
        if (workingDay(out)) {
            --count;
        }
    }
    return out;
}

// An outage's end moves the start only if it is a valid date later than the issue date; otherwise
// the issue date counts. In Awaria an outage ending 2025-12-23 gives 2026-01-08, the seventh
// working day, past New Year and 6 January.
std::string offlineDeadline(OfflineMode mode, const std::string& issueDate,
                            const std::string& endOfOutage) {
    const std::string from =
        mode != OfflineMode::Offline24 && isoDateValid(endOfOutage) && endOfOutage > issueDate
            ? endOfOutage
            : issueDate;
    return workingDaysAfter(from, mode == OfflineMode::Awaria ? 7 : 1);
}

// The column korygowana is not created here; addOfflineCorrectionColumn adds it, and the functions
// reading and writing records name it.
const char* sql_ksef_offline() {
    // One row per invoice issued without KSeF. skrot names the file both codes were made for:
    // when the invoice is written anew its kept file changes and the codes no longer hold.
    return R"sql(
CREATE TABLE IF NOT EXISTS ksef_offline (
	fakturaid INTEGER NOT NULL,
	tryb TEXT NOT NULL,
	termin TEXT NOT NULL,
	skrot TEXT NOT NULL DEFAULT '',
	link TEXT NOT NULL DEFAULT '',
	PRIMARY KEY(fakturaid)
);
)sql";
}

// SQLite's ADD COLUMN has no IF NOT EXISTS and fails on a duplicate name, hence the look at the
// column list first.
int addOfflineCorrectionColumn(Database& db, std::string* error) {
    // A file whose table has the column already (its steps counted anew) keeps it.
    if (!db.firstCell("SELECT name FROM pragma_table_info('ksef_offline')"
                      " WHERE name = 'korygowana'")
             .empty()) {
        return SQLITE_OK;
    }
    // SQLite demands a non-null default for a NOT NULL column added this way; existing rows get
    // '', which offlineQueue reads as no correction.
    return db.exec("ALTER TABLE ksef_offline ADD COLUMN korygowana TEXT NOT NULL DEFAULT '';",
                   error);
}

// Text for display, not for storing: offlineModeFromKey would read "tryb awaryjny" as Offline24.
std::string offlineModeName(OfflineMode mode) {
    return mode == OfflineMode::Awaria ? "tryb awaryjny" : offlineModeKey(mode);
}

OfflineRecord offlineRecord(Database& db, int invoiceId, std::string* err) {
    OfflineRecord r;
    const Table t = db.query("SELECT tryb, termin, skrot, link, korygowana FROM ksef_offline"
                             " WHERE fakturaid = ?1",
                             {invoiceId});
    if (!t.ok() && err != nullptr) {
        *err = t.error;
    }
    if (t.rows >= 1) {
        r.found = true;
        r.mode = offlineModeFromKey(t.at(1, 0));
        r.termin = t.at(1, 1);
        r.skrot = t.at(1, 2);
        r.link = t.at(1, 3);
        r.korygowana = t.at(1, 4);
    }
    return r;
}

// Unlike ksefKeepFile, this overwrites every column of an existing row, so to change one field,
// read the record, alter it and pass it back whole. record.found plays no part.
int offlineKeep(Database& db, int invoiceId, const OfflineRecord& record, std::string* err) {
    return db.run("INSERT INTO ksef_offline (fakturaid, tryb, termin, skrot, link, korygowana)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(fakturaid) DO UPDATE SET"
                  " tryb = ?2, termin = ?3, skrot = ?4, link = ?5, korygowana = ?6",
                  {invoiceId, offlineModeKey(record.mode), record.termin, record.skrot, record.link,
                   record.korygowana},
                  err);
}

int offlineForget(Database& db, int invoiceId, std::string* err) {
    return db.run("DELETE FROM ksef_offline WHERE fakturaid = ?1", {invoiceId}, err);
}

// An invoice leaves the queue once ksef_faktura holds a number for it. The LEFT JOINs keep
// invoices with no kept file or no sending yet, whose NULLs become ''; the plain JOIN drops
// records whose invoice is gone. offlineDueWarning depends on the order by termin.
std::vector<OfflineQueued> offlineQueue(Database& db, std::string* err) {
    std::vector<OfflineQueued> out;
    const Table t = db.query("SELECT o.fakturaid, f.nazwa, f.data_wystawienia, o.tryb, o.termin,"
                             " COALESCE(w.stan, ''), COALESCE(w.opis, ''), o.korygowana"
                             " FROM ksef_offline o JOIN faktura f ON f.id = o.fakturaid"
                             " LEFT JOIN ksef_faktura k ON k.fakturaid = o.fakturaid"
                             " LEFT JOIN ksef_wysylka w ON w.fakturaid = o.fakturaid"
                             " WHERE COALESCE(k.numer, '') = ''"
                             " ORDER BY o.termin, o.fakturaid");
    if (!t.ok() && err != nullptr) {
        *err = t.error;
    }
    for (int r = 1; r <= t.rows; ++r) {
        OfflineQueued q;
        q.fakturaid = std::stoi(t.at(r, 0));
        q.nazwa = t.at(r, 1);
        q.dataWystawienia = t.at(r, 2);
        q.mode = offlineModeFromKey(t.at(r, 3));
        q.termin = t.at(r, 4);
        q.stan = t.at(r, 5);
        q.opis = t.at(r, 6);
        q.correction = !t.at(r, 7).empty();
        out.push_back(q);
    }
    return out;
}

// today must be YYYY-MM-DD, as it is compared as text. Deadlines already past and those falling
// today are both listed: on 2025-12-29 a termin of 2025-12-29 is named, one of 2025-12-30 ends the
// loop.
std::string offlineDueWarning(Database& db, const std::string& today) {
    std::string list;
    for (const OfflineQueued& q : offlineQueue(db)) {
        if (q.termin > today) {
            break; // ordered by deadline
        }
        list += (list.empty() ? "" : ", ") + q.nazwa + " (termin " + q.termin + ")";
    }
    return list.empty() ? std::string() : "Faktury offline do wysłania do KSeF: " + list;
}
