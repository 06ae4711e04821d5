// A program killed at any moment while it stores invoices leaves a sound file: every invoice
// it was told was stored is there with all its lines, no invoice is half there, and the stock
// is its start minus what the stored invoices took.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "data/database.h"
#include "data/lifecycle.h"
#include "data/records.h"
#include "temp_env.h"

namespace {

#ifdef KWITO_SANITIZER_BUILD
constexpr int kKills = 20; // instrumented, each start is slow
#else
constexpr int kKills = 220;
#endif
constexpr int kGoods = 6;
constexpr int kStartStock = 1000000;

// Starts the child with its standard output on a pipe; *out gets the reading end.
pid_t startChild(const std::string& db, int seed, int* out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    std::string binary = KWITO_CRASH_CHILD;
    std::string path = db;
    std::string seedText = std::to_string(seed);
    char* argv[] = {binary.data(), path.data(), seedText.data(), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        execv(argv[0], argv);
        _exit(127);
    }
    close(fds[1]);
    *out = fds[0];
    return pid;
}

// Waits up to 10 s for the child's first stored invoice; its bytes go to *bytes.
bool firstStore(int fd, std::string* bytes) {
    pollfd p{fd, POLLIN, 0};
    char buf[4];
    while (bytes->size() < 4) {
        if (poll(&p, 1, 10000) != 1) {
            return false;
        }
        const ssize_t n = read(fd, buf, 4 - bytes->size());
        if (n <= 0) {
            return false;
        }
        bytes->append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// Everything the child wrote before it died.
void readIds(int fd, std::string bytes, std::set<std::uint32_t>& ids) {
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t id;
        std::memcpy(&id, bytes.data() + i, 4);
        ids.insert(id);
    }
}

TEST(Crash, KilledWhileStoringInvoicesNothingIsLostOrHalfStored) {
    kwitotest::TempDir dir;
    const std::string path = dir.file("kwitomat.db");
    {
        OpenedDatabase opened = openDatabase(path);
        ASSERT_TRUE(opened.db) << opened.error;
        for (int i = 1; i <= kGoods; ++i) {
            towardat t(opened.db.get());
            t.nazwa = "Towar " + std::to_string(i);
            t.symbol = "T" + std::to_string(i);
            t.magazyn = std::to_string(kStartStock);
            t.vatid = 4;
            ASSERT_EQ(t.commit(), SQLITE_OK) << t.dbErrMsg;
        }
        closeDatabase(opened.db);
    }
    std::mt19937 random(12);
    std::set<std::uint32_t> reported;
    int killedWhileWriting = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int kill = 0; kill < kKills; ++kill) {
        int out = -1;
        const pid_t child = startChild(path, kill, &out);
        ASSERT_GT(child, 0);
        // Every other kill falls while it opens the file or starts; the others once it is
        // storing, however slow its start (an instrumented build).
        std::string bytes;
        if (kill % 2 == 1) {
            ASSERT_TRUE(firstStore(out, &bytes)) << "the child stored nothing";
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        const std::size_t before = reported.size();
        readIds(out, bytes, reported);
        close(out);
        if (reported.size() > before) {
            ++killedWhileWriting;
        }

        std::string error;
        auto db = Database::open(path, &error);
        ASSERT_TRUE(db) << error;
        ASSERT_EQ(db->firstCell("PRAGMA integrity_check"), "ok") << "after kill " << kill;
        // Whole invoices only: each has the lines it was stored with, no line is without one.
        EXPECT_EQ(db->firstCell("SELECT COUNT(*) FROM faktura AS f WHERE 0+f.uwagi <> "
                                "(SELECT COUNT(*) FROM pozycjafakt AS p WHERE p.fakturaid = f.id)"),
                  "0")
            << "after kill " << kill;
        EXPECT_EQ(db->firstCell("SELECT COUNT(*) FROM pozycjafakt WHERE fakturaid NOT IN "
                                "(SELECT id FROM faktura)"),
                  "0")
            << "after kill " << kill;
        EXPECT_EQ(db->firstCell("SELECT COUNT(*) FROM towar AS t WHERE 0+t.magazyn <> ?1 - "
                                "(SELECT SUM(p.ilosc) FROM pozycjafakt AS p WHERE p.nazwa = "
                                "t.nazwa)",
                                {kStartStock}),
                  "0")
            << "after kill " << kill;
        // What the child was told was stored is there.
        const int stored = std::stoi(db->firstCell("SELECT COUNT(*) FROM faktura"));
        for (std::uint32_t id : reported) {
            ASSERT_EQ(db->firstCell("SELECT COUNT(*) FROM faktura WHERE id = ?1",
                                    {static_cast<long long>(id)}),
                      "1")
                << "invoice " << id << " was stored and is gone after kill " << kill;
        }
        ASSERT_GE(stored, static_cast<int>(reported.size()));
        if (HasFailure()) {
            break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("kills", kKills);
    RecordProperty("invoices", static_cast<int>(reported.size()));
    // The kills fell while it was working, not only while it was starting.
    EXPECT_GE(killedWhileWriting, kKills / 2)
        << reported.size() << " invoices in " << seconds << " s";
}

} // namespace
