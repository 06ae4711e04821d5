#pragma once

// SHA-256 (FIPS 180-4) and the Base64URL text of a digest, for the verification link of an
// e-invoice: the link names the file by the hash of its bytes.

#include <array>
#include <cstdint>
#include <string>

std::array<std::uint8_t, 32> sha256(const std::string& bytes);
// Base64 with the URL alphabet ('-' and '_'), without '=' padding.
std::string base64url(const std::uint8_t* data, std::size_t size);
// base64url(sha256(bytes)).
std::string sha256Base64url(const std::string& bytes);
