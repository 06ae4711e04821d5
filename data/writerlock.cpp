#include "data/writerlock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "data/paths.h"

WriterLock::WriterLock(const std::string& databasePath) {
    if (!createParentFolder(databasePath)) {
        return;
    }
    // Close-on-exec: a program started from here must not inherit the lock.
    fd_ = openPrivateFile(lockPath(databasePath), O_RDWR);
    if (fd_ < 0) {
        return;
    }
    int rc;
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        state_ = State::Held;
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    ::close(fd_);
    fd_ = -1;
}

WriterLock::~WriterLock() {
    // The lock goes with the descriptor; the file stays for the next start.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}
