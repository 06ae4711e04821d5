// The KSeF token where no secret store runs: a file of the data folder only the user may read,
// made so whatever the umask, never written through a link, refused when others may read it.
// Where a Secret Service runs (a gnome-keyring of the test's own), the token and the offline
// certificate's key are kept there and nowhere in the data folder.

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "db_fixture.h"
#include "ksef/offline.h"
#include "ksef/secret.h"
#include "offline_certs.h"
#include "temp_env.h"

namespace {

class TokenFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            bus_ = bus;
            hadBus_ = true;
        }
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        oldMask_ = umask(0);
    }
    void TearDown() override {
        umask(oldMask_);
        if (hadBus_) {
            setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
        }
    }
    kwitotest::TempDir dir;
    std::string bus_;
    bool hadBus_ = false;
    mode_t oldMask_ = 022;
};

TEST_F(TokenFile, IsPrivateWhateverTheUmaskAndReadsBack) {
    ksef::TokenStore store(dir.path());
    std::string error;
    ASSERT_TRUE(store.save("778-140-25-69", "sekretny-token", &error)) << error;
    EXPECT_EQ(store.place(), ksef::SecretPlace::File);
    struct stat st {};
    ASSERT_EQ(stat(store.filePath("7781402569").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(store.load("PL7781402569", &error), std::optional<std::string>("sekretny-token"));
    // Another company has none.
    EXPECT_EQ(store.load("5260001246", &error), std::nullopt);
    EXPECT_EQ(error, "");

    // A new token replaces the old one, and forget removes it.
    ASSERT_TRUE(store.save("7781402569", "nowy", &error));
    EXPECT_EQ(store.load("7781402569", &error), std::optional<std::string>("nowy"));
    ASSERT_TRUE(store.forget("7781402569", &error));
    EXPECT_EQ(store.load("7781402569", &error), std::nullopt);
}

TEST_F(TokenFile, IsNotReadWhenOthersMayReadItNorWrittenThroughALink) {
    ksef::TokenStore store(dir.path());
    std::string error;
    ASSERT_TRUE(store.save("7781402569", "sekretny-token", &error));
    const std::string file = store.filePath("7781402569");
    chmod(file.c_str(), 0644);
    EXPECT_EQ(store.load("7781402569", &error), std::nullopt);
    EXPECT_NE(error.find("może czytać ktoś poza Tobą"), std::string::npos) << error;

    // A link planted where the file goes: the link is replaced, its target untouched.
    unlink(file.c_str());
    const std::string target = dir.file("cudzy");
    std::ofstream(target) << "cudze";
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    error.clear();
    EXPECT_EQ(store.load("7781402569", &error), std::nullopt);
    ASSERT_TRUE(store.save("7781402569", "sekretny-token", &error)) << error;
    std::ifstream in(target);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "cudze");
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(store.load("7781402569", &error), std::optional<std::string>("sekretny-token"));
}

} // namespace

