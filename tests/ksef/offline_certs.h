#pragma once

// Certificates for the offline tests, made here with OpenSSL: self-signed, with the key usage
// KSeF gives each type, valid from and to the moments given.

#include <ctime>
#include <string>

namespace kwitotest {

enum class TestKey { Rsa2048, EcP256, Rsa1024, EcP384 };

struct TestCert {
    std::string certPem;
    std::string keyPem;    // unencrypted
    std::string serialHex; // as written into the certificate
};

// keyUsage: "nonRepudiation" (type Offline), "digitalSignature" (Authentication) or "" (none).
TestCert makeTestCert(TestKey key, const std::string& keyUsage, std::time_t notBefore,
                      std::time_t notAfter);
// The key encrypted with a password (PKCS#8, AES-256).
std::string encryptedKeyPem(const TestCert& cert, const std::string& password);
// Certificate and key in a PKCS#12 file, DER.
std::string pkcs12Of(const TestCert& cert, const std::string& password);
// Verifies a signature of KOD II with the certificate's public key: RSASSA-PSS (SHA-256, MGF1
// SHA-256, salt of exactly 32 bytes) or ECDSA P-256 over r‖s.
bool verifyLinkSignature(const std::string& certPem, const std::string& signedText,
                         const std::string& signature);

} // namespace kwitotest
