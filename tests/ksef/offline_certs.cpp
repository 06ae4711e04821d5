/*
 * Builds self-signed certificates with OpenSSL, repacks their keys with a password, and checks
 * signatures against them. makeTestCert gives its result as PEM text and the other functions parse
 * that text again, so no OpenSSL object crosses the interface. What a function creates or parses
 * it also frees, apart from the small helpers that hand a key or certificate to their caller.
 */
#include "offline_certs.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kwitotest {

namespace {

// The BIO owns the memory, so the bytes are copied out before the caller frees it. The length is
// passed because DER may contain zero bytes.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

EVP_PKEY* newKey(TestKey key) {
    switch (key) {
    case TestKey::Rsa2048:
        return EVP_RSA_gen(2048);
    case TestKey::Rsa1024:
        return EVP_RSA_gen(1024);
    case TestKey::EcP256:
        return EVP_EC_gen("P-256");
    case TestKey::EcP384:
        return EVP_EC_gen("P-384");
    }
    return nullptr;
}

// Gives null when the PEM cannot be read; otherwise the key belongs to the caller.
EVP_PKEY* readKey(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return k;
}

X509* readCert(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return x;
}

} // namespace

TestCert makeTestCert(TestKey key, const std::string& keyUsage, std::time_t notBefore,
                      std::time_t notAfter) {
    static unsigned counter = 0x1F20A5;
    EVP_PKEY* pkey = newKey(key);
    X509* x = X509_new();
    // Version numbers count from 0: 2 is X.509 v3, which extensions need.
    X509_set_version(x, 2);
    // Eight bytes, the first one below 0x80, as KSeF's serials.
    BIGNUM* bn = BN_new();
    // The first call counts to 0x1F20A6; adding 0x01000000 gives 0x011F20A6, and the shift and the
    // second addition make it 011F20A6352AE590. The counter gives successive certificates of the
    // process different serials.
    BN_set_word(bn, 0x01000000UL + ++counter);
    BN_lshift(bn, bn, 32);
    BN_add_word(bn, 0x352AE590UL);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
    char* hex = BN_bn2hex(bn);
    std::string serial = hex;
    OPENSSL_free(hex);
    BN_free(bn);
    if (serial.size() % 2 == 1) {
        serial = "0" + serial;
    }
    ASN1_TIME_set(X509_getm_notBefore(x), notBefore);
    ASN1_TIME_set(X509_getm_notAfter(x), notAfter);
    X509_set_pubkey(x, pkey);
    // This points into the certificate: the entries are added in place and the name is not freed
    // here. The issuer is copied from it, so that has to come after the last entry.
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Jan Kowalski"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "serialNumber", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("TINPL-7781402569"), -1, -1,
                               0);
    X509_set_issuer_name(x, name);
    if (!keyUsage.empty()) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        X509_EXTENSION* ext =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_key_usage, ("critical," + keyUsage).c_str());
        // X509_add_ext stores a copy, so the extension still has to be freed here.
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last, as the signature covers the fields set above; a later change would
    // invalidate it.
    X509_sign(x, pkey, EVP_sha256());
    TestCert out;
    out.serialHex = serial;
    BIO* c = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(c, x);
    out.certPem = bioText(c);
    BIO_free(c);
    BIO* k = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(k, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    out.keyPem = bioText(k);
    BIO_free(k);
    X509_free(x);
    EVP_PKEY_free(pkey);
    return out;
}

std::string encryptedKeyPem(const TestCert& cert, const std::string& password) {
    EVP_PKEY* key = readKey(cert.keyPem);
    BIO* k = BIO_new(BIO_s_mem());
    PEM_write_bio_PKCS8PrivateKey(k, key, EVP_aes_256_cbc(), password.data(),
                                  static_cast<int>(password.size()), nullptr, nullptr);
    std::string out = bioText(k);
    BIO_free(k);
    EVP_PKEY_free(key);
    return out;
}

std::string pkcs12Of(const TestCert& cert, const std::string& password) {
    EVP_PKEY* key = readKey(cert.keyPem);
    X509* x = readCert(cert.certPem);
    PKCS12* p12 = PKCS12_create(password.c_str(), "offline", key, x, nullptr, 0, 0, 0, 0, 0);
    BIO* out = BIO_new(BIO_s_mem());
    i2d_PKCS12_bio(out, p12);
    std::string der = bioText(out);
    BIO_free(out);
    PKCS12_free(p12);
    X509_free(x);
    EVP_PKEY_free(key);
    return der;
}

bool verifyLinkSignature(const std::string& certPem, const std::string& signedText,
                         const std::string& signature) {
    X509* x = readCert(certPem);
    if (x == nullptr) {
        return false;
    }
    // get0 only lends the key: it lives as long as x and is not freed separately.
    EVP_PKEY* pub = X509_get0_pubkey(x);
    std::string sig = signature;
    const bool ec = EVP_PKEY_get_base_id(pub) == EVP_PKEY_EC;
    if (ec) {
        // For P-256, r and s take 32 bytes each; a P-384 signature in this form has 96 and is
        // refused. EVP_DigestVerify expects DER, so the two halves are rebuilt into it.
        if (sig.size() != 64) {
            X509_free(x);
            return false;
        }
        ECDSA_SIG* es = ECDSA_SIG_new();
        const auto* s = reinterpret_cast<const unsigned char*>(sig.data());
        ECDSA_SIG_set0(es, BN_bin2bn(s, 32, nullptr), BN_bin2bn(s + 32, 32, nullptr));
        unsigned char* der = nullptr;
        const int n = i2d_ECDSA_SIG(es, &der);
        sig.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
        OPENSSL_free(der);
        ECDSA_SIG_free(es);
    }
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    bool ok = EVP_DigestVerifyInit(md, &pctx, EVP_sha256(), nullptr, pub) == 1;
    if (ok && !ec) {
        // Without these settings OpenSSL would verify RSA with PKCS#1 v1.5 padding. They need the
        // context from the Init call and must come before the verification.
        ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) == 1 &&
             EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32) == 1;
    }
    // The result is 1 for a match, 0 for a mismatch and may be negative on an error, so only 1
    // counts.
    ok = ok && EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                                reinterpret_cast<const unsigned char*>(signedText.data()),
                                signedText.size()) == 1;
    EVP_MD_CTX_free(md);
    X509_free(x);
    return ok;
}

} // namespace kwitotest