namespace {

// A session bus of the test's own with an unlocked gnome-keyring on it: the secret store a
// desktop runs. Where it cannot start here the test says why and is skipped; in CI it must run.
class SecretService : public kwitotest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        for (const char* tool :
             {"/usr/bin/dbus-daemon", "/usr/bin/gnome-keyring-daemon", "/usr/bin/secret-tool"}) {
            if (access(tool, X_OK) != 0) {
                unavailable(std::string(tool) + " is not installed");
                return;
            }
        }
        const std::string out =
            run("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1");
        const std::size_t eol = out.find('\n');
        if (eol == std::string::npos || out.compare(0, 5, "unix:") != 0) {
            unavailable("dbus-daemon --session did not start: " + out);
            return;
        }
        address_ = out.substr(0, eol);
        busPid_ = std::atoi(out.c_str() + eol + 1);
        // The keyring's own files go to a home of their own, away from the data folder.
        const std::string env = "HOME='" + keyring_.path() + "' XDG_DATA_HOME='" + keyring_.path() +
                                "/dane' XDG_RUNTIME_DIR='" + keyring_.path() +
                                "' DBUS_SESSION_BUS_ADDRESS='" + address_ + "' ";
        env_ = env;
        run("printf '%s' 'haslo-testowe' | " + env +
            "gnome-keyring-daemon --unlock --components=secrets --daemonize");
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            oldBus_ = bus;
            hadBus_ = true;
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        ksef::SecretStore::closeSecretService();
        // The daemon answers once it has claimed its name; wait for it briefly.
        for (int i = 0; i < 100; ++i) {
            if (run("DBUS_SESSION_BUS_ADDRESS='" + address_ +
                    "' dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                    "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                    "string:org.freedesktop.secrets 2>/dev/null")
                    .find("boolean true") != std::string::npos) {
                return;
            }
            usleep(50 * 1000);
        }
        unavailable("gnome-keyring-daemon did not take the Secret Service name");
    }
    void TearDown() override {
        ksef::SecretStore::closeSecretService();
        if (hadBus_) {
            setenv("DBUS_SESSION_BUS_ADDRESS", oldBus_.c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        if (busPid_ > 0) {
            // The keyring daemon leaves with its bus.
            kill(busPid_, SIGTERM);
        }
    }
    void unavailable(const std::string& why) {
        if (std::getenv("CI") != nullptr) {
            FAIL() << "the Secret Service must run in CI: " << why;
        }
        GTEST_SKIP() << "No Secret Service here: " << why;
    }
    static std::string run(const std::string& command) {
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[512];
            std::size_t n = 0;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
                out.append(buf, n);
            }
            pclose(p);
        }
        return out;
    }
    // What secret-tool finds under a schema for the NIP, as another program would look.
    std::string lookup(const char* schema) {
        return run(env_ + "secret-tool lookup xdg:schema " + schema +
                   " nip 7781402569 2>/dev/null");
    }
    // Every file under the folder, read whole, with its path.
    static std::vector<std::pair<std::string, std::string>> filesUnder(const std::string& dir) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
            if (e.is_regular_file()) {
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream s;
                s << in.rdbuf();
                out.emplace_back(e.path().string(), s.str());
            }
        }
        return out;
    }

    kwitotest::TempDir keyring_;
    std::string address_;
    std::string env_;
    int busPid_ = 0;
    std::string oldBus_;
    bool hadBus_ = false;
};

