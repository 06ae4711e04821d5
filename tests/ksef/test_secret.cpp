// The KSeF token where no secret store runs: a file of the data folder only the user may read,
// made so whatever the umask, never written through a link, refused when others may read it.

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ksef/secret.h"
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
