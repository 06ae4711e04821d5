#pragma once

// Where the program's secrets are kept: the desktop's secret store (Secret Service, through
// libsecret) where one runs, otherwise a file of the data folder that only the user may read.
// Never the database, never a log: nothing here prints a secret. One store serves every
// secret; what it keeps (the KSeF token, the offline certificate's key) only names its
// libsecret schema, its file and its Polish wording.

#include <optional>
#include <string>

namespace ksef {

enum class SecretPlace { SecretService, File };

// What a store keeps. The schema name and the file prefix are where secrets stored before are
// found again: they never change.
struct SecretKind {
    const char* schema;     // libsecret schema, its one attribute "nip"
    const char* filePrefix; // the file "<prefix><NIP digits>" of the data folder
    const char* label;      // the Secret Service item's label, before the NIP
    const char* what;       // Polish, the genitive of the messages: "tokenu KSeF"
    const char* noun;       // Polish, the secret itself: "token"
    const char* again;      // Polish, what the user does when the file is refused
};

extern const SecretKind kTokenKind;
extern const SecretKind kOfflineKeyKind;

class SecretStore {
public:
    // dataFolder: the folder of the database file. useSecretService false keeps to the file
    // (and is what happens anyway without a session bus).
    SecretStore(const SecretKind& kind, std::string dataFolder, bool useSecretService = true);

    // Keeps the secret of the company with this NIP; a copy in the file is removed when the
    // secret store took it.
    bool save(const std::string& nip, const std::string& secret, std::string* error);
    // The secret, nothing when none is kept; *error set when one is kept but cannot be read
    // (a file others may read is not read).
    std::optional<std::string> load(const std::string& nip, std::string* error);
    bool forget(const std::string& nip, std::string* error);

    // Where the last save or load found its place.
    SecretPlace place() const { return place_; }
    // The file used when no secret store runs.
    std::string filePath(const std::string& nip) const;

    // Lets the connection to the Secret Service go (libsecret keeps one for the process);
    // the next use opens a new one, on the session bus the environment names then.
    static void closeSecretService();

private:
    bool serviceWanted() const;

    const SecretKind& kind_;
    std::string folder_;
    bool useService_;
    SecretPlace place_ = SecretPlace::File;
};

// The KSeF token.
class TokenStore : public SecretStore {
public:
    explicit TokenStore(std::string dataFolder, bool useSecretService = true)
        : SecretStore(kTokenKind, std::move(dataFolder), useSecretService) {}
};

// The private key of the offline certificate (PKCS#8 PEM).
class OfflineKeyStore : public SecretStore {
public:
    explicit OfflineKeyStore(std::string dataFolder, bool useSecretService = true)
        : SecretStore(kOfflineKeyKind, std::move(dataFolder), useSecretService) {}
};

} // namespace ksef
