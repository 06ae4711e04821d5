/*
 * Reads a KSeF certificate with its private key, keeps the two apart (certificate in the settings,
 * key in the key store) and uses them to sign the certificate link of invoices issued offline.
 * Both ways in, from the user's files and from what was kept, end in readOfflineCertificate, which
 * makes the checks and fills keyPem last. Issuing and correcting then follow one path: make the
 * invoice file, hash it, sign a link naming that hash, and store file and record in one
 * transaction. Failures come back as Polish text, in the certificate's error field or through an
 * error pointer.
 */
#include "ksef/offline.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <libsecret/secret.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "data/database.h"
#include "data/ksef.h"
#include "data/sha256.h"
#include "invoice/document.h"
#include "ksef/crypto.h"

namespace ksef {

namespace {

// One deleter for the OpenSSL types used here, with an overload for each, so Owned needs no second
// template argument. The certificate stack is popped and its elements freed with it; freeing the
// stack alone would leak the certificates inside.
struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(PKCS12* p) const { PKCS12_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;

// The BIO reads the string's bytes in place, without a copy, so the string must outlive the BIO
// and stay unchanged. Never pass a temporary here.
Owned<BIO> memoryOf(const std::string& bytes) {
    return Owned<BIO>(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Hands OpenSSL the password typed; never a prompt on the terminal.
int passwordCallback(char* buf, int size, int, void* user) {
    const std::string& password = *static_cast<const std::string*>(user);
    // A password that does not fit is refused, not cut short: a truncated one would just fail
    // later as a wrong password. The comparison is strict, so with a buffer of 1024 bytes the
    // longest password accepted is 1023.
    if (size <= 0 || password.size() >= static_cast<std::size_t>(size)) {
        return 0;
    }
    std::memcpy(buf, password.data(), password.size());
    return static_cast<int>(password.size());
}

// Searches the whole text and not just its start, because PEM files may carry readable lines
// before the first block. Everything else is treated as binary DER by readOfflineCertificate.
bool looksPem(const std::string& bytes) {
    return bytes.find("-----BEGIN ") != std::string::npos;
}

// Two digits per byte, high half first, with leading zeros kept: the bytes 0x01 0xAB give "01AB".
// The certificate link contains this text, so its form must not change.
std::string hexOf(const unsigned char* data, int size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// BIO_get_mem_data gives a pointer into the BIO's own buffer, so the text is copied into the
// result before the BIO is freed.
std::string pemOfCertificate(X509* x) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), x);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

// With no cipher given, the key is written as unencrypted PKCS#8. The BIO's buffer is wiped once
// copied, which leaves the returned string as the plain text the caller must look after.
std::string pemOfKey(EVP_PKEY* key) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    std::string out(data, static_cast<std::size_t>(n));
    OPENSSL_cleanse(data, static_cast<std::size_t>(n));
    return out;
}

// Certificate times are in UTC, hence timegm; mktime would shift them by the local time zone. A
// missing or unreadable time gives 0, which as an expiry date makes the certificate count as
// expired.
std::time_t timeOf(const ASN1_TIME* t) {
    struct tm tm {};
    if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) {
        return 0;
    }
    return timegm(&tm);
}

std::string subjectOf(X509* x) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    // Dropping ESC_MSB from the RFC 2253 flags keeps bytes above 127 as they are, so Polish
    // letters stay readable instead of turning into backslash and hex pairs.
    X509_NAME_print_ex(bio.get(), X509_get_subject_name(x), 0,
                       XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

// What the key usage says of the KSeF type; the documentation: Offline carries
// Non-Repudiation, Authentication Digital Signature.
std::string typeProblem(X509* x) {
    // OpenSSL returns all bits set when the extension is absent, so the usage means something only
    // together with the EXFLAG_KUSAGE flag. Without that test a certificate with no key usage
    // would be reported as one of type Authentication.
    const uint32_t usage = X509_get_key_usage(x);
    const bool present = (X509_get_extension_flags(x) & EXFLAG_KUSAGE) != 0;
    // Non-Repudiation must stand without Digital Signature. A certificate carrying both bits falls
    // through to the next test and is refused as Authentication; one with neither gets the last
    // message.
    if (present && (usage & KU_NON_REPUDIATION) != 0 && (usage & KU_DIGITAL_SIGNATURE) == 0) {
        return {};
    }
    if (present && (usage & KU_DIGITAL_SIGNATURE) != 0) {
        return "To jest certyfikat KSeF typu Authentication, służący tylko do uwierzytelniania. "
               "Do podpisu kodu KOD II potrzebny jest certyfikat typu Offline.";
    }
    return "Ten certyfikat nie jest certyfikatem KSeF typu Offline (nie ma użycia klucza "
           "Non-Repudiation).";
}

// Returns "" for a usable key and sets *ec only then; on refusal *ec keeps its value. An RSA key
// of 2047 bits is refused, one of 2048 accepted. OpenSSL calls the P-256 curve "prime256v1", so
// other EC curves fail the name comparison.
std::string keyProblem(EVP_PKEY* key, bool* ec) {
    const int id = EVP_PKEY_get_base_id(key);
    if (id == EVP_PKEY_RSA && EVP_PKEY_get_bits(key) >= 2048) {
        *ec = false;
        return {};
    }
    if (id == EVP_PKEY_EC) {
        char curve[64] = {0};
        std::size_t len = 0;
        if (EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &len) == 1 &&
            std::string(curve) == "prime256v1") {
            *ec = true;
            return {};
        }
    }
    return "Klucz certyfikatu musi być kluczem RSA o długości co najmniej 2048 bitów albo "
           "kluczem EC na krzywej P-256.";
}

// A file that cannot be opened leaves the stream failed without end of file, so *ok becomes false.
// An empty file can still give true with "", which is why loadOfflineCertificate also tests for
// empty text.
std::string readFile(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    *ok = in.good() || in.eof();
    return s.str();
}

// Save, load and forget must use this same schema: its name and the "nip" attribute together find
// the stored key. Renaming either would leave keys already stored out of reach. The null entry
// ends the attribute list.
const SecretSchema* keySchema() {
    static const SecretSchema s = {
        "pl.kwitomat.CertyfikatOfflineKSeF",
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
    return &s;
}

// Takes the error number as an argument because later calls may overwrite errno before the text is
// built.
std::string systemText(const std::string& what, int err) {
    return what + " (" + std::strerror(err) + ").";
}

} // namespace

std::string utcDay(std::time_t t) {
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// Works in two stages: first it gets a certificate and a key out of whichever format came, then it
// runs the checks as one chain where the first failure sets the error. The descriptive fields are
// filled before the checks, so a refused certificate still shows its serial, subject and dates,
// but has no keyPem.
OfflineCertificate readOfflineCertificate(const std::string& certBytes, const std::string& keyBytes,
                                          const std::string& password, std::time_t now) {
    OfflineCertificate out;
    Owned<X509> cert;
    Owned<EVP_PKEY> key;
    // The callback receives its password through a plain void pointer, which the const parameter
    // cannot become without a cast, so a local copy is passed.
    std::string pass = password;
    ERR_clear_error();
    if (looksPem(certBytes)) {
        Owned<BIO> bio = memoryOf(certBytes);
        cert.reset(PEM_read_bio_X509(bio.get(), nullptr, passwordCallback, &pass));
        // With no separate key file the same bytes are read a second time through a new BIO. That
        // starts again from the beginning, so the key may stand before or after the certificate in
        // the file.
        const std::string& keySource = keyBytes.empty() ? certBytes : keyBytes;
        Owned<BIO> kbio = memoryOf(keySource);
        key.reset(PEM_read_bio_PrivateKey(kbio.get(), nullptr, passwordCallback, &pass));
    } else {
        // The d2i functions move the pointer they are given, so the PKCS#12 attempt and the later
        // plain DER attempt each start from a pointer of their own.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(certBytes.data());
        Owned<PKCS12> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(certBytes.size())));
        if (p12) {
            X509* c = nullptr;
            EVP_PKEY* k = nullptr;
            STACK_OF(X509)* chain = nullptr;
            // Bytes that decode as PKCS#12 but do not open end here with their own alert. Going on
            // to the DER attempt would report a missing certificate and hide the likely cause, a
            // wrong password.
            if (PKCS12_parse(p12.get(), password.c_str(), &k, &c, &chain) != 1) {
                ERR_clear_error();
                out.error = "Nie można otworzyć pliku PKCS#12: złe hasło albo plik uszkodzony.";
                return out;
            }
            // The chain is not used, but PKCS12_parse hands it over to the caller, so it is owned
            // here to be freed.
            Owned<STACK_OF(X509)> chainOwned(chain);
            cert.reset(c);
            key.reset(k);
        } else {
            const unsigned char* d = reinterpret_cast<const unsigned char*>(certBytes.data());
            cert.reset(d2i_X509(nullptr, &d, static_cast<long>(certBytes.size())));
            if (!keyBytes.empty()) {
                Owned<BIO> kbio = memoryOf(keyBytes);
                key.reset(PEM_read_bio_PrivateKey(kbio.get(), nullptr, passwordCallback, &pass));
            }
        }
    }
    OPENSSL_cleanse(pass.data(), pass.size());
    ERR_clear_error();
    if (!cert) {
        out.error = "Plik nie zawiera certyfikatu (PEM ani PKCS#12).";
        return out;
    }
    out.certificatePem = pemOfCertificate(cert.get());
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert.get());
    out.serial = hexOf(serial->data, serial->length);
    out.subject = subjectOf(cert.get());
    out.validFrom = timeOf(X509_get0_notBefore(cert.get()));
    out.validTo = timeOf(X509_get0_notAfter(cert.get()));
    // The order decides which alert the user sees. Type and dates come before the key, so someone
    // who picked an Authentication certificate learns that even when the password was also wrong.
    // Both ends of the validity period count as valid: now equal to validTo still passes.
    if (std::string t = typeProblem(cert.get()); !t.empty()) {
        out.error = t;
    } else if (now > out.validTo) {
        out.error = "Certyfikat wygasł " + utcDay(out.validTo) +
                    ". Pobierz z KSeF nowy certyfikat typu Offline.";
    } else if (now < out.validFrom) {
        out.error = "Certyfikat jest ważny dopiero od " + utcDay(out.validFrom) + ".";
    } else if (!key) {
        out.error = "Nie można odczytać klucza prywatnego certyfikatu: złe hasło albo brak "
                    "klucza w pliku.";
    } else if (X509_check_private_key(cert.get(), key.get()) != 1) {
        ERR_clear_error();
        out.error = "Klucz prywatny nie pasuje do certyfikatu.";
    } else if (std::string k = keyProblem(key.get(), &out.ec); !k.empty()) {
        out.error = k;
    } else {
        // The one place keyPem is set, after the checks have passed. OfflineCertificate::ok()
        // relies on this.
        out.keyPem = pemOfKey(key.get());
    }
    return out;
}

