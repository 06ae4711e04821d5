#pragma once

// The client of KSeF API 2.0: the Ministry's public keys, authentication with a KSeF token,
// the access token kept fresh, and the interactive sending context ("sesja") in which the
// invoices go out encrypted, with their status and receipt (UPO).
//
// Answers are handled here so that callers see only a result or a refusal: 401 renews the
// access token once, 429 waits as Retry-After says, 5xx and timeouts are retried a few times
// with growing waits. Every other refusal keeps KSeF's own code and description.

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/ksef.h"
#include "ksef/http.h"

namespace ksef {

// The API's address of an environment: https://api.ksef.mf.gov.pl/v2 and the like; for an
// own address the address typed, without a trailing "/".
std::string apiBase(KsefEnvironment env, const std::string& customAddress);

// Why something did not work. httpStatus 0: no answer came.
struct Failure {
    int httpStatus = 0;
    int code = 0;            // KSeF's code (exception code or status code), 0 when none
    std::string description; // KSeF's description
    std::string details;     // KSeF's details, joined
    std::string message;     // the Polish sentence for the user
    bool transient = false;  // the network or the server, worth trying again later
    explicit operator bool() const { return !message.empty(); }
};

struct ClientConfig {
    KsefEnvironment environment = KsefEnvironment::Production;
    std::string address; // the own address, for Custom only
    std::string caFile;  // its CA file, for Custom only
    std::string nip;     // the context: the company's NIP
    long timeoutMs = 30000;
    // Waits before the retries of a 5xx or a timeout; their count is the number of retries.
    std::vector<long> retryWaitsMs = {1000, 4000, 10000};
    int tooManyRequestsRetries = 4;
    long longestRetryAfterMs = 10L * 60 * 1000; // a longer Retry-After is a failure
    long pollIntervalMs = 1000;                 // between two questions about a status
    int pollLimit = 120;                        // questions before the status counts as late
    // Every wait goes through this; tests make it instant. Default: sleeps.
    std::function<void(long ms)> sleep;
};

// A public key of the Ministry, kept with its validity.
struct PublicKey {
    std::string certificate; // DER, Base64
    std::string publicKeyId; // the API's identifier, "" when none came
    std::time_t validFrom = 0;
    std::time_t validTo = 0;
    bool present() const { return !certificate.empty(); }
};

// One invoice as KSeF reports it.
struct InvoiceStatus {
    std::string referenceNumber;
    std::string invoiceHash;
    std::string invoiceNumber;
    int ordinalNumber = 0;
    int code = 0; // 100 and 150 on the way, 200 accepted, 4xx/5xx refused
    std::string description;
    std::string details;
    std::string ksefNumber;
    std::string acquisitionDate;
    std::string invoicingMode;
    // For a duplicate (440): where and under what number KSeF already holds the invoice.
    std::string originalKsefNumber;
    std::string originalSessionReferenceNumber;
    bool pending() const { return code == 100 || code == 150; }
};

// Time spent, for the measurement of sending.
struct ClientStats {
    int requests = 0;
    double networkSeconds = 0; // inside HTTP requests: the server's and the wire's share
    double waitSeconds = 0;    // deliberate waits (polling, Retry-After, retries)
};

class Client {
public:
    // The transport defaults to libcurl with the environment's trust (the CA file only for
    // an own address).
    explicit Client(ClientConfig config, std::unique_ptr<HttpTransport> transport = nullptr);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // GET /security/public-key-certificates: the key of each use valid now, the one most
    // recently valid when several are.
    Failure fetchPublicKeys();
    const PublicKey& tokenKey() const { return tokenKey_; }
    const PublicKey& sessionKey() const { return sessionKey_; }

    // Challenge, the token sent encrypted, its status polled, the access token redeemed. The
    // token is kept in memory only, to authenticate again when the refresh token is refused.
    Failure authenticate(const std::string& ksefToken);
    // "Sprawdź połączenie": authenticates and says the result in Polish.
    std::string checkConnection(const std::string& ksefToken);
    // POST /auth/token/refresh.
    Failure refresh();
    bool authenticated() const { return !accessToken_.empty(); }

    // POST /sessions/online with a fresh AES-256 key wrapped with the Ministry's key.
    Failure openSession();
    const std::string& sessionReference() const { return session_; }
    // POST /sessions/online/{ref}/invoices: the file encrypted, its hashes and sizes, offline
    // mode for an invoice issued before the day it is sent. hashOfCorrected (standard Base64
    // SHA-256) makes it the technical correction of the offline invoice KSeF rejected.
    Failure sendInvoice(const std::string& xml, bool offlineMode, std::string* reference,
                        const std::string& hashOfCorrected = {});
    // POST /sessions/online/{ref}/close.
    Failure closeSession();

    // GET /sessions/{ref}/invoices/{invoiceRef}; of any sesja, open or closed.
    Failure invoiceStatus(const std::string& session, const std::string& reference,
                          InvoiceStatus* out);
    // Asks until the invoice is no longer on its way (or the poll limit is reached: then a
    // transient failure).
    Failure waitForInvoice(const std::string& session, const std::string& reference,
                           InvoiceStatus* out);
    // GET /sessions/{ref}/invoices, every page.
    Failure sessionInvoices(const std::string& session, std::vector<InvoiceStatus>* out);
    // The UPO of an invoice, by its reference or by its KSeF number.
    Failure invoiceUpo(const std::string& session, const std::string& reference, std::string* upo);
    Failure invoiceUpoByNumber(const std::string& session, const std::string& ksefNumber,
                               std::string* upo);

    // A request with the access token for an operation without a method of its own (the
    // fetching of purchase invoices): the same retries, renewal and refusals. An "Accept:"
    // among the extra headers replaces the JSON one.
    Failure call(const std::string& method, const std::string& path, const std::string& body,
                 HttpResponse* response, const std::vector<std::string>& extraHeaders = {});

    const ClientStats& stats() const { return stats_; }
    const std::string& base() const { return base_; }

private:
    enum class Auth { None, Authentication, Access, Refresh };
    struct Answer {
        HttpResponse response;
        Failure failure;
    };
    Answer exchange(const std::string& method, const std::string& path, const std::string& body,
                    Auth auth, const std::string& bearer = {},
                    const std::vector<std::string>& extraHeaders = {});
    void wait(long ms);
    Failure renewAccess();
    Failure pickKeys(const std::string& body);
    Failure openSessionOnce();
    Failure startTokenAuthentication(const std::string& challenge, long long timestampMs,
                                     std::string* reference, std::string* authToken);

    ClientConfig config_;
    std::unique_ptr<HttpTransport> transport_;
    std::string base_;
    PublicKey tokenKey_;
    PublicKey sessionKey_;
    std::string ksefToken_;
    std::string accessToken_;
    std::string refreshToken_;
    std::string session_;
    std::string sessionKeyBytes_;
    std::string sessionIv_;
    ClientStats stats_;
};

// The Polish sentence for a failure of KSeF that carries a code and description.
std::string refusalMessage(int code, const std::string& description, const std::string& details);

// "2025-07-11T12:23:56.0154302+00:00" and the like as a moment; 0 when unreadable.
std::time_t parseIsoTime(const std::string& text);

} // namespace ksef
