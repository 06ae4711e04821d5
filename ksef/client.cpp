/*
 * Talks to the KSeF API over HTTPS: it authenticates with a token, opens an online session, sends
 * encrypted invoices and reads back their status and receipts. Each request goes through exchange,
 * which adds the headers, retries, and renews an expired access token, while the public methods
 * build the JSON and read the answers. authenticate must come before the session calls and
 * openSession before sendInvoice, which uses the key and IV that session was opened with. Errors
 * come back as a Failure, whose transient flag marks those worth another try later.
 */
#include "ksef/client.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <thread>
#include <unistd.h>

#include "data/clock.h"
#include "ksef/crypto.h"

namespace ksef {

using nlohmann::json;

namespace {

// The exception code of a key KSeF no longer takes: a rotation on its side.
constexpr int kUnknownKey = 21470;

// A missing key, a value of another type or a body that is not an object all give "", so an odd
// answer raises no exception here and callers need only test for an empty text.
std::string str(const json& j, const char* key) {
    if (j.is_object()) {
        const auto it = j.find(key);
        if (it != j.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return {};
}

// Zero stands for a missing or non-integer value, which is why callers treat code 0 as no code at
// all.
int num(const json& j, const char* key) {
    if (j.is_object()) {
        const auto it = j.find(key);
        if (it != j.end() && it->is_number_integer()) {
            return it->get<int>();
        }
    }
    return 0;
}

// Elements that are not strings are passed over; ["a", 5, "b"] gives "a; b".
std::string joined(const json& j, const char* key) {
    std::string out;
    if (j.is_object()) {
        const auto it = j.find(key);
        if (it != j.end() && it->is_array()) {
            for (const json& d : *it) {
                if (d.is_string()) {
                    out += (out.empty() ? "" : "; ") + d.get<std::string>();
                }
            }
        }
    }
    return out;
}

// KSeF's refusal in any of its three shapes: ExceptionResponse, problem details, or the
// status of a 429.
Failure refusalOf(const HttpResponse& r) {
    Failure f;
    f.httpStatus = r.status;
    // Parsing without exceptions: a body that is not JSON, such as a proxy's HTML page, yields a
    // discarded value that fails is_object and leaves the fields empty.
    const json j = json::parse(r.body, nullptr, false);
    if (j.is_object()) {
        // Each contains test must come before its operator[], because on a const json that
        // operator requires the key to exist.
        if (j.contains("exception") && j["exception"].is_object()) {
            const json& list = j["exception"].value("exceptionDetailList", json::array());
            if (list.is_array() && !list.empty()) {
                f.code = num(list[0], "exceptionCode");
                f.description = str(list[0], "exceptionDescription");
                f.details = joined(list[0], "details");
            }
        } else if (j.contains("errors") && j["errors"].is_array() && !j["errors"].empty()) {
            f.code = num(j["errors"][0], "code");
            f.description = str(j["errors"][0], "description");
            f.details = joined(j["errors"][0], "details");
        } else if (j.contains("status") && j["status"].is_object()) {
            f.code = num(j["status"], "code");
            f.description = str(j["status"], "description");
            f.details = joined(j["status"], "details");
        } else {
            f.description = str(j, "title");
            f.details = str(j, "detail");
        }
    }
    // 401 and 403 get a fixed message whatever the body says; the code and description read above
    // stay in the Failure for the caller.
    if (r.status == 401) {
        f.message = "KSeF odmówił dostępu (401): token dostępu jest nieważny. Sprawdź token KSeF "
                    "w ustawieniach.";
    } else if (r.status == 403) {
        f.message = "KSeF odmówił dostępu (403): brak uprawnień do tej operacji w kontekście "
                    "tego NIP.";
    } else if (f.code != 0 || !f.description.empty()) {
        f.message = refusalMessage(f.code, f.description, f.details);
    } else {
        f.message = "KSeF odpowiedział błędem HTTP " + std::to_string(r.status) + ".";
    }
    return f;
}

// Transient, so renewAccess hands back an unreadable refresh answer instead of going on to a full
// authentication.
Failure unreadable(const std::string& what) {
    Failure f;
    f.message = "Odpowiedź KSeF jest nieczytelna (" + what + ").";
    f.transient = true;
    return f;
}

// Percent-encodes what is not a letter, a digit or one of - _ . ~, so a reference stays one path
// segment: "a/b" becomes "a%2Fb".
std::string urlPart(const std::string& s) {
    std::string out;
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char c : s) {
        if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4U];
            out += hex[c & 0x0FU];
        }
    }
    return out;
}

// Retry-After in seconds (or an HTTP date); -1 when absent or unreadable.
long retryAfterMs(const HttpResponse& r) {
    const auto it = r.headers.find("retry-after");
    if (it == r.headers.end() || it->second.empty()) {
        return -1;
    }
    const std::string& v = it->second;
    // The length limit keeps std::stol and the multiplication in range: at most eight digits are
    // read as seconds.
    if (v.find_first_not_of("0123456789") == std::string::npos && v.size() < 9) {
        return std::stol(v) * 1000;
    }
    std::tm tm{};
    // The HTTP date is in GMT, hence timegm and not mktime. A date already past gives 0, which
    // means retry at once, unlike -1.
    if (strptime(v.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm) != nullptr) {
        const std::time_t when = timegm(&tm);
        const std::time_t now = std::time(nullptr);
        return when > now ? static_cast<long>(when - now) * 1000 : 0;
    }
    return -1;
}

// Shared by the single status and the session list. Without a status object the code stays 0,
// which invoiceStatus takes as an unreadable answer.
InvoiceStatus statusOf(const json& j) {
    InvoiceStatus s;
    s.referenceNumber = str(j, "referenceNumber");
    s.invoiceHash = str(j, "invoiceHash");
    s.invoiceNumber = str(j, "invoiceNumber");
    s.ordinalNumber = num(j, "ordinalNumber");
    s.ksefNumber = str(j, "ksefNumber");
    s.acquisitionDate = str(j, "acquisitionDate");
    s.invoicingMode = str(j, "invoicingMode");
    if (j.is_object() && j.contains("status") && j["status"].is_object()) {
        const json& st = j["status"];
        s.code = num(st, "code");
        s.description = str(st, "description");
        s.details = joined(st, "details");
        if (st.contains("extensions") && st["extensions"].is_object()) {
            s.originalKsefNumber = str(st["extensions"], "originalKsefNumber");
            s.originalSessionReferenceNumber =
                str(st["extensions"], "originalSessionReferenceNumber");
        }
    }
    return s;
}

} // namespace