TEST_F(SecretService, TheTokenAndTheOfflineKeyAreKeptThereAndNowhereInTheDataFolder) {
    const std::string token =
        "20270104-EC-0F1E2D3C4B-5A69788796-A5|nip-7781402569|0f1e2d3c4b5a6978";
    std::string error;
    // A token kept in the file before the secret store ran: the store takes it over.
    ASSERT_TRUE(ksef::TokenStore(dir.path(), false).save("7781402569", "stary", &error)) << error;
    ksef::TokenStore tokens(dir.path());
    ASSERT_TRUE(tokens.save("778-140-25-69", token, &error)) << error;
    EXPECT_EQ(tokens.place(), ksef::SecretPlace::SecretService);
    EXPECT_FALSE(std::filesystem::exists(tokens.filePath("7781402569")));

    const kwitotest::TestCert ec =
        kwitotest::makeTestCert(kwitotest::TestKey::EcP256, "nonRepudiation",
                                std::time(nullptr) - 86400, std::time(nullptr) + 300 * 86400);
    const ksef::OfflineCertificate cert =
        ksef::readOfflineCertificate(ec.certPem, ec.keyPem, "", std::time(nullptr));
    ASSERT_TRUE(cert.ok()) << cert.error;
    ksef::OfflineKeyStore keys(dir.path());
    ASSERT_TRUE(ksef::keepOfflineCertificate(*db, keys, "7781402569", cert, &error)) << error;

    // Read back by new stores, as the next run does.
    ksef::TokenStore again(dir.path());
    // Compared without printing: a failure does not show the secret.
    EXPECT_TRUE(again.load("7781402569", &error) == std::optional<std::string>(token)) << error;
    EXPECT_EQ(again.place(), ksef::SecretPlace::SecretService);
    ksef::OfflineKeyStore keysAgain(dir.path());
    const ksef::OfflineCertificate kept =
        ksef::keptOfflineCertificate(*db, keysAgain, "7781402569", std::time(nullptr));
    ASSERT_TRUE(kept.ok()) << kept.error;
    EXPECT_TRUE(kept.keyPem == cert.keyPem);
    EXPECT_EQ(keysAgain.place(), ksef::SecretPlace::SecretService);
    // Under the schemas and the attribute every version used, so what was kept is found.
    EXPECT_TRUE(lookup("pl.kwitomat.TokenKSeF") == token);
    EXPECT_TRUE(lookup("pl.kwitomat.CertyfikatOfflineKSeF") == cert.keyPem);
    // Without the secret store nothing is found: no file holds them.
    EXPECT_FALSE(ksef::TokenStore(dir.path(), false).load("7781402569", &error).has_value());
    EXPECT_FALSE(ksef::OfflineKeyStore(dir.path(), false).load("7781402569", &error).has_value());

    // Neither is in any file of the data folder: the database, its log, anything else.
    db->exec("PRAGMA wal_checkpoint(PASSIVE)");
    const std::string secretPart = token.substr(token.rfind('|') + 1);
    const std::string keyLine = cert.keyPem.substr(cert.keyPem.find('\n') + 1, 40);
    const auto files = filesUnder(dir.path());
    EXPECT_FALSE(files.empty());
    for (const auto& [path, bytes] : files) {
        EXPECT_EQ(bytes.find(secretPart), std::string::npos) << path;
        EXPECT_EQ(bytes.find(keyLine), std::string::npos) << path;
    }

    // Forgotten, they are gone from the secret store too.
    ASSERT_TRUE(again.forget("7781402569", &error)) << error;
    ASSERT_TRUE(keysAgain.forget("7781402569", &error)) << error;
    EXPECT_FALSE(ksef::TokenStore(dir.path()).load("7781402569", &error).has_value());
    EXPECT_TRUE(lookup("pl.kwitomat.TokenKSeF").empty());
    EXPECT_TRUE(lookup("pl.kwitomat.CertyfikatOfflineKSeF").empty());
}

// The files of both secrets keep the names they had, and neither is read when others may
// read it.
TEST(SecretFiles, BothKindsKeepTheirFileNamesAndRefuseAFileOthersMayRead) {
    struct Case {
        const char* name;
        const char* file;
        std::function<std::unique_ptr<ksef::SecretStore>(const std::string&)> make;
    } cases[] = {
        {"token", "token-ksef-7781402569",
         [](const std::string& d) { return std::make_unique<ksef::TokenStore>(d, false); }},
        {"offline key", "klucz-offline-ksef-7781402569",
         [](const std::string& d) { return std::make_unique<ksef::OfflineKeyStore>(d, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kwitotest::TempDir dir;
        // Written by an earlier version: found under its name.
        const std::string path = dir.file(c.file);
        { std::ofstream(path) << "sekret"; }
        chmod(path.c_str(), 0600);
        auto store = c.make(dir.path());
        EXPECT_EQ(store->filePath("778-140-25-69"), path);
        std::string error;
        EXPECT_EQ(store->load("7781402569", &error), std::optional<std::string>("sekret"));
        chmod(path.c_str(), 0640);
        EXPECT_EQ(store->load("7781402569", &error), std::nullopt);
        EXPECT_NE(error.find("może czytać ktoś poza Tobą"), std::string::npos) << error;
    }
}

} // namespace
