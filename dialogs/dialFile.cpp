#include "dialogs/dialFile.h"

#include <memory>

namespace {
constexpr kw::bigtime_t kWaitSlice = 10000; // 10 ms
} // namespace

DialogLooper::DialogLooper(kw::sem_id done) : kw::Looper("DialogLooper", 5, 100), done_(done) {
    Run();
}

DialogLooper::~DialogLooper() = default;

void DialogLooper::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kw::B_REFS_RECEIVED: {
        kw::entry_ref ref;
        if (message->FindRef("refs", &ref) == kw::B_OK) {
            entry_.SetTo(&ref);
        } else {
            entry_.Unset();
        }
        break;
    }
    case kw::B_SAVE_REQUESTED: {
        kw::entry_ref folder;
        const char* name = nullptr;
        if (message->FindRef("directory", &folder) == kw::B_OK &&
            message->FindString("name", &name) == kw::B_OK) {
            entry_.SetTo(&folder, name);
        } else {
            entry_.Unset();
        }
        break;
    }
    case kw::B_CANCEL:
        // Sent whenever the panel closes, so the choice (if any) is already recorded.
        kw::release_sem(done_);
        break;
    default:
        break;
    }
}

std::string dialFile::OpenDialog(const char* title, const char* startPath, uint32_t nodeFlavors) {
    return run(kw::B_OPEN_PANEL, title, startPath, nodeFlavors, nullptr);
}

std::string dialFile::SaveDialog(const char* title, const char* startPath, const char* fileName) {
    return run(kw::B_SAVE_PANEL, title, startPath, 0, fileName);
}

std::string dialFile::run(kw::file_panel_mode mode, const char* title, const char* startPath,
                          uint32_t nodeFlavors, const char* fileName) {
    // Each call has its own semaphore, so a call made while another waits cannot steal its
    // wake-up.
    const kw::sem_id done = kw::create_sem(0, "dialog_sem");
    if (done < 0) {
        return {};
    }
    auto* looper = new DialogLooper(done);
    const kw::Messenger messenger(looper, looper);

    kw::entry_ref start;
    const bool haveStart = startPath != nullptr;
    if (haveStart) {
        const std::string given = kw::translate_path(startPath);
        start.path = kw::path_exists(given.c_str()) ? given : kw::home_directory();
    }
    auto panel = std::make_unique<kw::FilePanel>(mode, &messenger, haveStart ? &start : nullptr,
                                                 nodeFlavors, false, nullptr, nullptr, true, true);
    if (title != nullptr) {
        panel->SetTitle(title);
    }
    if (mode == kw::B_SAVE_PANEL && fileName != nullptr) {
        panel->SetSaveText(fileName);
    }
    panel->Show();

    while (kw::acquire_sem_etc(done, 1, kw::B_RELATIVE_TIMEOUT, kWaitSlice) == kw::B_TIMED_OUT) {
    }

    std::string chosen;
    if (looper->GetEntry()->InitCheck() == kw::B_OK &&
        looper->GetEntry()->PathString() != nullptr) {
        chosen = looper->GetEntry()->PathString();
    }
    looper->Lock();
    looper->Quit();
    panel.reset();
    kw::delete_sem(done);
    return chosen;
}
