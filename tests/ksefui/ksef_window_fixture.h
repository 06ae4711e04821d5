#pragma once

// The real main window on a file of a company, the contractor Alfa and the product "Klej",
// with the KSeF settings pointing at the stand-in of KSeF; the KSeF job's waits not slept.
// The stand-in is asked at the end whether any request broke the API's description.

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "app/KwitoMainWindow.h"
#include "launcher.h"
#include "platform/testing/gui.h"
#include "tabs/tabFaktura.h"
#include "temp_env.h"

namespace kwitotest {

bool contains(const std::string& haystack, const std::string& needle);

class KsefWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The token kept where the program keeps it (a file of the data folder).
    void keepToken(const std::string& token);
    void click(kw::Control* control);
    // Runs the event loop until done() or `seconds` have passed.
    template <typename F> bool waitFor(F done, int seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            kwt::ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kwt::ProcessMessages();
        return true;
    }
    // Writes an invoice for Alfa with `quantity` of glue through the tab and stores it.
    int writeInvoice(const std::string& quantity);

    TempEnv env;
    StandIn* standin = nullptr;
    KwitoMainWindow* w = nullptr;
    tabFaktura* tab = nullptr;
};

} // namespace kwitotest
