#pragma once

// Files, paths and file panels.
//
// Paths are plain absolute paths. A path that starts with "/boot/home" means the user's home
// folder (translate_path). An entry_ref is an absolute path.

#include <memory>
#include <string>

#include "platform/looper.h"

namespace kw {

// The user's home folder, without a trailing "/".
std::string home_directory();
// "/boot/home/x" becomes "<home>/x"; "~" and "~/x" likewise; other paths stay as they are.
std::string translate_path(const char* path);
// The folder for the program's data: $XDG_DATA_HOME/<app>, else <home>/.local/share/<app>.
std::string user_data_directory(const char* app);

bool path_exists(const char* path);
bool is_directory(const char* path);
bool is_file(const char* path);
// Creates the folder and its missing parents.
status_t create_directory(const char* path);
// Whole-file helpers. read_file: B_ENTRY_NOT_FOUND when path names no file that can be opened
// (a folder included), B_ERROR when reading fails part-way. write_file: B_ERROR unless every
// byte reached the file.
status_t read_file(const char* path, std::string* content);
status_t write_file(const char* path, const std::string& content);

// A path split into its parts.
class Path {
public:
    Path() = default;
    explicit Path(const char* path, const char* leaf = nullptr);
    explicit Path(const entry_ref* ref);
    status_t SetTo(const char* path, const char* leaf = nullptr);
    status_t SetTo(const entry_ref* ref);
    status_t InitCheck() const;
    // The whole path; null when not set.
    const char* String() const;
    const char* Leaf() const;
    status_t GetParent(Path* parent) const;
    status_t Append(const char* leaf);
    void Unset();

private:
    std::string path_;
    std::string leaf_;
    bool set_ = false;
};

// A file system entry (which need not exist).
class Entry {
public:
    Entry() = default;
    explicit Entry(const char* path);
    explicit Entry(const entry_ref* ref);
    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);
    // name inside folder.
    status_t SetTo(const entry_ref* folder, const char* name);
    void Unset();
    status_t InitCheck() const;
    bool Exists() const;
    bool IsFile() const;
    bool IsDirectory() const;
    status_t GetPath(class Path* path) const;
    status_t GetRef(entry_ref* ref) const;
    const char* PathString() const;
    const char* Name() const;

private:
    std::string path_;
    bool set_ = false;
};

enum file_panel_mode { B_OPEN_PANEL = 0, B_SAVE_PANEL = 1 };

// Node kinds an open panel offers.
constexpr uint32 B_FILE_NODE = 0x01;
constexpr uint32 B_DIRECTORY_NODE = 0x04;
constexpr uint32 B_SYMLINK_NODE = 0x02;
constexpr uint32 B_ANY_NODE = 0x07;

namespace detail {
struct FilePanelImpl;
} // namespace detail

// The standard file panel. It reports to its target: an open panel B_REFS_RECEIVED with the
// entry_ref "refs", a save panel B_SAVE_REQUESTED with the entry_ref "directory" and the
// string "name"; when it closes, after a choice or a cancel, it sends B_CANCEL.
class FilePanel {
public:
    FilePanel(file_panel_mode mode = B_OPEN_PANEL, const Messenger* target = nullptr,
              const entry_ref* startDirectory = nullptr, uint32 nodeFlavors = B_FILE_NODE,
              bool allowMultipleSelection = false, const Message* message = nullptr,
              void* refFilter = nullptr, bool modal = false, bool hideWhenDone = true);
    ~FilePanel();
    FilePanel(const FilePanel&) = delete;
    FilePanel& operator=(const FilePanel&) = delete;

    void Show();
    void Hide();
    bool IsShowing() const;

    void SetTarget(const Messenger& target);
    void SetPanelDirectory(const char* path);
    void SetPanelDirectory(const entry_ref* ref);
    void SetSaveText(const char* name);
    void SetTitle(const char* title);
    file_panel_mode PanelMode() const;

private:
    std::unique_ptr<detail::FilePanelImpl> impl_;
};

// A file dialog that waits for the answer (a nested event loop): the chosen path, or "" when
// the user cancelled. startPath: a folder or a file to start in; when it does not exist the
// home folder. For a save dialog fileName fills the name box.
std::string run_file_panel(file_panel_mode mode, const char* title, const char* startPath,
                           const char* fileName = nullptr, uint32 nodeFlavors = B_FILE_NODE);

} // namespace kw
