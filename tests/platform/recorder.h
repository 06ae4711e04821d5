/*
 * Lets a test watch a window and steer its answers: MessageReceived stores the code and a copy of
 * the message, then runs the test's onMessage, while QuitRequested counts the question and answers
 * with allowQuit.
 */
#pragma once

// A window that records the codes it receives, for the kit's own tests.

#include <functional>
#include <string>
#include <vector>

#include "platform/kit.h"

class RecordingWindow : public kw::Window {
public:
    explicit RecordingWindow(const char* title = "Test",
                             kw::Rect frame = kw::Rect(100, 100, 500, 400),
                             kw::window_type type = kw::B_TITLED_WINDOW, kw::uint32 flags = 0)
        : kw::Window(frame, title, type, flags) {}

    void MessageReceived(kw::Message* message) override {
        codes.push_back(message->what);
        messages.push_back(*message);
        // Runs after the recording, so a handler finds its own message at the end of codes.
        if (onMessage) {
            onMessage(message);
        }
    }
    bool QuitRequested() override {
        ++quitAsked;
        return allowQuit;
    }

    std::vector<kw::uint32> codes;
    std::vector<kw::Message> messages;
    std::function<void(kw::Message*)> onMessage;
    bool allowQuit = true;
    int quitAsked = 0;
};
