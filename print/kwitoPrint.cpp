#include "print/kwitoPrint.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/convert.h"
#include "data/database.h"
#include "data/ksef.h"
#include "dialogs/dialFile.h"
#include "platform/kit.h"
#include "tabbase/notstored.h"

namespace {

const char* const jednosci[10] = {"",      "jeden ", "dwa ",    "trzy ",  "cztery ",
                                  "pięć ", "sześć ", "siedem ", "osiem ", "dziewięć "};
const char* const nascie[10] = {"dziesięć ",    "jedenaście ",    "dwanaście ",  "trzynaście ",
                                "czternaście ", "piętnaście ",    "szesnaście ", "siedemnaście ",
                                "osiemnaście ", "dziewiętnaście "};
const char* const dziesiatki[10] = {"",
                                    "",
                                    "dwadzieścia ",
                                    "trzydzieści ",
                                    "czterdzieści ",
                                    "pięćdziesiąt ",
                                    "sześćdziesiąt ",
                                    "siedemdziesiąt ",
                                    "osiemdziesiąt ",
                                    "dziewięćdziesiąt "};
const char* const setki[10] = {"",         "sto ",      "dwieście ",  "trzysta ",  "czterysta ",
                               "pięćset ", "sześćset ", "siedemset ", "osiemset ", "dziewięćset "};

// Groups of three digits above the thousands, as the program abbreviates them.
const char* const groupNames[] = {"", "tys. ", "mln. ", "mld. ", "bln. "};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string trimBlanks(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) {
        --e;
    }
    return s.substr(b, e - b);
}

// A Polish reason for a failed file operation.
std::string reasonFor(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
        return "brak uprawnień do zapisu w tym miejscu";
    case ENOENT:
        return "folder nie istnieje";
    case ENOTDIR:
        return "część ścieżki nie jest folderem";
    case EISDIR:
        return "pod tą nazwą jest folder";
    case ENOSPC:
        return "brak miejsca na dysku";
#ifdef EDQUOT
    case EDQUOT:
        return "przekroczony przydział miejsca na dysku";
#endif
    case EROFS:
        return "system plików jest tylko do odczytu";
    case EFBIG:
        return "plik przekracza dozwolony rozmiar";
    case ENAMETOOLONG:
        return "zbyt długa nazwa pliku";
    case EIO:
        return "błąd wejścia/wyjścia";
    default:
        return std::strerror(err);
    }
}

} // namespace

std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (const char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

std::string utf8Left(const std::string& s, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == chars) {
                return s.substr(0, i);
            }
            ++seen;
        }
    }
    return s;
}

std::string rozbij_tysiac(int n) {
    if (n < 0 || n > 999) {
        return {};
    }
    std::string out = setki[n / 100];
    const int r = n % 100;
    if (r / 10 == 1) {
        out += nascie[r % 10];
    } else {
        out += dziesiatki[r / 10];
        out += jednosci[r % 10];
    }
    return out;
}

std::string slownie(const std::string& amount) {
    std::string text = trimBlanks(amount);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    // Digits, at most one point (a comma counts as one), at least one digit.
    std::string whole;
    std::string fraction;
    bool point = false;
    for (const char c : text) {
        if (isDigit(c)) {
            (point ? fraction : whole) += c;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            return {};
        }
    }
    if (whole.empty() && fraction.empty()) {
        return {};
    }
    // Only the first two decimals count (cut, not rounded); one decimal means tens of grosze.
    int g = 0;
    if (!fraction.empty()) {
        g = (fraction[0] - '0') * 10 + (fraction.size() > 1 ? fraction[1] - '0' : 0);
    }
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "" : whole.substr(firstNonZero);

    std::string out;
    if (whole.size() > 15) {
        // Beyond the named groups: the figure itself stays readable.
        out = whole + " ";
    } else {
        // Groups of three digits from the highest.
        const std::size_t groups = (whole.size() + 2) / 3;
        std::size_t pos = 0;
        for (std::size_t k = groups; k-- > 0;) {
            const std::size_t len = whole.size() - pos - 3 * k;
            const int value = std::stoi(whole.substr(pos, len));
            pos += len;
            if (value != 0) {
                out += rozbij_tysiac(value);
                out += groupNames[k];
            }
        }
    }
    if (out.empty() && g == 0) {
        out = "zero ";
    }
    if (!out.empty()) {
        out += "zł ";
    }
    if (g != 0) {
        out += rozbij_tysiac(g);
        out += "gr";
    }
    if (negative && (!whole.empty() || g != 0)) {
        out = "minus " + out;
    }
    return out;
}

