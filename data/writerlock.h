#pragma once

// One program at a time writes a database file: two would draw the same next keys. An
// advisory lock (flock) on a file beside the database ("kwitomat.db.lock") says who does.

#include <string>

class WriterLock {
public:
    enum class State {
        Held,          // ours until the object goes
        HeldElsewhere, // another program has the file open
        Unavailable,   // no lock file could be made (the folder cannot be written): not held
    };

    // Tries once, without waiting; creates the database's folder when it is missing.
    explicit WriterLock(const std::string& databasePath);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    State state() const { return state_; }
    static std::string lockPath(const std::string& databasePath) { return databasePath + ".lock"; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};
