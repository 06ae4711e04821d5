#include "launcher.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ksef/http.h"

namespace kwitotest {

namespace fs = std::filesystem;

StandIn* StandIn::get(std::string* why) {
    static StandIn* instance = nullptr;
    static std::string reason;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // tried is set before the start, so a failed start is not repeated for each test that
        // asks. The kept reason is handed out again.
        auto* s = new StandIn();
        if (s->start(&reason)) {
            instance = s;
        } else {
            delete s;
        }
    }
    if (why != nullptr) {
        *why = reason;
    }
    return instance;
}

bool StandIn::start(std::string* why) {
    const fs::path api(KWITO_KSEF_API_DIR);
    const fs::path fa3(KWITO_KSEF_DIR);
    std::error_code ec;
    if (!fs::is_regular_file(api / "open-api.json", ec) ||
        !fs::is_regular_file(fa3 / "schemat.xsd", ec)) {
        *why = "the Ministry's KSeF documents (KWITO_KSEF_API_DIR, KWITO_KSEF_DIR) are absent";
        return false;
    }
    // mkdtemp writes the real name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/kwito-standin-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        *why = "no temporary folder";
        return false;
    }
    dir_ = tmpl;
    // The token reaches the stand-in through a private file, never a command line.
    const std::string tokenFile = dir_ + "/token";
    {
        const int fd = ::open(tokenFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        const std::string t = token();
        if (fd < 0 || ::write(fd, t.data(), t.size()) != static_cast<ssize_t>(t.size())) {
            *why = "cannot write the token file";
            return false;
        }
        ::close(fd);
    }
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        *why = "no pipes";
        return false;
    }
    const std::string script = KWITO_STANDIN_SCRIPT;
    const std::string openapi = (api / "open-api.json").string();
    const std::string upo = (api / "faktury/upo/schemy/upo-v4-3.xsd").string();
    const std::string fa3dir = fa3.string();
    const std::string tokenArg = "@" + tokenFile;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // The stand-in's own sanitizer-free interpreter: no preloads reach it.
        unsetenv("LD_PRELOAD");
        execl(KWITO_SYSTEM_PYTHON, KWITO_SYSTEM_PYTHON, script.c_str(), "--dir", dir_.c_str(),
              "--openapi", openapi.c_str(), "--fa3", fa3dir.c_str(), "--upo-xsd", upo.c_str(),
              "--nip", nip(), "--token", tokenArg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdinFd_ = in[1];
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // The line may come in pieces, so reading goes on to the newline.
    while (line.find('\n') == std::string::npos) {
        if (poll(&p, 1, 30000) <= 0) {
            *why = "the stand-in did not start within 30 s";
            return false;
        }
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) {
            *why = "the stand-in ended at start (are python3-cryptography, python3-jsonschema "
                   "and python3-lxml installed?)";
            return false;
        }
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (line.rfind("READY ", 0) != 0) {
        *why = "the stand-in said: " + line;
        return false;
    }
    const int port = std::atoi(line.c_str() + 6);
    base_ = "https://127.0.0.1:" + std::to_string(port) + "/v2";
    caFile_ = dir_ + "/ca.pem";
    fs::remove(tokenFile, ec);
    // It ends when this process does: its stdin closes.
    return true;
}

std::string StandIn::control(const std::string& what, const std::string& json) {
    ksef::CurlTransport t(caFile_);
    ksef::HttpRequest rq;
    rq.method = "POST";
    // Cuts the three characters of "/v2", as the control endpoints lie outside the API's path.
    rq.url = base_.substr(0, base_.size() - 3) + "/_standin/" + what;
    rq.body = json;
    rq.headers = {"Content-Type: application/json"};
    return t.send(rq).body;
}

std::string StandIn::reset() {
    const std::string s = control("reset");
    return s.empty() ? "the stand-in did not answer" : "";
}

std::string StandIn::violations() {
    // With exceptions off, text that is not JSON gives a discarded value, which the check for an
    // object catches.
    const nlohmann::json s = nlohmann::json::parse(control("state"), nullptr, false);
    if (!s.is_object()) {
        return "the stand-in did not answer";
    }
    return s["violations"].empty() ? "" : s["violations"].dump(2);
}

} // namespace kwitotest
