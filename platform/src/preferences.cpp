/*
 * Keeps string preferences in a single INI file whose path the caller chooses. Reads and writes
 * share one QSettings object, which is created on first use and dropped when the path changes.
 * Until a path is set, reads give an empty string and writes do nothing.
 */
#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <memory>

#include "platform/src/private.h"

namespace kw {

namespace {

std::string g_path;
std::unique_ptr<QSettings> g_settings;

QSettings* settings() {
    if (g_path.empty()) {
        return nullptr;
    }
    if (g_settings == nullptr) {
        g_settings = std::make_unique<QSettings>(detail::qs(g_path), QSettings::IniFormat);
    }
    return g_settings.get();
}

} // namespace

void set_preferences_file(const std::string& path) {
    if (path == g_path) {
        return;
    }
    // The object is tied to the old path; dropping it makes the next access open the new one.
    g_settings.reset();
    g_path = path;
}

std::string preferences_file() {
    return g_path;
}

std::string preference(const std::string& key) {
    QSettings* s = settings();
    return s != nullptr ? detail::ss(s->value(detail::qs(key)).toString()) : std::string();
}

void set_preference(const std::string& key, const std::string& value) {
    QSettings* s = settings();
    if (s == nullptr) {
        return;
    }
    // The folder is made the user's alone when it is new.
    const QFileInfo file(detail::qs(g_path));
    if (!file.dir().exists() && QDir().mkpath(file.absolutePath())) {
        QFile::setPermissions(file.absolutePath(), QFileDevice::ReadOwner |
                                                       QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
    }
    s->setValue(detail::qs(key), detail::qs(value));
    // Writes the file out now, because the permissions below can only be set on a file that
    // exists.
    s->sync();
    // What the user's windows look like is nobody else's business.
    QFile::setPermissions(detail::qs(g_path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace kw