// An unreadable or empty file is reported by its path before any parsing. An empty keyFile leaves
// key empty, which tells readOfflineCertificate to look for the key in the certificate's own
// bytes.
OfflineCertificate loadOfflineCertificate(const std::string& certFile, const std::string& keyFile,
                                          const std::string& password, std::time_t now) {
    bool ok = false;
    const std::string cert = readFile(certFile, &ok);
    if (!ok || cert.empty()) {
        OfflineCertificate out;
        out.error = "Nie można odczytać pliku " + certFile + ".";
        return out;
    }
    std::string key;
    if (!keyFile.empty()) {
        key = readFile(keyFile, &ok);
        if (!ok || key.empty()) {
            OfflineCertificate out;
            out.error = "Nie można odczytać pliku " + keyFile + ".";
            return out;
        }
    }
    OfflineCertificate out = readOfflineCertificate(cert, key, password, now);
    // The key text read from its own file is wiped as soon as it has been parsed; the result
    // carries its own PEM form of the key.
    OPENSSL_cleanse(key.data(), key.size());
    return out;
}

// The signature covers the link without its scheme, exactly as signedPart is built, and is then
// appended as the last path segment. Any change to the text after signing, even in letter case,
// would make the signature fail to verify.
std::string certificateLink(const std::string& qrHost, const LinkContext& context,
                            const std::string& sellerNip, const std::string& serial,
                            const std::string& fileHash, const std::string& keyPem,
                            std::string* error) {
    const std::string signedPart = qrHost + "/certificate/" + context.type + "/" + context.value +
                                   "/" + nipDigits(sellerNip) + "/" + serial + "/" + fileHash;
    std::string empty;
    Owned<BIO> bio = memoryOf(keyPem);
    // The key is expected unencrypted, as pemOfKey writes it. The callback is still given, so that
    // an encrypted key fails here instead of making OpenSSL ask on the terminal.
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, passwordCallback, &empty));
    // Empties OpenSSL's error queue, so that a later call does not meet this failure's entries,
    // and returns the empty link that callers test for.
    const auto fail = [&](const std::string& why) {
        ERR_clear_error();
        *error = why;
        return std::string();
    };
    if (!key) {
        return fail("Nie można odczytać klucza certyfikatu offline.");
    }
    const bool ec = EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_EC;
    Owned<EVP_MD_CTX> md(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    if (!md || EVP_DigestSignInit(md.get(), &pctx, EVP_sha256(), nullptr, key.get()) != 1) {
        return fail("Nie można podpisać kodu KOD II.");
    }
    // PSS must be set explicitly, since an RSA key otherwise signs with PKCS#1 v1.5 padding. The
    // salt of 32 bytes equals the length of a SHA-256 digest. The context pctx belongs to md and
    // is not freed separately.
    if (!ec && (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
                EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) != 1 ||
                EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32) != 1)) {
        return fail("Nie można podpisać kodu KOD II (RSASSA-PSS).");
    }
    std::size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(signedPart.data());
    // The first call, with no buffer, gives the largest size the signature can have. The second
    // writes it and sets the true size, which for ECDSA may be smaller because DER lengths vary,
    // hence the resize after it.
    if (EVP_DigestSign(md.get(), nullptr, &size, data, signedPart.size()) != 1) {
        return fail("Nie można podpisać kodu KOD II.");
    }
    std::string sig(size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sig.data());
    if (EVP_DigestSign(md.get(), out, &size, data, signedPart.size()) != 1) {
        return fail("Nie można podpisać kodu KOD II.");
    }
    sig.resize(size);
    if (ec) {
        // DER SEQUENCE of r and s to the fixed 32 + 32 bytes (IEEE P1363).
        const unsigned char* p = reinterpret_cast<const unsigned char*>(sig.data());
        Owned<ECDSA_SIG> es(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(sig.size())));
        if (!es) {
            return fail("Nie można podpisać kodu KOD II (ECDSA).");
        }
        std::string fixed(64, '\0');
        auto* f = reinterpret_cast<unsigned char*>(fixed.data());
        // Each number is padded on the left with zeros to 32 bytes: an r that needs 31 bytes gets
        // one zero byte in front. Without the padding s would not start at byte 32 and a verifier
        // would split the signature wrongly.
        if (BN_bn2binpad(ECDSA_SIG_get0_r(es.get()), f, 32) != 32 ||
            BN_bn2binpad(ECDSA_SIG_get0_s(es.get()), f + 32, 32) != 32) {
            return fail("Nie można podpisać kodu KOD II (ECDSA).");
        }
        sig = fixed;
    }
    return "https://" + signedPart + "/" +
           base64url(reinterpret_cast<const std::uint8_t*>(sig.data()), sig.size());
}