// Code 400 with the description "Błąd" and the details "a; b" gives "KSeF odrzucił żądanie (kod
// 400): Błąd a; b."; a text already ending in a point gets no second one.
std::string refusalMessage(int code, const std::string& description, const std::string& details) {
    std::string m = "KSeF odrzucił żądanie";
    if (code != 0) {
        m += " (kod " + std::to_string(code) + ")";
    }
    m += ": " + (description.empty() ? std::string("bez opisu") : description);
    if (!details.empty()) {
        m += " " + details;
    }
    if (m.back() != '.') {
        m += '.';
    }
    return m;
}

// Gives 0 when the text does not begin with a date and time; pickKeys then falls back on the
// certificate's own dates. A text without an offset is read as UTC.
std::time_t parseIsoTime(const std::string& text) {
    std::tm tm{};
    const char* rest = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    if (rest == nullptr) {
        return 0;
    }
    // Fractions of a second are skipped to reach the zone; they do not change the result.
    while (*rest == '.' || (*rest >= '0' && *rest <= '9')) {
        ++rest;
    }
    std::time_t t = timegm(&tm);
    if ((*rest == '+' || *rest == '-') && std::strlen(rest) >= 6) {
        const int h = std::atoi(rest + 1);
        const int m = std::atoi(rest + 4);
        const long offset = (h * 60L + m) * 60L;
        // Local time ahead of UTC is moved back: 12:00:00+02:00 has an offset of 7200 s and
        // becomes 10:00:00 UTC.
        t -= *rest == '+' ? offset : -offset;
    }
    return t;
}

