// Blocking file selection: the call returns the chosen path, or "" when the panel was
// cancelled, and opens where it should.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "dialogs/dialFile.h"
#include "platform/testing/gui.h"
#include "temp_env.h"

namespace {

using kw::testing::file_panels;

// The answer is queued before the call, because SaveDialog blocks until the panel is answered. The
// panel is recorded even when cancelled, which lets the test check what it was opened with. No
// pending answers at the end means that the call used up the one queued.
TEST(DialFile, CancelledSavePanelReturnsNothing) {
    kwitotest::TempDir dir;
    kw::testing::cancel_file_panel();
    EXPECT_EQ(dialFile::SaveDialog("Zapisz fakturę", dir.path().c_str(), "FV_1_2026.txt"), "");
    ASSERT_EQ(file_panels().size(), 1u);
    EXPECT_EQ(file_panels()[0].mode, kw::B_SAVE_PANEL);
    EXPECT_EQ(file_panels()[0].title, "Zapisz fakturę");
    EXPECT_EQ(file_panels()[0].name, "FV_1_2026.txt");
    EXPECT_EQ(file_panels()[0].directory, dir.path());
    EXPECT_EQ(kw::testing::pending_file_panel_answers(), 0);
}

TEST(DialFile, CancelledOpenPanelReturnsNothing) {
    kwitotest::TempDir dir;
    kw::testing::cancel_file_panel();
    EXPECT_EQ(dialFile::OpenDialog("Wybierz szablon", dir.path().c_str(), kw::B_FILE_NODE), "");
    ASSERT_EQ(file_panels().size(), 1u);
    EXPECT_EQ(file_panels()[0].mode, kw::B_OPEN_PANEL);
}

TEST(DialFile, StartFolderIsTheGivenOneWhenItExistsElseHome) {
    kwitotest::TempDir dir;
    std::ofstream(dir.file("szablon.html")) << "<html></html>";
    const std::string home = kw::home_directory();
    struct Case {
        std::string start;
        std::string opensIn;
    };
    // A missing folder, at one level or several, falls back to home, and /boot/home/ is expected
    // to count as missing too.
    const std::vector<Case> cases = {
        {dir.path(), dir.path()},
        {dir.file("nie-ma-takiego-folderu"), home},
        {dir.file("nie/ma/tez"), home},
        {"/boot/home/", home},
        // A file opens its folder.
        {dir.file("szablon.html"), dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Clears the panels recorded by the case before, so that the count is 1 again and entry 0
        // belongs to this case.
        kw::testing::reset();
        kw::testing::cancel_file_panel();
        // Title and suggested name may both be null; only the start folder matters here.
        EXPECT_EQ(dialFile::SaveDialog(nullptr, c.start.c_str(), nullptr), "");
        ASSERT_EQ(file_panels().size(), 1u);
        // Compared as paths, not as strings, so doubled separators make no difference.
        EXPECT_EQ(std::filesystem::path(file_panels()[0].directory),
                  std::filesystem::path(c.opensIn));
    }
}

TEST(DialFile, ChoicesComeBackAsPaths) {
    kwitotest::TempDir dir;
    const std::string existing = dir.file("szablon.html");
    std::ofstream(existing) << "<html></html>";

    kw::testing::answer_file_panel(existing);
    EXPECT_EQ(dialFile::OpenDialog("Wybierz szablon", dir.path().c_str(), kw::B_FILE_NODE),
              existing);

    // A save panel may name a file that does not exist yet.
    const std::string fresh = dir.file("nowa faktura ąę.txt");
    kw::testing::answer_file_panel(fresh);
    EXPECT_EQ(dialFile::SaveDialog("Zapisz", dir.path().c_str(), "x.txt"), fresh);
    // The dialog only names the file; creating it is left to the caller.
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

// Three answers are queued at once and taken in order, one per call. The cancelled call after a
// successful one has to return an empty string, not the path chosen before it.
TEST(DialFile, CallsFollowEachOtherWithoutLeftovers) {
    kwitotest::TempDir dir;
    kw::testing::cancel_file_panel();
    kw::testing::answer_file_panel(dir.file("a.txt"));
    kw::testing::cancel_file_panel();
    EXPECT_EQ(dialFile::SaveDialog("1", dir.path().c_str(), nullptr), "");
    EXPECT_EQ(dialFile::SaveDialog("2", dir.path().c_str(), nullptr), dir.file("a.txt"));
    EXPECT_EQ(dialFile::SaveDialog("3", dir.path().c_str(), nullptr), "");
    EXPECT_EQ(file_panels().size(), 3u);
}

} // namespace
