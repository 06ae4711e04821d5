/*
 * Turns path strings into file-system paths and builds file reading and writing, path and entry
 * objects, and open and save panels on top of that. The free functions translate their argument
 * with translate_path(), and Path::SetTo() does so before normalising, so Path and Entry hold
 * translated text. The two ways to run a panel share start_folder() and configure(), and both ask
 * for a scripted answer before a real dialog is made. FilePanel reports its outcome by message to
 * a target, while run_file_panel() blocks and returns the path.
 */
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/src/private.h"

namespace kw {

namespace fs = std::filesystem;

std::string home_directory() {
    const char* h = std::getenv("HOME");
    std::string home = h != nullptr && *h != '\0' ? h : "/";
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

std::string translate_path(const char* path) {
    const std::string p = detail::str(path);
    const std::string boot = "/boot/home";
    // The character after the prefix is checked so that only a whole path component matches: with
    // home "/home/u", "/boot/home/a" becomes "/home/u/a", but "/boot/homes" stays as it is.
    if (p.compare(0, boot.size(), boot) == 0 &&
        (p.size() == boot.size() || p[boot.size()] == '/')) {
        return home_directory() + p.substr(boot.size());
    }
    if (p == "~" || p.compare(0, 2, "~/") == 0) {
        return home_directory() + p.substr(1);
    }
    return p;
}

std::string user_data_directory(const char* app) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base = xdg != nullptr && *xdg != '\0' ? xdg : home_directory() + "/.local/share";
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    const std::string a = detail::str(app);
    return a.empty() ? base : base + "/" + a;
}

// The error_code overload turns a file-system error into false instead of an exception. Null and
// empty paths are false too.
bool path_exists(const char* path) {
    std::error_code ec;
    return path != nullptr && *path != '\0' && fs::exists(translate_path(path), ec);
}

bool is_directory(const char* path) {
    std::error_code ec;
    return path != nullptr && *path != '\0' && fs::is_directory(translate_path(path), ec);
}

bool is_file(const char* path) {
    std::error_code ec;
    return path != nullptr && *path != '\0' && fs::is_regular_file(translate_path(path), ec);
}

status_t create_directory(const char* path) {
    if (path == nullptr || *path == '\0') {
        return B_BAD_VALUE;
    }
    std::error_code ec;
    fs::create_directories(translate_path(path), ec);
    // Success is judged by the folder being there afterwards. create_directories() returns false
    // for a folder that already existed, and that case has to give B_OK here.
    return is_directory(path) ? B_OK : B_ERROR;
}

status_t read_file(const char* path, std::string* content) {
    if (path == nullptr || content == nullptr) {
        return B_BAD_VALUE;
    }
    // A folder opens as a stream on Linux and reads as nothing.
    if (!is_file(path)) {
        return B_ENTRY_NOT_FOUND;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(translate_path(path), ec);
    std::ifstream in(translate_path(path), std::ios::binary);
    // This check has to come before the buffer is made: on an error file_size() returns the
    // largest uintmax_t value, which must not be used as a length.
    if (ec || !in) {
        return B_ENTRY_NOT_FOUND;
    }
    // The whole file as it is now; fewer bytes than its size is a failed read.
    std::string data(static_cast<size_t>(size), '\0');
    // The bytes go into a local string first, so *content keeps its old value on every failing
    // return. An empty file reads zero bytes, succeeds and gives an empty string.
    if (!in.read(data.data(), static_cast<std::streamsize>(size))) {
        return B_ERROR;
    }
    *content = std::move(data);
    return B_OK;
}

status_t write_file(const char* path, const std::string& content) {
    if (path == nullptr || *path == '\0') {
        return B_BAD_VALUE;
    }
    std::ofstream out(translate_path(path), std::ios::binary | std::ios::trunc);
    if (!out) {
        return B_ERROR;
    }
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A full disk may only show when the buffer is flushed.
    out.close();
    return out ? B_OK : B_ERROR;
}

// ---- Path ----

Path::Path(const char* path, const char* leaf) {
    SetTo(path, leaf);
}

Path::Path(const entry_ref* ref) {
    SetTo(ref);
}

// Clears the object before it reads path, so path must not point into this object's own text;
// Append() passes a copy. The work is on the text alone, and the path need not exist.
status_t Path::SetTo(const char* path, const char* leaf) {
    Unset();
    if (path == nullptr || *path == '\0') {
        return B_BAD_VALUE;
    }
    std::string p = translate_path(path);
    if (leaf != nullptr && *leaf != '\0') {
        // The leaf is joined below path even if it begins with a slash: "/a" with "/b" gives
        // "/a//b", which the normalising below turns into "/a/b".
        if (p.back() != '/') {
            p += '/';
        }
        p += leaf;
    }
    // Normalise "a//b", "a/./b" and a trailing "/".
    p = fs::path(p).lexically_normal().string();
    // lexically_normal() keeps a trailing slash, and "/a/b/" would then get an empty leaf. The
    // root keeps its slash, so its leaf is empty.
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    path_ = p;
    const auto slash = p.find_last_of('/');
    leaf_ = slash == std::string::npos ? p : p.substr(slash + 1);
    set_ = true;
    return B_OK;
}

status_t Path::SetTo(const entry_ref* ref) {
    if (ref == nullptr || !ref->IsValid()) {
        Unset();
        return B_BAD_VALUE;
    }
    return SetTo(ref->path.c_str());
}

status_t Path::InitCheck() const {
    return set_ ? B_OK : B_NO_INIT;
}

const char* Path::String() const {
    return set_ ? path_.c_str() : nullptr;
}

const char* Path::Leaf() const {
    return set_ ? leaf_.c_str() : nullptr;
}

// Works on the text: "/a/b" gives "/a", and "/a" gives "/". The root and a single relative name
// such as "a" have no parent here. The new text is built before parent is changed, so parent may
// be this same object.
status_t Path::GetParent(Path* parent) const {
    if (parent == nullptr || !set_) {
        return B_BAD_VALUE;
    }
    if (path_ == "/") {
        return B_ENTRY_NOT_FOUND;
    }
    const auto slash = path_.find_last_of('/');
    if (slash == std::string::npos) {
        return B_ENTRY_NOT_FOUND;
    }
    return parent->SetTo(slash == 0 ? "/" : path_.substr(0, slash).c_str());
}

status_t Path::Append(const char* leaf) {
    if (!set_ || leaf == nullptr) {
        return B_BAD_VALUE;
    }
    const std::string base = path_;
    return SetTo(base.c_str(), leaf);
}

void Path::Unset() {
    path_.clear();
    leaf_.clear();
    set_ = false;
}

// ---- Entry ----

Entry::Entry(const char* path) {
    SetTo(path);
}

Entry::Entry(const entry_ref* ref) {
    SetTo(ref);
}

// Goes through a Path so that the entry gets the same translation and normalising. Being set says
// nothing about the disk; Exists() asks that anew on each call.
status_t Entry::SetTo(const char* path) {
    Path p;
    if (p.SetTo(path) != B_OK) {
        Unset();
        return B_BAD_VALUE;
    }
    path_ = p.String();
    set_ = true;
    return B_OK;
}

status_t Entry::SetTo(const entry_ref* ref) {
    if (ref == nullptr || !ref->IsValid()) {
        Unset();
        return B_BAD_VALUE;
    }
    return SetTo(ref->path.c_str());
}

status_t Entry::SetTo(const entry_ref* folder, const char* name) {
    if (folder == nullptr || !folder->IsValid() || name == nullptr || *name == '\0') {
        Unset();
        return B_BAD_VALUE;
    }
    Path p;
    if (p.SetTo(folder->path.c_str(), name) != B_OK) {
        Unset();
        return B_BAD_VALUE;
    }
    path_ = p.String();
    set_ = true;
    return B_OK;
}

void Entry::Unset() {
    path_.clear();
    set_ = false;
}

status_t Entry::InitCheck() const {
    return set_ ? B_OK : B_NO_INIT;
}

bool Entry::Exists() const {
    return set_ && path_exists(path_.c_str());
}

bool Entry::IsFile() const {
    return set_ && is_file(path_.c_str());
}

bool Entry::IsDirectory() const {
    return set_ && is_directory(path_.c_str());
}

status_t Entry::GetPath(Path* path) const {
    if (path == nullptr) {
        return B_BAD_VALUE;
    }
    if (!set_) {
        path->Unset();
        return B_NO_INIT;
    }
    return path->SetTo(path_.c_str());
}

status_t Entry::GetRef(entry_ref* ref) const {
    if (ref == nullptr || !set_) {
        return B_NO_INIT;
    }
    ref->path = path_;
    return B_OK;
}

const char* Entry::PathString() const {
    return set_ ? path_.c_str() : nullptr;
}

const char* Entry::Name() const {
    if (!set_) {
        return nullptr;
    }
    const auto slash = path_.find_last_of('/');
    return path_.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// ---- file panels ----

namespace {

// The folder a panel opens in: the path itself when it is a folder, its folder when it is a
// file, the home folder when it does not exist or is not given.
std::string start_folder(const std::string& given) {
    if (given.empty()) {
        return home_directory();
    }
    std::string p = translate_path(given.c_str());
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    if (is_directory(p.c_str())) {
        return p;
    }
    if (is_file(p.c_str())) {
        return fs::path(p).parent_path().string();
    }
    return home_directory();
}

void configure(QFileDialog& dlg, file_panel_mode mode, const std::string& title,
               const std::string& folder, const std::string& name, uint32 flavors) {
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setWindowTitle(
        title.empty() ? (mode == B_SAVE_PANEL ? QStringLiteral("Zapisz") : QStringLiteral("Otwórz"))
                      : detail::qs(title));
    dlg.setDirectory(detail::qs(folder));
    if (mode == B_SAVE_PANEL) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!name.empty()) {
            dlg.selectFile(detail::qs(name));
        }
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        // Folders can be picked only when flavors is exactly B_DIRECTORY_NODE; a combination with
        // other flags gives a file dialog.
        dlg.setFileMode(flavors == B_DIRECTORY_NODE ? QFileDialog::Directory
                                                    : QFileDialog::ExistingFile);
    }
}

} // namespace

namespace detail {

// Holds what the setters store until Show() reads it. The dialog deletes itself on closing, and
// the QPointer then turns null, which lets the next Show() make a new one.
struct FilePanelImpl {
    file_panel_mode mode = B_OPEN_PANEL;
    Messenger target;
    std::string folder;
    std::string saveText;
    std::string title;
    uint32 flavors = B_FILE_NODE;
    bool modal = false;
    std::unique_ptr<kw::Message> message;
    QPointer<QFileDialog> dialog;

