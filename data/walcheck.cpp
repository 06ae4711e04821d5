#include "data/walcheck.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr std::uint32_t kMagic = 0x377f0682; // the low bit says the checksum's byte order
constexpr std::uint32_t kFormat = 3007000;
constexpr std::size_t kHeader = 32;
constexpr std::size_t kFrameHeader = 24;

std::uint32_t bigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint32_t littleEndian(const unsigned char* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           std::uint32_t{p[0]};
}

// The log's running checksum over n bytes (a multiple of 8), continuing from s.
void checksum(const unsigned char* p, std::size_t n, bool bigEndianWords, std::uint32_t s[2]) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint32_t x0 = bigEndianWords ? bigEndian(p + i) : littleEndian(p + i);
        const std::uint32_t x1 = bigEndianWords ? bigEndian(p + i + 4) : littleEndian(p + i + 4);
        s[0] += x0 + s[1];
        s[1] += x1 + s[0];
    }
}

bool validPageSize(std::uint32_t size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

} // namespace

WalState inspectWal(const std::string& walPath) {
    std::ifstream in(walPath, std::ios::binary);
    if (!in) {
        return WalState::Absent;
    }
    const std::vector<unsigned char> wal((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (wal.size() <= kHeader) {
        return WalState::Absent;
    }
    const unsigned char* h = wal.data();
    const std::uint32_t magic = bigEndian(h);
    const std::uint32_t pageSize = bigEndian(h + 8);
    if ((magic & ~1u) != kMagic || bigEndian(h + 4) != kFormat || !validPageSize(pageSize)) {
        // A log with more than its header but no header to read it by.
        return WalState::Damaged;
    }
    const bool bigEndianWords = (magic & 1u) != 0;
    std::uint32_t sum[2] = {0, 0};
    checksum(h, 24, bigEndianWords, sum);
    if (sum[0] != bigEndian(h + 24) || sum[1] != bigEndian(h + 28)) {
        return WalState::Damaged;
    }
    const std::uint32_t salt1 = bigEndian(h + 16);
    const std::uint32_t salt2 = bigEndian(h + 20);

    // The engine's reading: frames in order while each is whole, of this generation (the
    // header's salts) and its checksum runs on.
    const std::size_t frameSize = kFrameHeader + pageSize;
    std::size_t offset = kHeader;
    bool intact = true;
    for (; offset + frameSize <= wal.size(); offset += frameSize) {
        const unsigned char* f = wal.data() + offset;
        const bool ours = bigEndian(f + 8) == salt1 && bigEndian(f + 12) == salt2;
        const bool commit = bigEndian(f + 4) != 0;
        if (intact) {
            std::uint32_t next[2] = {sum[0], sum[1]};
            checksum(f, 8, bigEndianWords, next);
            checksum(f + kFrameHeader, pageSize, bigEndianWords, next);
            if (ours && bigEndian(f) != 0 && next[0] == bigEndian(f + 16) &&
                next[1] == bigEndian(f + 20)) {
                sum[0] = next[0];
                sum[1] = next[1];
                continue;
            }
            intact = false;
        }
        // Past the first frame the engine stops at. Frames of an earlier generation (other
        // salts) were folded into the file before the log started again; a commit of this
        // generation is a stored transaction that would be lost.
        if (ours && commit) {
            return WalState::Damaged;
        }
    }
    return WalState::Sound;
}
