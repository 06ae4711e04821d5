// What Qt's file dialog remembers by itself (last folder, history, view) goes to the folder
// the program names, never to ~/.config/QtProject.conf, which other programs share.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/kit.h"
#include "platform/testing/gui.h"
#include "temp_env.h"

namespace {

TEST(Settings, TheFileDialogsStateGoesToTheProgramsFolderNotQtProjectConf) {
    kwitotest::TempEnv env;
    const std::string own = env.home() + "/.config/kwitomat";
    kw::init_kit();
    kw::set_settings_folder(own.c_str());
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: only the owner may read, write
    // or enter the folder.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    {
        // The inner block destroys the dialog before the files are checked, so that whatever Qt
        // saves on closing is there to be found.
        std::filesystem::create_directories(env.home() + "/faktury");
        QFileDialog dialog;
        // A native dialog would keep its state in the desktop's own way, and Qt's settings would
        // not be exercised.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setDirectory(QString::fromStdString(env.home() + "/faktury"));
        dialog.show();
        QApplication::processEvents();
        dialog.reject();
    }
    QApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(env.home() + "/.config/QtProject.conf"));
    const std::string kept = own + "/QtProject.conf";
    ASSERT_TRUE(std::filesystem::exists(kept)) << "Qt wrote its state elsewhere";
    std::string content;
    ASSERT_EQ(kw::read_file(kept.c_str(), &content), kw::B_OK);
    // The folder name appears in the file only if this dialog's state, and not just an empty
    // settings file, was saved there.
    EXPECT_NE(content.find("faktury"), std::string::npos) << content;
}

} // namespace