const char* copyLabelFor(int copyKind) {
    switch (copyKind) {
    case 1:
        return "Kopia";
    case 2:
        return "Duplikat";
    default:
        return "Oryginał";
    }
}

kwitoPrint::kwitoPrint(int id, Database* db, int copyNo, std::optional<int> kind)
    : copyNumber(copyNo), invoice(std::make_unique<fakturadat>(db)),
      lines(std::make_unique<pozfaklist>(db)), totals{"0.00", "", "0.00", "0.00"}, dbData(db) {
    copyLabel = copyLabelFor(0);
    if (id <= 0 || db == nullptr) {
        return;
    }
    invoiceId = id;
    const Table t = db->query("SELECT p_typ, p_writepath, p_textcols"
                              ", p_texteol, p_htmltemplate"
                              ", nazwa, adres, kod, miejscowosc, telefon, email"
                              ", nip, regon, bank, konto"
                              " FROM konfiguracja WHERE zrobiona = 1");
    if (!t.ok()) {
        dbErrMsg = t.error;
    }
    if (t.rows > 0) {
        copyKind = toint(t.at(1, 0));
        writePath = t.at(1, 1);
        textCols = toint(t.at(1, 2));
        textEol = toint(t.at(1, 3));
        htmlTemplate = t.at(1, 4);
        seller[S_NAZWA] = t.at(1, 5);
        for (int i = 0; i < 9; ++i) {
            seller[static_cast<std::size_t>(S_ADRES + i)] = t.at(1, 6 + i);
        }
    }
    if (kind) {
        copyKind = *kind;
    }
    copyLabel = copyLabelFor(copyKind);
    invoice->id = invoiceId;
    invoice->fetch();
    lines->fetch(invoiceId);
    if (const KsefRecord k = ksefRecord(*db, invoiceId); !k.numer.empty() && !k.skrot.empty()) {
        ksefCode.numer = k.numer;
        // The NIP of the file sent, which the number begins with, even if the company's changed.
        ksefCode.link = ksefVerifyLink(k.numer.substr(0, 10), invoice->data_wystawienia, k.skrot,
                                       ksefQrHost(ksefEnvironment(*db)));
    }
    // The summary belongs to what is gathered: the outputs are then built from it alone.
    summarize();
}

kwitoPrint::~kwitoPrint() = default;

OutputResult kwitoPrint::Go() {
    return OutputResult::Done;
}

void kwitoPrint::summarize() {
    if (summarized_ || dbData == nullptr) {
        return;
    }
    summarized_ = true;
    auto held = dbData->hold();
    dbData->exec("CREATE TEMPORARY TABLE sumawydruk ( wnetto DECIMAL(12,2), vatid INTEGER, "
                 "wvat DECIMAL(12,2), wbrutto DECIMAL(12,2) )",
                 &dbErrMsg);
    for (pozfakitem* it = lines->first; it != nullptr; it = it->next) {
        const pozfakdata& d = *it->data;
        updateSummary(d.wnetto, d.vatid, d.wvat, d.wbrutto);
    }
    makeSummary();
    dbData->exec("DROP TABLE sumawydruk", &dbErrMsg);
}

void kwitoPrint::updateSummary(const std::string& net, int vatId, const std::string& vat,
                               const std::string& gross) {
    dbData->run("INSERT INTO sumawydruk (wnetto,vatid,wvat,wbrutto) VALUES ( ?1, ?2, ?3, ?4 )",
                {net, vatId, vat, gross}, &dbErrMsg);
}

