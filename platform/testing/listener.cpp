// Before every test the seam forgets what earlier tests scripted, and modal parts nobody
// answered become failures of the test that showed them. After every test the windows it left
// open are closed, so that one test's windows never get another test's messages.

#include <gtest/gtest.h>

#include "platform/testing/gui.h"

namespace {

class SeamListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        kw::seam::reset();
        kw::seam::set_failure_handler([](const std::string& message) { ADD_FAILURE() << message; });
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        for (kw::Window* w : kwt::Windows()) {
            if (!w->IsQuitting() && w->Lock()) {
                w->Quit();
            }
        }
        kwt::ProcessMessages();
        kw::seam::set_failure_handler(nullptr);
    }
};

struct Registrar {
    Registrar() { ::testing::UnitTest::GetInstance()->listeners().Append(new SeamListener); }
};

const Registrar registrar;

} // namespace
