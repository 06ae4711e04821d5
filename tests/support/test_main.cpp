#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "temp_env.h"

int main(int argc, char** argv) {
    // Windows are real Qt widgets; without a display they render offscreen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // No test may touch the user's real home or data folder.
    kwitotest::TempEnv sandbox;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
