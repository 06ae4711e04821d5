#pragma once

// Starts the stand-in of KSeF (standin.py beside this file) once per process and talks to its
// control endpoints. Used by the tests and the benchmark.

#include <string>

namespace kwitotest {

class StandIn {
public:
    // The one stand-in of this process, started on first use; null (with the reason in
    // *why) when the Ministry's documents or the system's Python modules are absent.
    static StandIn* get(std::string* why = nullptr);

    // The KSeF token and NIP it accepts.
    static const char* token() {
        return "20261201-EC-1A2B3C4D5E-6F7A8B9C0D-E1|nip-7781402569|"
               "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    }
    static const char* nip() { return "7781402569"; }

    // https://127.0.0.1:PORT/v2, and the CA file that signs its certificate.
    const std::string& base() const { return base_; }
    const std::string& caFile() const { return caFile_; }

    // POST /_standin/<what> with a JSON body; the state as JSON text.
    std::string control(const std::string& what, const std::string& json = "{}");
    // Clears the faults, violations and counted requests; "" on success.
    std::string reset();
    // The list of nonconforming requests (and responses) since the last reset, as JSON.
    std::string violations();

private:
    StandIn() = default;
    bool start(std::string* why);

    std::string base_;
    std::string caFile_;
    std::string dir_;
    int pid_ = -1;
    int stdinFd_ = -1;
};

} // namespace kwitotest