OfflineKeyStore::OfflineKeyStore(std::string dataFolder, bool useSecretService)
    : folder_(std::move(dataFolder)), useService_(useSecretService) {
    // Drops trailing slashes so that filePath can add its own: "/a/b//" becomes "/a/b". The size
    // test keeps the root folder "/" from becoming empty.
    while (folder_.size() > 1 && folder_.back() == '/') {
        folder_.pop_back();
    }
}

std::string OfflineKeyStore::filePath(const std::string& nip) const {
    return folder_ + "/klucz-offline-ksef-" + nipDigits(nip);
}

// The Secret Service is reached over the session bus, so without a bus address the store goes
// straight to the file.
bool OfflineKeyStore::serviceWanted() const {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return useService_ && bus != nullptr && *bus != '\0';
}

// Tries the Secret Service first and falls back to the file when the service is not wanted or does
// not take the key. After success in the service the file from an earlier fallback is removed, so
// that no second copy stays on disk.
bool OfflineKeyStore::save(const std::string& nip, const std::string& keyPem, std::string* error) {
    const std::string digits = nipDigits(nip);
    if (digits.empty()) {
        *error = "Nie można zapisać klucza certyfikatu offline: brak poprawnego NIP firmy.";
        return false;
    }
    if (serviceWanted()) {
        GError* gerr = nullptr;
        const std::string label = "Kwitomat: klucz certyfikatu offline KSeF " + digits;
        if (secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                       keyPem.c_str(), nullptr, &gerr, "nip", digits.c_str(),
                                       nullptr)) {
            ::unlink(filePath(nip).c_str());
            return true;
        }
        g_clear_error(&gerr); // no store at hand: the private file
    }
    const std::string path = filePath(nip);
    const std::string temp = path + ".nowy";
    ::unlink(temp.c_str());
    // The key is written to a new file beside the final one. O_EXCL with O_NOFOLLOW makes sure the
    // file is created here and not an existing file or link, which could have other permissions or
    // point elsewhere.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *error = systemText("Nie można zapisać klucza certyfikatu offline w " + temp, errno);
        return false;
    }
    // The mode given to open is reduced by the process's umask; fchmod sets exactly 0600 before
    // the first byte of the key is written.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    std::size_t done = 0;
    while (ok && done < keyPem.size()) {
        // One write may take only part of the data, so the loop goes on from the bytes already
        // done. An interrupted call is repeated; a result of 0 or another error ends the loop as a
        // failure.
        const ssize_t n = ::write(fd, keyPem.data() + done, keyPem.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // The data is flushed to disk before the rename, so that a crash does not leave the final name
    // on an incomplete file. Until the rename, a key saved earlier stays untouched.
    ok = ok && ::fsync(fd) == 0;
    // Saved at once because close may change errno; the message below uses it when the failure
    // came before the rename.
    const int err = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        *error =
            systemText("Nie można zapisać klucza certyfikatu offline w " + path, ok ? errno : err);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Looks in the same two places as save. An empty result with *error untouched means that no key is
// kept; keptOfflineCertificate depends on this to choose its message.
std::optional<std::string> OfflineKeyStore::load(const std::string& nip, std::string* error) {
    const std::string digits = nipDigits(nip);
    if (digits.empty()) {
        return std::nullopt;
    }
    // A service that fails or has no such key is not an error yet: the key may have been saved to
    // the file while no service was running.
    if (serviceWanted()) {
        GError* gerr = nullptr;
        gchar* found = secret_password_lookup_sync(keySchema(), nullptr, &gerr, "nip",
                                                   digits.c_str(), nullptr);
        g_clear_error(&gerr);
        if (found != nullptr) {
            std::string out(found);
            secret_password_free(found);
            return out;
        }
    }
    const int fd = ::open(filePath(nip).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            *error = systemText("Nie można odczytać klucza certyfikatu offline", errno);
        }
        return std::nullopt;
    }
    std::string out;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    OPENSSL_cleanse(buf, sizeof buf);
    ::close(fd);
    return out;
}

// Clears both places, since the key may have been saved to either at different times. A file that
// does not exist counts as removed, so the call can be repeated.
bool OfflineKeyStore::forget(const std::string& nip, std::string* error) {
    const std::string digits = nipDigits(nip);
    if (serviceWanted() && !digits.empty()) {
        GError* gerr = nullptr;
        secret_password_clear_sync(keySchema(), nullptr, &gerr, "nip", digits.c_str(), nullptr);
        g_clear_error(&gerr);
    }
    if (::unlink(filePath(nip).c_str()) != 0 && errno != ENOENT) {
        *error = systemText("Nie można usunąć klucza certyfikatu offline", errno);
        return false;
    }
    return true;
}

// The key is saved first, so when that fails the settings still hold the previous certificate.
// Should a certificate and a key from different saves ever meet, keptOfflineCertificate refuses
// them as not matching.
bool keepOfflineCertificate(Database& db, OfflineKeyStore& store, const std::string& nip,
                            const OfflineCertificate& cert, std::string* error) {
    if (!cert.ok()) {
        *error = cert.error.empty() ? "Certyfikat nie ma klucza prywatnego." : cert.error;
        return false;
    }
    if (!store.save(nip, cert.keyPem, error)) {
        return false;
    }
    std::string err;
    if (ksefSetSetting(db, "certyfikat_offline", cert.certificatePem, &err) != SQLITE_OK) {
        *error = "Nie udało się zapisać certyfikatu offline w bazie: " + err;
        return false;
    }
    return true;
}

// The key goes first: if it cannot be removed, the certificate stays in the settings and the user
// can try again. An empty setting is what keptOfflineCertificate takes for no certificate.
bool forgetOfflineCertificate(Database& db, OfflineKeyStore& store, const std::string& nip,
                              std::string* error) {
    if (!store.forget(nip, error)) {
        return false;
    }
    std::string err;
    if (ksefSetSetting(db, "certyfikat_offline", "", &err) != SQLITE_OK) {
        *error = "Nie udało się usunąć certyfikatu offline z bazy: " + err;
        return false;
    }
    return true;
}

OfflineCertificate keptOfflineCertificate(Database& db, OfflineKeyStore& store,
                                          const std::string& nip, std::time_t now) {
    const std::string pem = ksefSetting(db, "certyfikat_offline");
    std::string error;
    // The key store is asked only when a certificate is kept, which spares a needless call to the
    // Secret Service.
    const std::optional<std::string> key = pem.empty() ? std::nullopt : store.load(nip, &error);
    if (pem.empty() || !key) {
        OfflineCertificate out;
        out.error = !error.empty()
                        ? error
                        : "Nie wczytano certyfikatu KSeF typu Offline (Ustawienia KSeF).";
        return out;
    }
    // Runs all the checks again, so a certificate that was valid when kept comes back with an
    // error once it has expired. No password is passed because the stored key is unencrypted.
    return readOfflineCertificate(pem, *key, {}, now);
}

// cert.ok() reflects the checks made when the certificate was read; the dates are not compared
// again here, so pass one read recently. Nothing is stored until the file, link and deadline are
// all at hand.
bool issueOffline(Database& db, int invoiceId, OfflineMode mode, const OfflineCertificate& cert,
                  std::string* error, const std::string& endOfOutage) {
    if (!cert.ok()) {
        *error = cert.error.empty() ? "Brak certyfikatu KSeF typu Offline." : cert.error;
        return false;
    }
    const std::string xml = makeKsefFile(db, invoiceId, error);
    if (xml.empty()) {
        return false;
    }
    const invoice::Document doc = invoice::gather(db, invoiceId);
    const std::string sellerNip = nipDigits(doc.seller.nip);
    // The hash is taken from the very text that is stored below. Making the file a second time
    // could give other bytes, and the link would then name a file that does not exist.
    const std::string hash = sha256Base64url(xml);
    OfflineRecord rec;
    rec.mode = mode;
    rec.termin = offlineDeadline(mode, doc.header.data_wystawienia, endOfOutage);
    rec.skrot = hash;
    rec.link = certificateLink(ksefQrHost(ksefEnvironment(db)), LinkContext{"Nip", sellerNip},
                               sellerNip, cert.serial, hash, cert.keyPem, error);
    if (rec.link.empty()) {
        return false;
    }
    if (rec.termin.empty()) {
        *error = "Faktura nie ma poprawnej daty wystawienia.";
        return false;
    }
    // The file and the codes made for it go in together.
    Database::Transaction t(db);
    std::string err;
    // The steps stop at the first failure. When err is still empty the failure was in the commit
    // or left no text, so the database's last error is shown instead.
    if (ksefKeepFile(db, invoiceId, xml, &err) != SQLITE_OK ||
        offlineKeep(db, invoiceId, rec, &err) != SQLITE_OK || t.commit() != SQLITE_OK) {
        *error = "Nie udało się zapisać faktury offline: " + (err.empty() ? db.lastError() : err);
        return false;
    }
    return true;
}

bool prepareTechnicalCorrection(Database& db, int invoiceId, const OfflineCertificate& cert,
                                std::string* error) {
    // Starts from the stored record and replaces just the hash, the link and the corrected hash,
    // so the mode and the deadline set by issueOffline are carried over.
    OfflineRecord rec = offlineRecord(db, invoiceId);
    const SendRecord sent = sendRecord(db, invoiceId);
    if (!rec.found || sent.state != SendState::Rejected || !sent.offline) {
        *error = "Korektę techniczną wysyła się tylko za fakturę offline odrzuconą przez KSeF.";
        return false;
    }
    if (!cert.ok()) {
        *error = cert.error.empty() ? "Brak certyfikatu KSeF typu Offline." : cert.error;
        return false;
    }
    // The first rejected file stays the one corrected: the buyer holds codes naming it.
    const std::string corrected = rec.korygowana.empty() ? sent.hash : rec.korygowana;
    if (corrected.empty()) {
        *error = "Nie wiadomo, jaki plik KSeF odrzucił: brak jego skrótu.";
        return false;
    }
    const std::string xml = makeKsefFile(db, invoiceId, error);
    if (xml.empty()) {
        return false;
    }
    // Compares in standard Base64, the form in which the corrected hash is kept, while the link
    // and rec.skrot use the URL form. The two alphabets differ in two characters, so comparing
    // across them could miss an identical file.
    if (sha256Base64(xml) == corrected) {
        *error = "Nowy plik faktury jest taki sam jak odrzucony.";
        return false;
    }
    const invoice::Document doc = invoice::gather(db, invoiceId);
    const std::string sellerNip = nipDigits(doc.seller.nip);
    rec.skrot = sha256Base64url(xml);
    rec.korygowana = corrected;
    rec.link = certificateLink(ksefQrHost(ksefEnvironment(db)), LinkContext{"Nip", sellerNip},
                               sellerNip, cert.serial, rec.skrot, cert.keyPem, error);
    if (rec.link.empty()) {
        return false;
    }
    Database::Transaction t(db);
    std::string err;
    if (ksefKeepFile(db, invoiceId, xml, &err) != SQLITE_OK ||
        offlineKeep(db, invoiceId, rec, &err) != SQLITE_OK || t.commit() != SQLITE_OK) {
        *error =
            "Nie udało się zapisać korekty technicznej: " + (err.empty() ? db.lastError() : err);
        return false;
    }
    return true;
}

// Keeps the order offlineQueue gives and passes the options on unchanged.
BatchResult sendOfflineQueue(Database& db, Client& client, SendOptions options) {
    std::vector<int> ids;
    for (const OfflineQueued& q : offlineQueue(db)) {
        ids.push_back(q.fakturaid);
    }
    return sendBatch(db, client, ids, options);
}

} // namespace ksef
