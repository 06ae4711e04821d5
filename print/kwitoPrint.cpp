/*
 * Keeps what the outputs of an invoice have in common and writes finished content to disk. The
 * constructor settles the copy kind and its label, makeName() derives the middle of the file name,
 * and a derived class passes the full name and the content to saveToFile(). That one offers the
 * last folder, asks the user and leaves the writing to writeFileReplacing(), whose errno values
 * reasonFor() puts into words. The result tells the caller whether the user gave up or has already
 * seen an alert.
 */
#include "print/kwitoPrint.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "data/clock.h"
#include "data/database.h"
#include "dialogs/dialFile.h"
#include "platform/kit.h"
#include "tabbase/notstored.h"

namespace {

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

// document is moved into doc first, because doc is the first member declared; what follows
// therefore reads doc and not the emptied parameter. copyLabel likewise relies on copyKind being
// declared before it. Reordering these members in the class would break both.
kwitoPrint::kwitoPrint(invoice::Document document, Database* db, int copyNo,
                       std::optional<int> kind)
    : doc(std::move(document)), copyKind(kind ? *kind : doc.settings.copyKind),
      textCols(doc.settings.textCols), textEol(doc.settings.textEol), copyNumber(copyNo),
      copyLabel(copyLabelFor(copyKind)), invoiceId(doc.id),
      dbData(db), ksefCode{doc.ksef.link, doc.ksef.numer, doc.ksef.offline, doc.ksef.certLink} {
    // A duplicate states the day it is made, as the law requires.
    if (copyKind == 2) {
        copyLabel += " z dnia " + kwClock::today();
    }
}

kwitoPrint::~kwitoPrint() = default;

OutputResult kwitoPrint::Go() {
    return OutputResult::Done;
}

std::string kwitoPrint::makeName() const {
    std::string name;
    for (const char c : doc.header.nazwa) {
        if (c == '/' || c == '\\') {
            name += '-';
        } else if (c != ' ') {
            name += c;
        }
    }
    if (copyKind == 1) {
        name += "-" + std::string(copyLabelFor(copyKind)) + "-" + std::to_string(copyNumber);
    } else if (copyKind == 2) {
        // The name takes copyLabelFor() and not copyLabel, whose text for a duplicate also holds
        // the date.
        name += "-" + std::string(copyLabelFor(copyKind));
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
    // The trailing slash stays: "/home/a/f.txt" is remembered as "/home/a/".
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
    // A folder of that name is caught here, before a temporary file exists.
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return fail(EISDIR);
    }
    // mkstemp() overwrites the X's in place, so temp then holds the real name for rename() and
    // unlink(): "/home/a/f.txt" is written as "/home/a/.f.txt." and six characters. The file lies
    // beside its target because rename() cannot cross file systems.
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
    // write() may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from where it stopped.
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
    // The data is forced to disk before the rename; otherwise a crash could leave the chosen name
    // on an incomplete file.
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    // Closed after a failed write too, but the first error is the one reported.
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
    }
    // err was saved earlier, so unlink() cannot change the reason reported.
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
