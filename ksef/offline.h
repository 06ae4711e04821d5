#pragma once

// Issuing invoices without KSeF: the seller's KSeF certificate of type Offline with its
// private key, the certificate link (KOD II) signed with that key, the key kept in the
// desktop's secret store (or a file only the user may read, never the database), an invoice
// marked offline with its file and both codes fixed, and the queue sent with offline mode.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "data/ksefoffline.h"
#include "ksef/sending.h"

class Database;

namespace ksef {

// A certificate read from the user's files. keyPem (PKCS#8, unencrypted) is a secret: it
// goes to the key store only.
struct OfflineCertificate {
    std::string error; // the Polish alert when the certificate cannot be used, "" when it can
    std::string certificatePem;
    std::string keyPem;
    std::string serial;  // hexadecimal, upper case, two digits per byte, as KSeF writes it
    std::string subject; // the distinguished name in one line
    std::time_t validFrom = 0;
    std::time_t validTo = 0;
    bool ec = false; // EC P-256; otherwise RSA
    bool ok() const { return error.empty() && !keyPem.empty(); }
};

// Reads a KSeF certificate and its key: PEM (the key in the same file or in keyBytes,
// encrypted or not) or PKCS#12; the password opens the key or the PKCS#12 file. Refused, each
// with its alert: what is not a certificate, a key that cannot be read, a certificate of type
// Authentication (key usage Digital Signature) or of no KSeF type (no Non-Repudiation), one
// not valid at `now` (expired or not yet valid), a key of another certificate, a key other
// than RSA of 2048 bits or more or EC P-256.
OfflineCertificate readOfflineCertificate(const std::string& certBytes, const std::string& keyBytes,
                                          const std::string& password, std::time_t now);
// The same from files; keyFile "" when the key is in the certificate's file.
OfflineCertificate loadOfflineCertificate(const std::string& certFile, const std::string& keyFile,
                                          const std::string& password, std::time_t now);
// "2027-01-31" of a moment, UTC.
std::string utcDay(std::time_t t);

// The context of the certificate link: "Nip", "InternalId", "NipVatUe" or "PeppolId".
struct LinkContext {
    std::string type = "Nip";
    std::string value;
};
// KOD II: https://{host}/certificate/{type}/{value}/{seller NIP}/{serial}/{file hash} and the
// Base64URL signature of that text without "https://" (RSASSA-PSS, SHA-256, MGF1 SHA-256, salt
// of 32 bytes; ECDSA P-256 SHA-256 as r‖s). "" with *error when the key cannot sign.
std::string certificateLink(const std::string& qrHost, const LinkContext& context,
                            const std::string& sellerNip, const std::string& serial,
                            const std::string& fileHash, const std::string& keyPem,
                            std::string* error);

// Where the offline certificate's key is kept, as the token is: the Secret Service where one
// runs, otherwise a 0600 file of the data folder.
class OfflineKeyStore {
public:
    explicit OfflineKeyStore(std::string dataFolder, bool useSecretService = true);
    bool save(const std::string& nip, const std::string& keyPem, std::string* error);
    std::optional<std::string> load(const std::string& nip, std::string* error);
    bool forget(const std::string& nip, std::string* error);
    std::string filePath(const std::string& nip) const;

private:
    bool serviceWanted() const;
    std::string folder_;
    bool useService_;
};

// The certificate (public) goes to the settings ("certyfikat_offline"), its key to the store.
bool keepOfflineCertificate(Database& db, OfflineKeyStore& store, const std::string& nip,
                            const OfflineCertificate& cert, std::string* error);
// Takes the certificate out of the settings and its key out of the store.
bool forgetOfflineCertificate(Database& db, OfflineKeyStore& store, const std::string& nip,
                              std::string* error);
// The kept certificate with its key, checked again at `now`; error set when none is kept.
OfflineCertificate keptOfflineCertificate(Database& db, OfflineKeyStore& store,
                                          const std::string& nip, std::time_t now);

// Marks a stored invoice as issued offline: its FA(3) file made and kept now (the codes name
// it), the deadline computed, KOD II signed for it. False with the Polish reason otherwise.
bool issueOffline(Database& db, int invoiceId, OfflineMode mode, const OfflineCertificate& cert,
                  std::string* error, const std::string& endOfOutage = {});

// An offline invoice KSeF rejected, made ready to go again as its technical correction: its
// FA(3) file made anew from the invoice as it is now (mended or not), KOD II signed for it,
// mode and deadline kept, and the hash of the rejected file (the one the buyer's codes name)
// kept as the one corrected. The next send gives it as hashOfCorrectedInvoice with offline
// mode. False with the Polish reason when the invoice is no rejected offline invoice.
bool prepareTechnicalCorrection(Database& db, int invoiceId, const OfflineCertificate& cert,
                                std::string* error);

// The queue (offlineQueue) sent in one sesja, every invoice with offline mode and its kept
// file, the nearest deadline first.
BatchResult sendOfflineQueue(Database& db, Client& client, SendOptions options = {});

} // namespace ksef
