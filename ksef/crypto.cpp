/*
 * Wraps OpenSSL's EVP and X.509 calls in functions that take and return std::string as a byte
 * buffer: Base64, hashing, random bytes, certificates, RSA-OAEP and AES-CBC. A certificate comes
 * in as Base64 DER and is parsed anew for each inspection or RSA encryption, so nothing is kept
 * between calls. Certificate and RSA failures come back as Polish text, while a failure of the
 * random source or of AES throws.
 */
#include "ksef/crypto.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <stdexcept>
#include <vector>

#include "data/sha256.h"

namespace ksef {

namespace {

const unsigned char* bytesOf(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Null stands for bad Base64, empty input and unparsable DER alike, so callers need one check.
// Empty text decodes successfully, hence the separate test for empty bytes.
std::unique_ptr<X509, X509Free> certificate(const std::string& derBase64) {
    bool ok = false;
    const std::string der = unbase64(derBase64, &ok);
    if (!ok || der.empty()) {
        return nullptr;
    }
    // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a local one.
    const unsigned char* p = bytesOf(der);
    return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// Gives 0 for a missing or unreadable time. The broken-down time is in UTC, so timegm is needed;
// mktime would shift it by the local zone.
std::time_t timeOf(const ASN1_TIME* t) {
    std::tm tm{};
    if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) {
        return 0;
    }
    return timegm(&tm);
}

} // namespace

std::string base64(const std::string& bytes) {
    if (bytes.empty()) {
        return {};
    }
    // Four characters for every three bytes begun: 10 bytes give 4 * (12 / 3) = 16.
    // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(bytes),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Failure and empty input both return an empty string; only ok, which may be null, tells them
// apart.
std::string unbase64(const std::string& text, bool* ok) {
    if (ok != nullptr) {
        *ok = false;
    }
    if (text.size() % 4 != 0) {
        return {};
    }
    if (text.empty()) {
        if (ok != nullptr) {
            *ok = true;
        }
        return {};
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(text),
                                  static_cast<int>(text.size()));
    if (n < 0) {
        return {};
    }
    // EVP_DecodeBlock counts the padding as data.
    std::size_t size = static_cast<std::size_t>(n);
    // "TQ==" decodes to n = 3, and its two "=" bring the size down to the 1 real byte.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) {
        --size;
    }
    out.resize(size);
    if (ok != nullptr) {
        *ok = true;
    }
    return out;
}

std::string sha256Base64(const std::string& bytes) {
    const auto digest = sha256(bytes);
    return base64(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    // Throwing keeps the zero-filled buffer from ever being used as a key or IV.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    return out;
}

// The dates are only reported, not compared with the present. An unreadable date stays 0 and does
// not clear ok, which depends on the key alone.
CertificateInfo inspectCertificate(const std::string& derBase64) {
    CertificateInfo info;
    const auto x = certificate(derBase64);
    if (!x) {
        info.error = "Certyfikat klucza publicznego KSeF jest nieczytelny.";
        return info;
    }
    info.validFrom = timeOf(X509_get0_notBefore(x.get()));
    info.validTo = timeOf(X509_get0_notAfter(x.get()));
    info.ok = X509_get0_pubkey(x.get()) != nullptr;
    if (!info.ok) {
        info.error = "Certyfikat klucza publicznego KSeF nie ma klucza.";
    }
    return info;
}

// Writes error only on failure and needs it non-null. OAEP with SHA-256 limits the plain text: a
// 2048-bit key takes at most 256 - 2 * 32 - 2 = 190 bytes.
std::string rsaOaepEncrypt(const std::string& derBase64, const std::string& plain,
                           std::string* error) {
    const auto x = certificate(derBase64);
    // The key is borrowed from x, which must stay alive while it is used and frees it.
    EVP_PKEY* key = x ? X509_get0_pubkey(x.get()) : nullptr;
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        *error = "Klucz publiczny KSeF jest nieczytelny albo nie jest kluczem RSA.";
        return {};
    }
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
    std::size_t size = 0;
    // Padding must be set after the init and before the OAEP digests. Both digests are named
    // because OpenSSL defaults to SHA-1, and the decrypting side must use the same ones. The last
    // call, without an output buffer, only asks for the size.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, bytesOf(plain), plain.size()) != 1) {
        *error = "Nie udało się zaszyfrować kluczem publicznym KSeF.";
        return {};
    }
    std::string out(size, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size,
                         bytesOf(plain), plain.size()) != 1) {
        *error = "Nie udało się zaszyfrować kluczem publicznym KSeF.";
        return {};
    }
    out.resize(size);
    return out;
}

std::string aesCbcEncrypt(const std::string& key, const std::string& iv, const std::string& plain) {
    // OpenSSL reads 32 and 16 bytes through bare pointers, so a shorter string would be read past
    // its end.
    if (key.size() != 32 || iv.size() != 16) {
        throw std::invalid_argument("AES-256-CBC needs a key of 32 bytes and an IV of 16");
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // PKCS#7 padding adds 1 to 16 bytes: 20 bytes become 32, and 32 become 48.
    std::string out(plain.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    // Update writes the whole blocks and Final the padded last one right after them, at offset n.
    // For 20 bytes n and tail are 16 each. The IV is not part of the output.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), bytesOf(iv)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          bytesOf(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) !=
            1) {
        throw std::runtime_error("AES-256-CBC failed");
    }
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

} // namespace ksef
