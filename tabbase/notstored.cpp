/*
 * Turns a failed store into one Polish message and shows it to the user. The result code picks the
 * reason and the engine's own text is added when there is any, while a replaced database file goes
 * to a callback if one is set.
 */
#include "tabbase/notstored.h"

#include <sqlite3.h>

#include "data/database.h"
#include "platform/kit.h"

namespace {

// A function-local static is built on first use, so the setter and the alert share one callback,
// empty until set.
std::function<void()>& fileReplacedAlert() {
    static std::function<void()> show;
    return show;
}

// The cause in words a user can act on; the engine's text follows for whoever helps them.
const char* cause(int rc) {
    if (rc == kFileReplaced) {
        return "Plik bazy danych został usunięty albo zastąpiony innym, gdy program był "
               "uruchomiony.";
    }
    // Extended result codes keep the primary code in the low byte: SQLITE_IOERR_WRITE, 778, masks
    // to 10, SQLITE_IOERR. kFileReplaced is compared whole, before the mask.
    switch (rc & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "Plik bazy danych jest tylko do odczytu albo brak uprawnień do zapisu.";
    case SQLITE_FULL:
        return "Na dysku zabrakło miejsca.";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "Plik bazy danych jest zajęty przez inny program.";
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return "Nie udało się zapisać pliku bazy danych na dysku.";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "Plik bazy danych jest uszkodzony.";
    default:
        return "Baza danych odrzuciła zapis.";
    }
}

} // namespace

std::string notStoredText(int rc, const std::string& engineText) {
    std::string text = std::string("Nie zapisano danych.\n") + cause(rc);
    if (!engineText.empty()) {
        text += "\nKomunikat bazy danych: " + engineText;
    }
    return text;
}

void setFileReplacedAlert(std::function<void()> show) {
    fileReplacedAlert() = std::move(show);
}

void alertNotStored(int rc, const std::string& engineText) {
    // An empty std::function tests false, so the general text is shown.
    if (rc == kFileReplaced && fileReplacedAlert()) {
        fileReplacedAlert()();
        return;
    }
    (new kw::Alert("Kwitomat", notStoredText(rc, engineText).c_str(), "OK", nullptr, nullptr,
                   kw::B_WIDTH_AS_USUAL, kw::B_WARNING_ALERT))
        ->Go();
}
