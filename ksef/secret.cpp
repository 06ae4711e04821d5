/*
 * Keeps one secret per company NIP in the Secret Service when a session bus is there, and
 * otherwise in a private file of the data folder. save, load and forget each reduce the NIP to its
 * digits and ask serviceWanted anew, so the choice of place follows the environment at each call.
 * save and load fall back to the file when the service gives no result, and note in place_ which
 * place they ended at. The file is replaced through a temporary one and a rename.
 */
#include "ksef/secret.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ksef.h"

namespace ksef {

// The label stays open at its bracket: save adds the digits and ")". For digits 1234567890 the
// item reads "Token KSeF (NIP 1234567890)" and the file is token-ksef-1234567890.
const SecretKind kTokenKind = {
    "pl.kwitomat.TokenKSeF", "token-ksef-", "Token KSeF (NIP ",
    "tokenu KSeF",           "token",       "Wpisz go ponownie w ustawieniach KSeF."};
const SecretKind kOfflineKeyKind = {
    "pl.kwitomat.CertyfikatOfflineKSeF",
    "klucz-offline-ksef-",
    "Kwitomat: klucz certyfikatu offline KSeF (NIP ",
    "klucza certyfikatu offline",
    "klucz",
    "Wczytaj certyfikat ponownie w „Opcje” → „Certyfikat offline KSeF…”."};

namespace {

// libsecret keeps a pointer to the schema for as long as it lives: one per kind, made once.
const SecretSchema* schemaOf(const SecretKind& kind) {
    static const SecretSchema token = {
        kTokenKind.schema,
        SECRET_SCHEMA_NONE,
        {{"nip", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    static const SecretSchema key = {
        kOfflineKeyKind.schema,
        SECRET_SCHEMA_NONE,
        {{"nip", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    // Compared by address, not by content: a store must refer to the global kOfflineKeyKind
    // itself, since a copy of it would get the token's schema.
    return &kind == &kOfflineKeyKind ? &key : &token;
}

std::string systemText(const std::string& what, int err) {
    return what + " (" + std::strerror(err) + ").";
}

// One write may take only part of the data: of 100 bytes it may take 60, and the next call then
// starts at offset 60 with 40 left. A signal (EINTR) just repeats the call; on other errors errno
// is left for the caller's message.
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

SecretStore::SecretStore(const SecretKind& kind, std::string dataFolder, bool useSecretService)
    : kind_(kind), folder_(std::move(dataFolder)), useService_(useSecretService) {
    // filePath adds its own slash, so "/home/a//" becomes "/home/a"; the size test keeps a lone
    // "/".
    while (folder_.size() > 1 && folder_.back() == '/') {
        folder_.pop_back();
    }
}

std::string SecretStore::filePath(const std::string& nip) const {
    return folder_ + "/" + kind_.filePrefix + nipDigits(nip);
}

bool SecretStore::serviceWanted() const {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return useService_ && bus != nullptr && *bus != '\0';
}

bool SecretStore::save(const std::string& nip, const std::string& secret, std::string* error) {
    const std::string digits = nipDigits(nip);
    const std::string what = kind_.what;
    // Without digits the file name would be the bare prefix, the same for every company.
    if (digits.empty()) {
        *error = "Nie można zapisać " + what + ": NIP firmy jest niepoprawny.";
        return false;
    }
    if (serviceWanted()) {
        GError* gerr = nullptr;
        const std::string label = kind_.label + digits + ")";
        if (secret_password_store_sync(schemaOf(kind_), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                       secret.c_str(), nullptr, &gerr, "nip", digits.c_str(),
                                       nullptr) != 0) {
            // An older file copy goes as well: load would return that outdated secret whenever the
            // service does not answer.
            place_ = SecretPlace::SecretService;
            ::unlink(filePath(nip).c_str());
            return true;
        }
        // No secret store answers: the private file, below.
        g_clear_error(&gerr);
    }
    place_ = SecretPlace::File;
    const std::string path = filePath(nip);
    // In the same folder as the target, so that the rename stays within one file system and swaps
    // the file in one step.
    const std::string temp = path + ".nowy";
    ::unlink(temp.c_str());
    // Made new, never through a link, and private before a byte is written, whatever the
    // umask is.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *error = systemText("Nie można zapisać " + what + " w " + temp, errno);
        return false;
    }
    // The order matters: the mode is set before the secret is written, and the data is on disk
    // before the rename makes it the current file.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, secret) && ::fsync(fd) == 0;
    const int err = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        *error = systemText("Nie można zapisać " + what + " w " + path, ok ? errno : err);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> SecretStore::load(const std::string& nip, std::string* error) {
    const std::string digits = nipDigits(nip);
    if (digits.empty()) {
        return std::nullopt;
    }
    const std::string what = kind_.what;
    if (serviceWanted()) {
        GError* gerr = nullptr;
        gchar* secret = secret_password_lookup_sync(schemaOf(kind_), nullptr, &gerr, "nip",
                                                    digits.c_str(), nullptr);
        // No item and a failed lookup both give null here, and both go on to the file.
        g_clear_error(&gerr);
        if (secret != nullptr) {
            std::string out = secret;
            secret_password_free(secret);
            place_ = SecretPlace::SecretService;
            return out;
        }
    }
    place_ = SecretPlace::File;
    const std::string path = filePath(nip);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A file that is not there only means that no secret is kept, so *error stays untouched.
        if (errno != ENOENT) {
            *error = systemText("Nie można odczytać " + what + " z " + path, errno);
        }
        return std::nullopt;
    }
    // Checked on the open descriptor, so the file examined is the one read. Mode 0600 passes; 0640
    // is refused.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        *error = "Plik " + what + " " + path + " może czytać ktoś poza Tobą; " + kind_.noun +
                 " nie został użyty. " + kind_.again;
        return std::nullopt;
    }
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    // A plain memset of a buffer not used again may be optimised away; this call is not.
    OPENSSL_cleanse(buf, sizeof buf);
    ::close(fd);
    return out;
}

void SecretStore::closeSecretService() {
    secret_service_disconnect();
}

bool SecretStore::forget(const std::string& nip, std::string* error) {
    const std::string digits = nipDigits(nip);
    if (serviceWanted() && !digits.empty()) {
        GError* gerr = nullptr;
        secret_password_clear_sync(schemaOf(kind_), nullptr, &gerr, "nip", digits.c_str(), nullptr);
        g_clear_error(&gerr);
    }
    // A file already gone counts as forgotten.
    if (::unlink(filePath(nip).c_str()) != 0 && errno != ENOENT) {
        *error = systemText(std::string("Nie można usunąć ") + kind_.what, errno);
        return false;
    }
    return true;
}

} // namespace ksef
