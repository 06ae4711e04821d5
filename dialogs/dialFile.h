#pragma once

// Blocking file selection: the file panel reports to a private looper, and the caller waits on
// a semaphore until the panel has closed.

#include <string>

#include "platform/kit.h"

// Records the panel's choice and wakes the waiting caller when the panel closes.
class DialogLooper : public kw::Looper {
public:
    explicit DialogLooper(kw::sem_id done);
    ~DialogLooper() override;

    void MessageReceived(kw::Message* message) override;
    // The chosen entry; unset while nothing was chosen.
    kw::Entry* GetEntry() { return &entry_; }

private:
    kw::sem_id done_;
    kw::Entry entry_;
};

class dialFile {
public:
    // The chosen file's path, or "" when the user gave up. startPath: where the panel opens when
    // it exists, otherwise the home folder; null for the panel's own default.
    static std::string OpenDialog(const char* title, const char* startPath,
                                  uint32_t nodeFlavors = kw::B_FILE_NODE);
    // The path of the (possibly new) file named in the chosen folder, or "". fileName presets
    // the name box.
    static std::string SaveDialog(const char* title, const char* startPath,
                                  const char* fileName = nullptr);

private:
    static std::string run(kw::file_panel_mode mode, const char* title, const char* startPath,
                           uint32_t nodeFlavors, const char* fileName);
};
