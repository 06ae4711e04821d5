/*
 * Wraps SQLite's default file system layer to count sync calls. install() registers a copy of that
 * layer whose xOpen puts a small file object of our own in front of the real one; from then on
 * SQLite calls the methods here, and they forward to the real file behind. The counter, the
 * default layer and the method table are shared by all connections that use the layer.
 */
#include "bench/syncount.h"

#include <atomic>
#include <sqlite3.h>

namespace syncount {
namespace {

// Atomic, as connections on different threads may sync at the same time.
std::atomic<long> count{0};
sqlite3_vfs* base = nullptr;
// SQLite keeps the pointers it is given, so layer and methods must live as long as the program.
sqlite3_vfs layer;
sqlite3_io_methods methods;

// Our file, followed by the default layer's file.
struct File {
    sqlite3_file head;
};

// Adding 1 steps over one whole File, to the place in the same allocation where the default
// layer's object begins.
sqlite3_file* inner(sqlite3_file* f) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(f) + 1);
}

int xClose(sqlite3_file* f) {
    return inner(f)->pMethods->xClose(inner(f));
}
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return inner(f)->pMethods->xRead(inner(f), b, n, o);
}
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    return inner(f)->pMethods->xWrite(inner(f), b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 s) {
    return inner(f)->pMethods->xTruncate(inner(f), s);
}
// Counted before the call is forwarded, so a sync that fails is counted too.
int xSync(sqlite3_file* f, int flags) {
    ++count;
    return inner(f)->pMethods->xSync(inner(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* s) {
    return inner(f)->pMethods->xFileSize(inner(f), s);
}
int xLock(sqlite3_file* f, int l) {
    return inner(f)->pMethods->xLock(inner(f), l);
}
int xUnlock(sqlite3_file* f, int l) {
    return inner(f)->pMethods->xUnlock(inner(f), l);
}
int xCheckReservedLock(sqlite3_file* f, int* r) {
    return inner(f)->pMethods->xCheckReservedLock(inner(f), r);
}
int xFileControl(sqlite3_file* f, int op, void* a) {
    return inner(f)->pMethods->xFileControl(inner(f), op, a);
}
int xSectorSize(sqlite3_file* f) {
    return inner(f)->pMethods->xSectorSize(inner(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
}
int xShmMap(sqlite3_file* f, int i, int sz, int ext, void volatile** p) {
    return inner(f)->pMethods->xShmMap(inner(f), i, sz, ext, p);
}
int xShmLock(sqlite3_file* f, int o, int n, int fl) {
    return inner(f)->pMethods->xShmLock(inner(f), o, n, fl);
}
void xShmBarrier(sqlite3_file* f) {
    inner(f)->pMethods->xShmBarrier(inner(f));
}
int xShmUnmap(sqlite3_file* f, int d) {
    return inner(f)->pMethods->xShmUnmap(inner(f), d);
}
int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return inner(f)->pMethods->xFetch(inner(f), o, n, p);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    return inner(f)->pMethods->xUnfetch(inner(f), o, p);
}

// The default layer gets its own vfs pointer and its own part of the allocation. SQLite uses a
// file only through pMethods, so our table is set only once the inner file has methods to forward
// to.
int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    sqlite3_file* in = inner(f);
    const int rc = base->xOpen(base, name, in, flags, out);
    f->pMethods = rc == SQLITE_OK && in->pMethods != nullptr ? &methods : nullptr;
    return rc;
}

} // namespace

void install() {
    // A second run would find our own layer as the default, and xOpen would then call itself
    // without end.
    if (base != nullptr) {
        return;
    }
    base = sqlite3_vfs_find(nullptr);
    // Entries not replaced below, such as deleting a file, stay the default layer's functions, and
    // its private data pointer is copied with them.
    layer = *base;
    layer.zName = "kwsyncount";
    // SQLite allocates this many bytes for each open file: with a head of 8 and a default object
    // of 120 it would be 128.
    layer.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
    layer.xOpen = xOpen;
    // Version 3 tells SQLite that the shared memory methods, which WAL needs, and the fetch
    // methods are present.
    methods = sqlite3_io_methods{3,
                                 xClose,
                                 xRead,
                                 xWrite,
                                 xTruncate,
                                 xSync,
                                 xFileSize,
                                 xLock,
                                 xUnlock,
                                 xCheckReservedLock,
                                 xFileControl,
                                 xSectorSize,
                                 xDeviceCharacteristics,
                                 xShmMap,
                                 xShmLock,
                                 xShmBarrier,
                                 xShmUnmap,
                                 xFetch,
                                 xUnfetch};
    sqlite3_vfs_register(&layer, 1);
}

// The count is not set back, so the cost of one piece of work is the difference between two calls.
long syncs() {
    return count.load();
}

} // namespace syncount