std::string apiBase(KsefEnvironment env, const std::string& customAddress) {
    switch (env) {
    case KsefEnvironment::Demo:
        return "https://api-demo.ksef.mf.gov.pl/v2";
    case KsefEnvironment::Test:
        return "https://api-test.ksef.mf.gov.pl/v2";
    case KsefEnvironment::Custom: {
        std::string a = customAddress;
        // The request paths begin with a slash, so those ending the typed address are dropped to
        // avoid a double one.
        while (!a.empty() && a.back() == '/') {
            a.pop_back();
        }
        return a;
    }
    case KsefEnvironment::Production:
        break;
    }
    return "https://api.ksef.mf.gov.pl/v2";
}

Client::Client(ClientConfig config, std::unique_ptr<HttpTransport> transport)
    : config_(std::move(config)), transport_(std::move(transport)) {
    base_ = apiBase(config_.environment, config_.address);
    // A transport passed in is used as it is. The CA file goes to the default one only for a
    // custom address, so a leftover setting does not affect the public environments.
    if (!transport_) {
        transport_ = std::make_unique<CurlTransport>(
            config_.environment == KsefEnvironment::Custom ? config_.caFile : std::string());
    }
}

Client::~Client() {
    // The secrets leave no copy in freed memory.
    for (std::string* s : {&ksefToken_, &accessToken_, &refreshToken_, &sessionKeyBytes_}) {
        if (!s->empty()) {
            OPENSSL_cleanse(s->data(), s->size());
        }
    }
}

