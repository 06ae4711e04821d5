#pragma once

// Where the KSeF token is kept: the desktop's secret store (Secret Service, through libsecret)
// where one runs, otherwise a file of the data folder that only the user may read. Never the
// database, never a log: nothing here prints the token.

#include <optional>
#include <string>

namespace ksef {

enum class SecretPlace { SecretService, File };

class TokenStore {
public:
    // dataFolder: the folder of the database file. useSecretService false keeps to the file
    // (and is what happens anyway without a session bus).
    explicit TokenStore(std::string dataFolder, bool useSecretService = true);

    // Keeps the token of the company with this NIP; a copy in the other place is removed.
    bool save(const std::string& nip, const std::string& token, std::string* error);
    // The token, nothing when none is kept; *error set when one is kept but cannot be read.
    std::optional<std::string> load(const std::string& nip, std::string* error);
    bool forget(const std::string& nip, std::string* error);

    // Where the last save or load found its place.
    SecretPlace place() const { return place_; }
    // The file used when no secret store runs.
    std::string filePath(const std::string& nip) const;

private:
    bool serviceWanted() const;

    std::string folder_;
    bool useService_;
    SecretPlace place_ = SecretPlace::File;
};

} // namespace ksef
