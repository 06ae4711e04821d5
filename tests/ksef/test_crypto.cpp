// The cryptography KSeF asks for, against published vectors and OpenSSL's own decryption.

#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "ksef/client.h"
#include "ksef/crypto.h"

namespace {

// Takes two digits at a time, so "6bc1" gives the bytes 0x6b and 0xc1. A single digit left at the
// end is dropped, and stoi throws on text that is not hex.
std::string unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The plain text is 64 bytes, four whole blocks, so the result has 80. The vector covers the first
// 64, and the last block is the encrypted padding.
TEST(KsefCrypto, AesCbcMatchesTheNistVectorAndPadsAFullBlock) {
    // NIST SP 800-38A, F.2.5 CBC-AES256.Encrypt.
    const std::string key =
        unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
    const std::string plain =
        unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
              "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string expected =
        unhex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
              "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    const std::string out = ksef::aesCbcEncrypt(key, iv, plain);
    // A whole block of padding follows a text of whole blocks (PKCS#7).
    ASSERT_EQ(out.size(), plain.size() + 16);
    EXPECT_EQ(out.substr(0, 64), expected);
    // Three bytes are filled up with 13 of padding to one block.
    EXPECT_EQ(ksef::aesCbcEncrypt(key, iv, "abc").size(), 16u);
}

TEST(KsefCrypto, RsaOaepUsesSha256ForTheHashAndTheMaskAsKsefDecryptsIt) {
    // A key and self-signed certificate made here; KSeF decrypts with OAEP, SHA-256, MGF1
    // SHA-256 and no label, so that is what must decrypt the text.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(cert, 2);
    // Valid from a minute ago to an hour ahead, so that the comparisons with the current time
    // below hold.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // Signing comes last, because the signature covers the fields set before it.
    X509_sign(cert, key, EVP_sha256());
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself. It belongs to the caller and is
    // freed once the Base64 copy is made.
    const int len = i2d_X509(cert, &der);
    const std::string b64 = ksef::base64(std::string(reinterpret_cast<char*>(der), len));
    OPENSSL_free(der);

    const ksef::CertificateInfo info = ksef::inspectCertificate(b64);
    EXPECT_TRUE(info.ok);
    EXPECT_LE(info.validFrom, std::time(nullptr));
    EXPECT_GT(info.validTo, std::time(nullptr));

    std::string error;
    const std::string secret = "token-KSeF|1752236636015";
    const std::string wrapped = ksef::rsaOaepEncrypt(b64, secret, &error);
    // RSA output is as long as the modulus: 2048 bits are 256 bytes, however short the secret.
    ASSERT_EQ(wrapped.size(), 256u) << error;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    // The padding has to be chosen first, as OpenSSL accepts the two OAEP digests only for a
    // context already set to OAEP.
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING);
    EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256());
    EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256());
    std::string plain(256, '\0');
    // Goes in as the room in the buffer and comes back as the length of the secret, to which the
    // buffer is then cut.
    std::size_t size = plain.size();
    EXPECT_EQ(EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &size,
                               reinterpret_cast<const unsigned char*>(wrapped.data()),
                               wrapped.size()),
              1);
    plain.resize(size);
    EXPECT_EQ(plain, secret);
    // Fresh randomness each time.
    EXPECT_NE(ksef::rsaOaepEncrypt(b64, secret, &error), wrapped);
    EVP_PKEY_CTX_free(ctx);
    X509_free(cert);
    EVP_PKEY_free(key);

    // Something that is not a certificate gives an empty result and a reason, not an exception.
    EXPECT_EQ(ksef::rsaOaepEncrypt("bm30KOOlM2WwiR==", secret, &error), "");
    EXPECT_FALSE(error.empty());
}

// The texts of one to four bytes go through each form of padding. The last case needs its length
// given, as a C string would end at the zero byte.
TEST(KsefCrypto, Base64AndTheApisTimesRoundTrip) {
    struct Case {
        std::string bytes, text;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff", 2), "AP8="}};
    for (const Case& c : cases) {
        EXPECT_EQ(ksef::base64(c.bytes), c.text);
        bool ok = false;
        EXPECT_EQ(ksef::unbase64(c.text, &ok), c.bytes);
        EXPECT_TRUE(ok) << c.text;
    }
    bool ok = true;
    // Three characters are not a whole group of four. The flag starts out true, so the call has to
    // clear it.
    ksef::unbase64("Zm9", &ok);
    EXPECT_FALSE(ok);
    // The hash the API names a file by: 44 characters of standard Base64.
    EXPECT_EQ(ksef::sha256Base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");

    // The fraction is dropped, and 14:23:56 at +02:00 is the same moment as 12:23:56 UTC. Text
    // that is no date gives 0.
    struct Time {
        const char* text;
        std::time_t expected;
    } times[] = {
        {"2025-07-11T12:23:56.0154302+00:00", 1752236636},
        {"2025-07-11T14:23:56+02:00", 1752236636},
        {"2025-07-11T12:23:56Z", 1752236636},
        {"nie data", 0},
    };
    for (const Time& t : times) {
        EXPECT_EQ(ksef::parseIsoTime(t.text), t.expected) << t.text;
    }
}

} // namespace