// The time is measured, not taken from ms: a configured sleep that returns at once adds almost
// nothing to waitSeconds.
void Client::wait(long ms) {
    if (ms <= 0) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    if (config_.sleep) {
        config_.sleep(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    stats_.waitSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sends one request and repeats it until there is an answer to hand back. An HTTP error leaves
// both the response and a failure in the Answer, so callers can still look at the status, as
// refresh does for 401. The three reasons to repeat have separate counters, so server errors do
// not use up the tries for 429 or the single renewal.
Client::Answer Client::exchange(const std::string& method, const std::string& path,
                                const std::string& body, Auth auth, const std::string& bearer,
                                const std::vector<std::string>& extraHeaders) {
    Answer a;
    if (base_.rfind("https://", 0) != 0 || base_.size() <= 8) {
        a.failure.message = "Adres KSeF musi zaczynać się od https:// (na przykład "
                            "https://api-test.ksef.mf.gov.pl/v2).";
        return a;
    }
    // Checked before sending so that the user reads which file is at fault, not a general
    // connection error.
    if (config_.environment == KsefEnvironment::Custom && !config_.caFile.empty() &&
        ::access(config_.caFile.c_str(), R_OK) != 0) {
        a.failure.message = "Nie można odczytać pliku certyfikatu CA: " + config_.caFile + ".";
        return a;
    }
    std::size_t serverRetries = 0;
    int tooMany = 0;
    bool renewed = false;
    for (;;) {
        // The request is built anew on each turn: its authorization header is wiped after sending,
        // and a renewed access token must take the place of the old one.
        HttpRequest rq;
        rq.method = method;
        rq.url = base_ + path;
        rq.timeoutMs = config_.timeoutMs;
        rq.body = body;
        // A caller's own Accept header replaces the default instead of standing beside it.
        const bool ownAccept =
            std::any_of(extraHeaders.begin(), extraHeaders.end(),
                        [](const std::string& h) { return h.rfind("Accept:", 0) == 0; });
        if (!ownAccept) {
            rq.headers.push_back("Accept: application/json");
        }
        if (method == "POST") {
            rq.headers.push_back("Content-Type: application/json");
        }
        rq.headers.insert(rq.headers.end(), extraHeaders.begin(), extraHeaders.end());
        const std::string& token = auth == Auth::Access    ? accessToken_
                                   : auth == Auth::Refresh ? refreshToken_
                                                           : bearer;
        if (auth != Auth::None) {
            rq.headers.push_back("Authorization: Bearer " + token);
        }
        const auto start = std::chrono::steady_clock::now();
        a.response = transport_->send(rq);
        stats_.networkSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++stats_.requests;
        for (std::string& h : rq.headers) {
            if (h.rfind("Authorization:", 0) == 0) {
                OPENSSL_cleanse(h.data(), h.size());
            }
        }
        const HttpResponse& r = a.response;

        if (r.status == 0 || r.status >= 500) {
            // The list of waits is also the limit: with waits of 500 and 1000 ms the request is
            // sent at most three times. Status 0 means that no HTTP answer came.
            if (serverRetries < config_.retryWaitsMs.size()) {
                wait(config_.retryWaitsMs[serverRetries++]);
                continue;
            }
            if (r.status == 0) {
                a.failure.message = r.timedOut ? "KSeF nie odpowiedział w wyznaczonym czasie."
                                               : "Brak połączenia z KSeF (" + r.transportError +
                                                     "). Sprawdź połączenie z siecią.";
                a.failure.transient = true;
            } else {
                // The code and description of the refusal are kept, but the message is replaced,
                // since the user can only try later.
                a.failure = refusalOf(r);
                a.failure.message = "KSeF jest chwilowo niedostępny (błąd " +
                                    std::to_string(r.status) + "). Spróbuj ponownie później.";
                a.failure.transient = true;
            }
            return a;
        }
        if (r.status == 429) {
            const long ms = retryAfterMs(r);
            // An unreadable Retry-After is -1, passes this limit and waits one second. A wait
            // longer than the configured one is not slept through but reported.
            if (tooMany < config_.tooManyRequestsRetries && ms <= config_.longestRetryAfterMs) {
                ++tooMany;
                wait(ms < 0 ? 1000 : ms);
                continue;
            }
            a.failure = refusalOf(r);
            // Rounded up so the user does not retry too early: 1500 ms gives (1500+999)/1000 = 2
            // s. With no usable header the message says 60 s.
            a.failure.message = "KSeF ogranicza liczbę żądań (429). Spróbuj ponownie za " +
                                std::to_string(ms < 0 ? 60 : (ms + 999) / 1000) + " s.";
            a.failure.transient = true;
            return a;
        }
        // Only requests with the access token renew it. renewAccess makes its own requests with
        // other kinds of authorization, so a 401 there cannot lead back here, and the flag stops a
        // loop when the new token is refused too.
        if (r.status == 401 && auth == Auth::Access && !renewed) {
            renewed = true;
            if (Failure f = renewAccess()) {
                a.failure = f;
                return a;
            }
            continue;
        }
        if (r.status >= 400) {
            a.failure = refusalOf(r);
        }
        return a;
    }
}

// Runs the full authentication, so the token tested becomes the client's own and replaces the
// tokens it held.
std::string Client::checkConnection(const std::string& ksefToken) {
    const Failure f = authenticate(ksefToken);
    if (f) {
        return f.message;
    }
    return "Połączenie z KSeF działa: uwierzytelniono token w kontekście NIP " + config_.nip +
           " (" + ksefEnvironmentName(config_.environment) + ").";
}

// Tries the cheaper refresh first and a new authentication with the KSeF token second.
Failure Client::renewAccess() {
    if (!refreshToken_.empty()) {
        const Failure f = refresh();
        // After a transient failure the refresh token may still be good, so the error is returned;
        // only a definite refusal leads on to authenticate.
        if (!f || f.transient) {
            return f;
        }
    }
    if (ksefToken_.empty()) {
        Failure f;
        f.httpStatus = 401;
        f.message = "Sesja uwierzytelnienia w KSeF wygasła.";
        return f;
    }
    // authenticate gets a copy, so its argument is not the member it manages.
    const std::string token = ksefToken_;
    return authenticate(token);
}

// Chooses one key for the token and one for session keys from KSeF's certificate list. Entries
// that cannot be read, are out of date or have no list of uses are passed over. The stored keys
// are replaced together and only when both were found, so a bad list leaves the old pair in place.
Failure Client::pickKeys(const std::string& body) {
    const json j = json::parse(body, nullptr, false);
    if (!j.is_array()) {
        return unreadable("klucze publiczne");
    }
    const std::time_t now = std::time(nullptr);
    PublicKey token;
    PublicKey session;
    for (const json& c : j) {
        PublicKey k;
        k.certificate = str(c, "certificate");
        k.publicKeyId = str(c, "publicKeyId");
        const CertificateInfo info = inspectCertificate(k.certificate);
        if (!info.ok) {
            continue;
        }
        // Valid by the list and by the certificate itself; the list's dates order a rotation.
        const std::time_t from = parseIsoTime(str(c, "validFrom"));
        const std::time_t to = parseIsoTime(str(c, "validTo"));
        k.validFrom = from == 0 ? info.validFrom : from;
        // The earlier end wins, so a key is not used past either its certificate or its entry in
        // the list.
        k.validTo = to == 0 ? info.validTo : std::min(to, info.validTo);
        if (k.validFrom > now || info.validFrom > now || k.validTo <= now) {
            continue;
        }
        if (!c.contains("usage") || !c["usage"].is_array()) {
            continue;
        }
        // One certificate may serve both uses and then fills both slots. Of several valid keys for
        // a use the one with the latest start wins, which during a rotation is the new one.
        for (const json& u : c["usage"]) {
            PublicKey* slot = nullptr;
            if (u == "KsefTokenEncryption") {
                slot = &token;
            } else if (u == "SymmetricKeyEncryption") {
                slot = &session;
            }
            if (slot != nullptr && (!slot->present() || k.validFrom > slot->validFrom)) {
                *slot = k;
            }
        }
    }
    if (!token.present() || !session.present()) {
        Failure f;
        f.message = "KSeF nie podał ważnego klucza publicznego do szyfrowania.";
        return f;
    }
    tokenKey_ = token;
    sessionKey_ = session;
    return {};
}

Failure Client::fetchPublicKeys() {
    const Answer a = exchange("GET", "/security/public-key-certificates", {}, Auth::None);
    if (a.failure) {
        return a.failure;
    }
    return pickKeys(a.response.body);
}

// Encrypts the KSeF token together with the time of the challenge, so the result belongs to that
// challenge alone. On success *reference names the authentication under way and *authToken is the
// temporary token for asking about it.
Failure Client::startTokenAuthentication(const std::string& challenge, long long timestampMs,
                                         std::string* reference, std::string* authToken) {
    std::string error;
    // A token "abc" and the time 1700000000000 give "abc|1700000000000"; the time must be the one
    // that came with the challenge, not the local clock.
    std::string plain = ksefToken_ + "|" + std::to_string(timestampMs);
    const std::string encrypted = rsaOaepEncrypt(tokenKey_.certificate, plain, &error);
    OPENSSL_cleanse(plain.data(), plain.size());
    if (encrypted.empty()) {
        Failure f;
        f.message = error;
        return f;
    }
    json rq = {{"challenge", challenge},
               {"contextIdentifier", {{"type", "Nip"}, {"value", config_.nip}}},
               {"encryptedToken", base64(encrypted)}};
    // An id of any other length is left out of the request, and the certificate is still used for
    // encrypting.
    if (tokenKey_.publicKeyId.size() == 44) {
        rq["publicKeyId"] = tokenKey_.publicKeyId;
    }
    const Answer a = exchange("POST", "/auth/ksef-token", rq.dump(), Auth::None);
    if (a.failure) {
        return a.failure;
    }
    const json j = json::parse(a.response.body, nullptr, false);
    *reference = str(j, "referenceNumber");
    *authToken = j.contains("authenticationToken") ? str(j["authenticationToken"], "token") : "";
    if (reference->empty() || authToken->empty()) {
        return unreadable("uwierzytelnienie");
    }
    return {};
}

// Goes through challenge, encrypted token, polling and redemption, in that order, as each step
// needs what the one before returned. The access and refresh tokens are set only at the end.
Failure Client::authenticate(const std::string& ksefToken) {
    if (ksefToken.empty()) {
        Failure f;
        f.message = "Brak tokenu KSeF. Wpisz go w ustawieniach KSeF.";
        return f;
    }
    if (nipDigits(config_.nip).empty()) {
        Failure f;
        f.message = "Brak NIP firmy: KSeF uwierzytelnia w kontekście NIP.";
        return f;
    }
    // Kept as digits because the request's context and the message of checkConnection both read it
    // from config_.
    config_.nip = nipDigits(config_.nip);
    if (&ksefToken != &ksefToken_) {
        ksefToken_ = ksefToken;
    }
    // Cleared first, so a failed attempt does not leave tokens of an earlier authentication in
    // use.
    accessToken_.clear();
    refreshToken_.clear();
    if (!tokenKey_.present() || tokenKey_.validTo <= std::time(nullptr)) {
        if (Failure f = fetchPublicKeys()) {
            return f;
        }
    }
    std::string reference;
    std::string authToken;
    // Each attempt asks for a new challenge. Only an unknown key on the first attempt leads to a
    // second; the same refusal again is returned to the caller.
    for (int attempt = 0;; ++attempt) {
        const Answer ch = exchange("POST", "/auth/challenge", {}, Auth::None);
        if (ch.failure) {
            return ch.failure;
        }
        const json c = json::parse(ch.response.body, nullptr, false);
        const std::string challenge = str(c, "challenge");
        if (challenge.empty() || !c.contains("timestampMs") ||
            !c["timestampMs"].is_number_integer()) {
            return unreadable("wyzwanie");
        }
        Failure f = startTokenAuthentication(challenge, c["timestampMs"].get<long long>(),
                                             &reference, &authToken);
        if (f.code == kUnknownKey && attempt == 0) {
            // The key was rotated: the current list, once.
            if (Failure k = fetchPublicKeys()) {
                return k;
            }
            continue;
        }
        if (f) {
            return f;
        }
        break;
    }
    // Code 100 keeps the loop going, 200 ends it and any other is final. With a pollLimit of 3
    // there are four queries and three waits, because the limit is tested after the query.
    for (int polls = 0;; ++polls) {
        const Answer st =
            exchange("GET", "/auth/" + urlPart(reference), {}, Auth::Authentication, authToken);
        if (st.failure) {
            return st.failure;
        }
        const json j = json::parse(st.response.body, nullptr, false);
        const json status = j.is_object() ? j.value("status", json::object()) : json::object();
        const int code = num(status, "code");
        if (code == 200) {
            break;
        }
        if (code != 100) {
            Failure f;
            f.code = code;
            f.description = str(status, "description");
            f.details = joined(status, "details");
            f.message = code == 0 ? unreadable("status uwierzytelnienia").message
                                  : refusalMessage(code, f.description, f.details);
            return f;
        }
        if (polls >= config_.pollLimit) {
            Failure f;
            f.message = "KSeF nie zakończył uwierzytelnienia w oczekiwanym czasie.";
            f.transient = true;
            return f;
        }
        wait(config_.pollIntervalMs);
    }
    // Exchanges the temporary token for the lasting pair, which is possible only once the status
    // has reached 200.
    const Answer rd = exchange("POST", "/auth/token/redeem", {}, Auth::Authentication, authToken);
    OPENSSL_cleanse(authToken.data(), authToken.size());
    if (rd.failure) {
        return rd.failure;
    }
    const json t = json::parse(rd.response.body, nullptr, false);
    accessToken_ = t.contains("accessToken") ? str(t["accessToken"], "token") : "";
    refreshToken_ = t.contains("refreshToken") ? str(t["refreshToken"], "token") : "";
    // Half a pair is dropped, so the client holds either both tokens or none.
    if (accessToken_.empty() || refreshToken_.empty()) {
        accessToken_.clear();
        refreshToken_.clear();
        return unreadable("tokeny dostępu");
    }
    return {};
}

// Replaces the access token only; the refresh token stays for the next time. An unreadable answer
// leaves the old access token untouched.
Failure Client::refresh() {
    const Answer a = exchange("POST", "/auth/token/refresh", {}, Auth::Refresh);
    if (a.failure) {
        // A refused refresh token is forgotten, so the next renewAccess goes straight to
        // authentication.
        if (a.response.status == 401) {
            refreshToken_.clear();
        }
        return a.failure;
    }
    const json t = json::parse(a.response.body, nullptr, false);
    const std::string access = t.contains("accessToken") ? str(t["accessToken"], "token") : "";
    if (access.empty()) {
        return unreadable("odświeżony token");
    }
    accessToken_ = access;
    return {};
}

Failure Client::openSessionOnce() {
    if (!sessionKey_.present() || sessionKey_.validTo <= std::time(nullptr)) {
        if (Failure f = fetchPublicKeys()) {
            return f;
        }
    }
    // A new AES-256 key and a block-sized IV for each session. They stay in the client because
    // sendInvoice encrypts with them, and KSeF gets the key only in its RSA-encrypted form.
    sessionKeyBytes_ = randomBytes(32);
    sessionIv_ = randomBytes(16);
    std::string error;
    const std::string wrapped = rsaOaepEncrypt(sessionKey_.certificate, sessionKeyBytes_, &error);
    if (wrapped.empty()) {
        Failure f;
        f.message = error;
        return f;
    }
    json enc = {{"encryptedSymmetricKey", base64(wrapped)},
                {"initializationVector", base64(sessionIv_)}};
    if (sessionKey_.publicKeyId.size() == 44) {
        enc["publicKeyId"] = sessionKey_.publicKeyId;
    }
    const json rq = {
        {"formCode", {{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", "FA"}}},
        {"encryption", enc}};
    const Answer a = exchange("POST", "/sessions/online", rq.dump(), Auth::Access);
    if (a.failure) {
        return a.failure;
    }
    const json j = json::parse(a.response.body, nullptr, false);
    session_ = str(j, "referenceNumber");
    if (session_.empty()) {
        return unreadable("otwarcie sesji");
    }
    return {};
}

// Forgets the current session before opening another, so after a failure sendInvoice refuses to
// run instead of using an old reference with a new key.
Failure Client::openSession() {
    session_.clear();
    Failure f = openSessionOnce();
    if (f.code == kUnknownKey) {
        // Dropping the key forces the second attempt to fetch the current list. That attempt also
        // makes a new session key, and its result is final.
        sessionKey_ = {};
        f = openSessionOnce();
    }
    return f;
}

// Encrypts the invoice with the session's key and sends it with the hash and size of both forms.
// Success means only that KSeF took the file; whether it accepts the invoice is learned from
// invoiceStatus with the *reference returned here.
Failure Client::sendInvoice(const std::string& xml, bool offlineMode, std::string* reference,
                            const std::string& hashOfCorrected) {
    if (session_.empty()) {
        Failure f;
        f.message = "Sesja wysyłki do KSeF nie jest otwarta.";
        return f;
    }
    const std::string encrypted = aesCbcEncrypt(sessionKeyBytes_, sessionIv_, xml);
    json rq = {{"invoiceHash", sha256Base64(xml)},
               {"invoiceSize", xml.size()},
               {"encryptedInvoiceHash", sha256Base64(encrypted)},
               {"encryptedInvoiceSize", encrypted.size()},
               {"encryptedInvoiceContent", base64(encrypted)},
               {"offlineMode", offlineMode}};
    // The field is present only when a hash is given; an ordinary invoice goes without it.
    if (!hashOfCorrected.empty()) {
        rq["hashOfCorrectedInvoice"] = hashOfCorrected;
    }
    const Answer a = exchange("POST", "/sessions/online/" + urlPart(session_) + "/invoices",
                              rq.dump(), Auth::Access);
    if (a.failure) {
        return a.failure;
    }
    *reference = str(json::parse(a.response.body, nullptr, false), "referenceNumber");
    if (reference->empty()) {
        return unreadable("wysłanie faktury");
    }
    return {};
}

Failure Client::closeSession() {
    // Closing with no open session succeeds, so a caller may close unconditionally. After a failed
    // close session_ is kept and the call can be repeated.
    if (session_.empty()) {
        return {};
    }
    const Answer a =
        exchange("POST", "/sessions/online/" + urlPart(session_) + "/close", {}, Auth::Access);
    if (!a.failure) {
        session_.clear();
    }
    return a.failure;
}

// The session is a parameter, not session_, so invoices of closed or earlier sessions can be asked
// about too.
Failure Client::invoiceStatus(const std::string& session, const std::string& reference,
                              InvoiceStatus* out) {
    const Answer a =
        exchange("GET", "/sessions/" + urlPart(session) + "/invoices/" + urlPart(reference), {},
                 Auth::Access);
    if (a.failure) {
        return a.failure;
    }
    const json j = json::parse(a.response.body, nullptr, false);
    *out = statusOf(j);
    // *out has already been overwritten here, so after this failure it holds what little could be
    // read.
    if (out->code == 0) {
        return unreadable("status faktury");
    }
    return {};
}

// Queries until the invoice is no longer pending. Returning without a failure says only that
// processing ended: the caller must read out->code to learn whether the invoice was accepted.
Failure Client::waitForInvoice(const std::string& session, const std::string& reference,
                               InvoiceStatus* out) {
    for (int polls = 0;; ++polls) {
        if (Failure f = invoiceStatus(session, reference, out)) {
            return f;
        }
        if (!out->pending()) {
            return {};
        }
        // As in authenticate, a limit of n allows n+1 queries. Running out is transient and *out
        // keeps the last pending status.
        if (polls >= config_.pollLimit) {
            Failure f;
            f.message = "KSeF jeszcze przetwarza fakturę; stan zostanie sprawdzony ponownie.";
            f.transient = true;
            return f;
        }
        wait(config_.pollIntervalMs);
    }
}

// Collects the pages in the order they come. If a later page fails, *out still holds the earlier
// ones, so the list is complete only when no failure is returned.
Failure Client::sessionInvoices(const std::string& session, std::vector<InvoiceStatus>* out) {
    out->clear();
    std::string continuation;
    for (;;) {
        std::vector<std::string> extra;
        if (!continuation.empty()) {
            // The token from the last page asks for the next one; the first request has none, and
            // a page without one is the last.
            extra.push_back("x-continuation-token: " + continuation);
        }
        const Answer a = exchange("GET", "/sessions/" + urlPart(session) + "/invoices?pageSize=100",
                                  {}, Auth::Access, {}, extra);
        if (a.failure) {
            return a.failure;
        }
        const json j = json::parse(a.response.body, nullptr, false);
        if (!j.is_object() || !j.contains("invoices") || !j["invoices"].is_array()) {
            return unreadable("lista faktur sesji");
        }
        for (const json& i : j["invoices"]) {
            out->push_back(statusOf(i));
        }
        continuation = str(j, "continuationToken");
        if (continuation.empty()) {
            return {};
        }
    }
}

// Hands over the receipt's body byte for byte, without parsing it; *upo is untouched on failure.
Failure Client::invoiceUpo(const std::string& session, const std::string& reference,
                           std::string* upo) {
    const Answer a = exchange(
        "GET", "/sessions/" + urlPart(session) + "/invoices/" + urlPart(reference) + "/upo", {},
        Auth::Access);
    if (a.failure) {
        return a.failure;
    }
    *upo = a.response.body;
    return {};
}

// The same receipt found by the invoice's KSeF number, for when the reference from sending is not
// at hand.
Failure Client::invoiceUpoByNumber(const std::string& session, const std::string& ksefNumber,
                                   std::string* upo) {
    const Answer a = exchange(
        "GET", "/sessions/" + urlPart(session) + "/invoices/ksef/" + urlPart(ksefNumber) + "/upo",
        {}, Auth::Access);
    if (a.failure) {
        return a.failure;
    }
    *upo = a.response.body;
    return {};
}

// Opens exchange to requests that have no method of their own, with its retries and token renewal.
// The path must begin with a slash and have its parts already encoded.
Failure Client::call(const std::string& method, const std::string& path, const std::string& body,
                     HttpResponse* response, const std::vector<std::string>& extraHeaders) {
    Answer a = exchange(method, path, body, Auth::Access, {}, extraHeaders);
    *response = std::move(a.response);
    // The response is handed over even on failure, so the caller can examine the status and body
    // of a refusal.
    return a.failure;
}

} // namespace ksef
