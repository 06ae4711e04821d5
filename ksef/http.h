#pragma once

// HTTPS requests through libcurl. The peer is always verified: against the system's CA store,
// or against the one CA file chosen for an own address. Nothing of a request or an answer is
// logged (they carry tokens).

#include <map>
#include <string>
#include <vector>

namespace ksef {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::string body;
    long timeoutMs = 30000;
};

struct HttpResponse {
    int status = 0;                             // 0: no answer came (see transportError)
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool timedOut = false;
    std::string transportError; // libcurl's text when no answer came
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResponse send(const HttpRequest& request) = 0;
};

class CurlTransport : public HttpTransport {
public:
    // caFile "" trusts the system's store.
    explicit CurlTransport(std::string caFile = {});
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;
    HttpResponse send(const HttpRequest& request) override;

private:
    std::string caFile_;
    void* curl_ = nullptr; // one handle, so its connection is kept between requests
};

} // namespace ksef