    // The choice (empty: cancelled), then the closing.
    void report(const std::string& chosen) {
        if (!chosen.empty()) {
            if (mode == B_SAVE_PANEL) {
                Message m(B_SAVE_REQUESTED);
                // For "/home/u/a.txt" the message carries directory "/home/u" and name "a.txt".
                // The message given to the constructor is not used in save mode.
                const fs::path p(chosen);
                entry_ref dir(p.parent_path().string());
                m.AddRef("directory", &dir);
                m.AddString("name", p.filename().string());
                target.SendMessage(&m);
            } else {
                Message m(message != nullptr ? message->what : B_REFS_RECEIVED);
                if (message != nullptr) {
                    m = *message;
                }
                entry_ref ref(chosen);
                m.AddRef("refs", &ref);
                target.SendMessage(&m);
            }
        }
        target.SendMessage(B_CANCEL);
    }
};

} // namespace detail

FilePanel::FilePanel(file_panel_mode mode, const Messenger* target, const entry_ref* startDirectory,
                     uint32 nodeFlavors, bool, const Message* message, void*, bool modal, bool)
    : impl_(std::make_unique<detail::FilePanelImpl>()) {
    init_kit();
    impl_->mode = mode;
    if (target != nullptr) {
        impl_->target = *target;
    } else if (be_app != nullptr) {
        impl_->target = Messenger(be_app);
    }
    impl_->folder = startDirectory != nullptr ? startDirectory->path : std::string();
    impl_->flavors = nodeFlavors;
    impl_->modal = modal;
    if (message != nullptr) {
        impl_->message = std::make_unique<Message>(*message);
    }
}

FilePanel::~FilePanel() {
    // The finished handler holds a raw pointer to the impl, so an open dialog has to be destroyed
    // before impl_ goes.
    if (impl_->dialog != nullptr) {
        delete impl_->dialog.data();
    }
}

// On an open dialog this only raises it and records nothing. Otherwise the order matters: a
// scripted answer is used first, even when a screen is there; then an unattended run fails and
// reports a cancel; only after that is a dialog built. Each of these three ways records the panel
// once.
void FilePanel::Show() {
    if (impl_->dialog != nullptr) {
        impl_->dialog->raise();
        return;
    }
    const std::string folder = start_folder(impl_->folder);
    seam::PanelRecord record{
        static_cast<int32>(impl_->mode), impl_->title, folder, impl_->saveText, false, ""};
    if (auto answer = detail::hooks::take_panel_answer()) {
        record.scripted = true;
        record.answer = *answer;
        detail::hooks::record_panel(record);
        impl_->report(*answer);
        return;
    }
    if (seam::is_unattended()) {
        detail::hooks::record_panel(record);
        detail::hooks::fail("file panel nobody answered: \"" + impl_->title + "\"");
        impl_->report("");
        return;
    }
    detail::hooks::record_panel(record);
    auto* dlg = new QFileDialog;
    configure(*dlg, impl_->mode, impl_->title, folder, impl_->saveText, impl_->flavors);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    if (impl_->modal) {
        dlg->setWindowModality(Qt::ApplicationModal);
    }
    detail::FilePanelImpl* impl = impl_.get();
    // open() below returns at once, so the outcome arrives here later. An accepted dialog without
    // a selected file counts as a cancel.
    QObject::connect(dlg, &QFileDialog::finished, dlg, [impl, dlg](int result) {
        std::string chosen;
        if (result == QDialog::Accepted && !dlg->selectedFiles().isEmpty()) {
            chosen = detail::ss(dlg->selectedFiles().constFirst());
        }
        impl->report(chosen);
    });
    impl_->dialog = dlg;
    dlg->open();
}

void FilePanel::Hide() {
    // reject() makes the dialog emit finished, so hiding an open panel reports a cancel to the
    // target. Without a dialog nothing is sent.
    if (QFileDialog* d = impl_->dialog.get()) {
        d->reject();
    }
}

bool FilePanel::IsShowing() const {
    QFileDialog* d = impl_->dialog.get();
    return d != nullptr && d->isVisible();
}

void FilePanel::SetTarget(const Messenger& target) {
    impl_->target = target;
}

void FilePanel::SetPanelDirectory(const char* path) {
    impl_->folder = detail::str(path);
}

void FilePanel::SetPanelDirectory(const entry_ref* ref) {
    impl_->folder = ref != nullptr ? ref->path : std::string();
}

void FilePanel::SetSaveText(const char* name) {
    impl_->saveText = detail::str(name);
}

void FilePanel::SetTitle(const char* title) {
    impl_->title = detail::str(title);
    if (impl_->dialog != nullptr) {
        impl_->dialog->setWindowTitle(detail::qs(title));
    }
}

file_panel_mode FilePanel::PanelMode() const {
    return impl_->mode;
}

// Blocks until the user decides. A cancel, an unattended run and a scripted cancel all come back
// as an empty string, and a scripted path is returned as queued, without translation or a check
// that it exists.
std::string run_file_panel(file_panel_mode mode, const char* title, const char* startPath,
                           const char* fileName, uint32 nodeFlavors) {
    init_kit();
    const std::string folder = start_folder(detail::str(startPath));
    seam::PanelRecord record{
        static_cast<int32>(mode), detail::str(title), folder, detail::str(fileName), false, ""};
    if (auto answer = detail::hooks::take_panel_answer()) {
        record.scripted = true;
        record.answer = *answer;
        detail::hooks::record_panel(record);
        return *answer;
    }
    detail::hooks::record_panel(record);
    if (seam::is_unattended()) {
        detail::hooks::fail("file dialog nobody answered: \"" + detail::str(title) + "\"");
        return "";
    }
    QFileDialog dlg;
    configure(dlg, mode, detail::str(title), folder, detail::str(fileName), nodeFlavors);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        return "";
    }
    return detail::ss(dlg.selectedFiles().constFirst());
}

} // namespace kw
