#pragma once

// The cryptography KSeF asks for, through OpenSSL: RSA-OAEP with SHA-256 (the token and the
// invoice key are wrapped with the Ministry's public key), AES-256-CBC with PKCS#7 padding
// (the invoice itself), SHA-256 in standard Base64 (how the API names a file), and the
// validity of a public key certificate.

#include <ctime>
#include <string>

namespace ksef {

std::string base64(const std::string& bytes);
// "" with *ok false when the text is not Base64.
std::string unbase64(const std::string& text, bool* ok = nullptr);
// Standard Base64 of the SHA-256 of the bytes: 44 characters.
std::string sha256Base64(const std::string& bytes);
// Cryptographically strong random bytes; throws std::runtime_error when none can be had.
std::string randomBytes(std::size_t count);

// A public key certificate as the API gives it (DER in Base64).
struct CertificateInfo {
    bool ok = false;
    std::time_t validFrom = 0;
    std::time_t validTo = 0;
    std::string error;
};
CertificateInfo inspectCertificate(const std::string& derBase64);

// RSAES-OAEP, SHA-256 and MGF1 with SHA-256, with the certificate's key. "" and *error set on
// failure.
std::string rsaOaepEncrypt(const std::string& derBase64, const std::string& plain,
                           std::string* error);
// AES-256-CBC with PKCS#7 padding; key of 32 bytes, IV of 16.
std::string aesCbcEncrypt(const std::string& key, const std::string& iv, const std::string& plain);

} // namespace ksef
