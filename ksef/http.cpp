/*
 * Sends HTTPS requests through one libcurl handle kept for the life of the transport. send sets
 * the handle up afresh, runs the transfer, during which onBody and onHeader fill the response, and
 * returns either the HTTP status or status 0 with transportError. Because calls share the handle,
 * one object must not be used by two threads at once.
 */
#include "ksef/http.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <mutex>

namespace ksef {

namespace {

// Shared by all transports, so libcurl's global setup runs once, before the first handle is made.
std::once_flag curlInit;

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* headers = static_cast<std::map<std::string, std::string>*>(user);
    std::string line(data, size * count);
    const std::size_t colon = line.find(':');
    // Lines without a colon, such as "HTTP/1.1 200 OK" and the closing blank one, are passed over.
    // "X-Hash: abc" is stored as "x-hash" with "abc"; a repeated name keeps its last value.
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        const std::size_t b = value.find_first_not_of(" \t");
        const std::size_t e = value.find_last_not_of(" \t\r\n");
        (*headers)[name] = b == std::string::npos ? std::string() : value.substr(b, e - b + 1);
    }
    return size * count;
}

} // namespace

CurlTransport::CurlTransport(std::string caFile) : caFile_(std::move(caFile)) {
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
}

CurlTransport::~CurlTransport() {
    if (curl_ != nullptr) {
        curl_easy_cleanup(static_cast<CURL*>(curl_));
    }
}

HttpResponse CurlTransport::send(const HttpRequest& request) {
    HttpResponse response;
    CURL* c = static_cast<CURL*>(curl_);
    if (c == nullptr) {
        response.transportError = "libcurl could not start";
        return response;
    }
    // Clears the previous request's options, so a GET doesn't inherit a POST body, but keeps open
    // connections for reuse. Every option must therefore be set again below.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile_.c_str());
    }
    // Keeps libcurl from using signals for timeouts, which is unsafe with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(request.timeoutMs, 15000L));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &response.headers);
    curl_slist* headers = nullptr;
    for (const std::string& h : request.headers) {
        headers = curl_slist_append(headers, h.c_str());
    }
    // No "Expect: 100-continue" pause before a larger body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl doesn't copy the body, so request must live until the transfer ends. The
        // explicit size lets it hold zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(headers);
    // Covers transport failures only: a 404 arrives as CURLE_OK with its status. A partly received
    // body is dropped.
    if (rc != CURLE_OK) {
        response.status = 0;
        response.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        response.transportError = curl_easy_strerror(rc);
        response.body.clear();
        return response;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
}

} // namespace ksef