void kwitoPrint::makeSummary() {
    // The rates are text: +0 orders them by their percentage as a number.
    const Table rows = dbData->query(
        "SELECT DECROUND(SUM(s.wnetto)), v.nazwa, DECROUND(SUM(s.wvat)), DECROUND(SUM(s.wbrutto))"
        " FROM sumawydruk AS s, stawka_vat AS v WHERE v.id = s.vatid GROUP BY s.vatid"
        " ORDER BY v.stawka+0");
    if (!rows.ok()) {
        dbErrMsg = rows.error;
    }
    summaryRows.clear();
    for (int r = 1; r <= rows.rows; ++r) {
        summaryRows.push_back({rows.at(r, 0), rows.at(r, 1), rows.at(r, 2), rows.at(r, 3)});
    }
    summaryCount = static_cast<int>(summaryRows.size());
    const Table sum = dbData->query(
        "SELECT DECROUND(SUM(s.wnetto)), '', DECROUND(SUM(s.wvat)), DECROUND(SUM(s.wbrutto))"
        " FROM sumawydruk AS s, stawka_vat AS v WHERE v.id = s.vatid");
    if (!sum.ok()) {
        dbErrMsg = sum.error;
    }
    for (int c = 0; c < 4; ++c) {
        totals[static_cast<std::size_t>(c)] = sum.at(1, c);
    }
}

std::string kwitoPrint::makeName() const {
    std::string name;
    for (const char c : invoice->nazwa) {
        if (c == '/' || c == '\\') {
            name += '-';
        } else if (c != ' ') {
            name += c;
        }
    }
    if (copyKind == 1) {
        name += "-" + copyLabel + "-" + std::to_string(copyNumber);
    } else if (copyKind == 2) {
        name += "-" + copyLabel;
    }
    return name;
}

OutputResult kwitoPrint::saveToFile(const std::string& suggestedName, const std::string& content) {
    const std::string start =
        dbData->firstCell("SELECT p_writepath FROM konfiguracja WHERE zrobiona = 1", &dbErrMsg);
    const std::string chosen =
        dialFile::SaveDialog("Zapisz wydruk do pliku", start.c_str(), suggestedName.c_str());
    if (chosen.empty()) {
        return OutputResult::Cancelled;
    }
    std::string reason;
    if (!writeFileReplacing(chosen, content, &reason)) {
        const std::string text = "Nie udało się zapisać pliku:\n" + chosen + "\n(" + reason + ")";
        (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                       kw::B_STOP_ALERT))
            ->Go();
        return OutputResult::Failed;
    }
    const std::size_t slash = chosen.rfind('/');
    const std::string folder = slash == std::string::npos ? chosen : chosen.substr(0, slash + 1);
    const int rc = dbData->run("UPDATE konfiguracja SET p_writepath = ?1 WHERE zrobiona = 1",
                               {folder}, &dbErrMsg);
    if (rc != SQLITE_OK) {
        // The file is written; only the folder to offer next time was not kept.
        alertNotStored(rc, dbErrMsg);
    }
    return OutputResult::Done;
}

bool writeFileReplacing(const std::string& path, const std::string& content, std::string* reason) {
    const std::string target = kw::translate_path(path.c_str());
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    auto fail = [&](int err) {
        if (reason != nullptr) {
            *reason = reasonFor(err);
        }
        return false;
    };
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return fail(EISDIR);
    }
    std::string temp = folder + "." + leaf + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return fail(errno);
    }
    // mkstemp makes the file private; an invoice file gets the usual rights.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const char* p = content.data();
    std::size_t left = content.size();
    int err = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(temp.c_str());
        return fail(err);
    }
    return true;
}

std::array<std::string, 11> lineCells(int position, const pozfakdata& d) {
    return {std::to_string(position),
            d.nazwa,
            d.pkwiu,
            d.ilosc,
            d.jm,
            d.rabat,
            d.cnetto,
            d.wnetto,
            d.vatnazwa,
            d.wvat,
            d.wbrutto};
}
