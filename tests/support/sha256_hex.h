#pragma once

// A file's SHA-256 in lower-case hexadecimal, as the stand-in of KSeF reports it.

#include <string>

#include "data/sha256.h"

namespace kwitotest {

inline std::string sha256Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : sha256(bytes)) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace kwitotest
