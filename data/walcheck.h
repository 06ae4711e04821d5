#pragma once

// A look at the write-ahead log before the engine opens the file. The engine replays the log's
// frames only up to the first one whose header or checksum is wrong, and drops the rest
// without a word; a damaged log header makes it drop them all. Stored invoices would then be
// gone with the next checkpoint, so such a log is noticed first and kept.

#include <string>

enum class WalState {
    Absent,  // no log, or an empty one (or one shorter than its header)
    Sound,   // every committed transaction in it will be read
    Damaged, // it holds committed frames the engine would skip
};

// Reads the log at walPath as SQLite's documented WAL format describes it: the 32-byte header
// (magic, format 3007000, page size, salts, checksum of the first 24 bytes) and each frame's
// 24-byte header, salts and cumulative checksum.
WalState inspectWal(const std::string& walPath);
