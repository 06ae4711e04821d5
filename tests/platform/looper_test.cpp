/*
 * Exercises how windows and the application deliver messages, lock and quit, using
 * RecordingWindow, whose codes list shows what was dispatched and in what order. Posting just
 * queues a message, so a test calls kwt::ProcessMessages (or Run) before it looks at the result. A
 * window is made with new and ends through Quit, after which its pointer is dead. Where a test
 * must ask about a window that may be gone, it takes the Token beforehand and passes that to
 * kwt::IsAlive.
 */
#include <gtest/gtest.h>
#include <thread>

#include "platform/testing/gui.h"
#include "recorder.h"

using namespace kw;

TEST(Looper, DeliversPostedMessagesLaterAndInOrder) {
    auto* w = new RecordingWindow;
    for (uint32 c : {code("AAAA"), code("BBBB"), code("CCCC")}) {
        ASSERT_EQ(w->PostMessage(c), B_OK);
    }
    EXPECT_TRUE(w->codes.empty()) << "posting never delivers at once";
    kwt::ProcessMessages();
    EXPECT_EQ(w->codes, (std::vector<uint32>{code("AAAA"), code("BBBB"), code("CCCC")}));
    w->Lock();
    // Called from outside a handler, Quit deletes the window at once, so w must not be used below
    // this line.
    w->Quit();
}

TEST(Looper, ALockedWindowKeepsItsQueueUntilUnlocked) {
    auto* a = new RecordingWindow("A");
    auto* b = new RecordingWindow("B");
    // A's handler locks B and posts to it: B must not handle anything while A holds it.
    a->onMessage = [b](Message* m) {
        if (m->what == code("LOCK")) {
            // The lock is still held when this handler returns. That is why WORK remains queued
            // through the whole ProcessMessages call, until b->Unlock() below.
            ASSERT_TRUE(b->Lock());
            b->PostMessage(code("WORK"));
        }
    };
    a->PostMessage(code("LOCK"));
    kwt::ProcessMessages();
    EXPECT_TRUE(b->codes.empty());
    EXPECT_EQ(b->CountQueuedMessages(), 1);
    b->Unlock();
    kwt::ProcessMessages();
    EXPECT_EQ(b->codes, (std::vector<uint32>{code("WORK")}));
    a->Lock();
    a->Quit();
    b->Lock();
    b->Quit();
}

TEST(Looper, ALooperLockedByItsOwnHandlerDispatchesNothingMeanwhile) {
    // A handler that runs a nested event loop (as a modal dialog does) must not see the next
    // message of its own window before it returns.
    auto* w = new RecordingWindow;
    bool nested = false;
    w->onMessage = [&](Message* m) {
        if (m->what == code("MODL")) {
            nested = true;
            // NEXT is queued before the nested loop starts, so the loop has something it could
            // wrongly dispatch. It arrives after this handler has returned, when nested is false
            // again.
            w->PostMessage(code("NEXT"));
            kwt::ProcessMessages(20);
            EXPECT_EQ(w->codes.back(), code("MODL")) << "NEXT came in during MODL";
            nested = false;
        } else {
            EXPECT_FALSE(nested);
        }
    };
    w->PostMessage(code("MODL"));
    kwt::ProcessMessages();
    EXPECT_EQ(w->codes, (std::vector<uint32>{code("MODL"), code("NEXT")}));
    w->Lock();
    w->Quit();
}

TEST(Looper, QuitFromOutsideDeletesAtOnceAndMessengersNotice) {
    auto* w = new RecordingWindow;
    Messenger m(w);
    // Taken while the window lives: after Quit the token can still be looked up, but w cannot be
    // dereferenced.
    const uint64 token = w->Token();
    EXPECT_TRUE(m.IsValid());
    ASSERT_TRUE(w->Lock());
    w->Quit();
    EXPECT_FALSE(kwt::IsAlive(token));
    EXPECT_FALSE(m.IsValid());
    EXPECT_EQ(m.SendMessage(code("LATE")), B_BAD_HANDLER);
}

TEST(Looper, QuitFromItsOwnHandlerWaitsUntilTheHandlerReturns) {
    auto* w = new RecordingWindow;
    const uint64 token = w->Token();
    bool stillAlive = false;
    w->onMessage = [&](Message*) {
        w->Quit();
        stillAlive = kwt::IsAlive(token);
        w->codes.push_back(0); // touching the window after Quit is safe until return
    };
    w->PostMessage(code("QUIT"));
    // Queued behind QUIT, whose handler ends the window, so LOST has no receiver left. The outcome
    // is read from locals and the token because w is gone by then.
    w->PostMessage(code("LOST"));
    kwt::ProcessMessages();
    EXPECT_TRUE(stillAlive);
    EXPECT_FALSE(kwt::IsAlive(token));
}

TEST(Looper, CloseBoxAsksQuitRequested) {
    struct Case {
        bool allow;
        bool alive;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        auto* w = new RecordingWindow;
        w->allowQuit = c.allow;
        const uint64 token = w->Token();
        w->Show();
        kwt::CloseWindow(w);
        kwt::ProcessMessages();
        EXPECT_EQ(kwt::IsAlive(token), c.alive) << "allow " << c.allow;
        // With allow false the window survives and has to be quit by hand. With allow true it is
        // already deleted, so w may be touched in this branch alone.
        if (c.alive) {
            EXPECT_EQ(w->quitAsked, 1);
            EXPECT_FALSE(w->IsHidden()) << "a refused close leaves the window open";
            w->Lock();
            w->Quit();
        }
    }
}

TEST(Looper, MessagesToAViewThatIsGoneAreDropped) {
    auto* w = new RecordingWindow;
    auto* v = new View(Rect(0, 0, 10, 10), "v");
    w->AddChild(v);
    // Accepted because v belongs to w at this moment. The view is gone before the queue runs, and
    // the message must not fall back to the window, hence the empty codes.
    ASSERT_EQ(w->PostMessage(Message(code("VIEW")), v), B_OK);
    w->RemoveChild(v);
    delete v;
    kwt::ProcessMessages();
    EXPECT_TRUE(w->codes.empty());
    View other(Rect(0, 0, 1, 1), "elsewhere");
    EXPECT_EQ(w->PostMessage(Message(1), &other), B_BAD_HANDLER)
        << "a handler of no looper cannot be addressed";
    w->Lock();
    w->Quit();
}

// Records the codes that reach MessageReceived. A B_QUIT_REQUESTED is not among them: the first
// test below posts it before APPM and finds APPM alone.
class App : public Application {
public:
    App() : Application("application/x-vnd.test") {}
    void MessageReceived(Message* m) override { codes.push_back(m->what); }
    std::vector<uint32> codes;
};

TEST(Application, QuitRequestAsksTheWindowsAndStopsWhenOneRefuses) {
    App app;
    EXPECT_EQ(be_app, &app);
    auto* keep = new RecordingWindow("keep");
    keep->allowQuit = false;
    auto* go = new RecordingWindow("go");
    const uint64 goToken = go->Token();
    // This first request asks keep, which refuses, so go is not asked and the application stays.
    // APPM, posted behind the request, is still delivered.
    app.PostMessage(B_QUIT_REQUESTED);
    app.PostMessage(code("APPM"));
    kwt::ProcessMessages();
    EXPECT_FALSE(app.HasQuit());
    EXPECT_EQ(keep->quitAsked, 1);
    EXPECT_TRUE(kwt::IsAlive(goToken)) << "asked in order; the first refusal stops";
    EXPECT_EQ(app.codes, (std::vector<uint32>{code("APPM")}));
    keep->allowQuit = true;
    app.PostMessage(B_QUIT_REQUESTED);
    kwt::ProcessMessages();
    EXPECT_TRUE(app.HasQuit());
    EXPECT_FALSE(kwt::IsAlive(goToken));
    EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Application, RunReturnsAfterAQuitRequest) {
    App app;
    auto* w = new RecordingWindow;
    w->Show();
    // The window's quit posts the request to the application, as the main window does.
    w->onMessage = [](Message*) { be_app->PostMessage(B_QUIT_REQUESTED); };
    w->PostMessage(code("STOP"));
    // Run handles the queue itself and returns once the application has quit, so STOP must be
    // posted before the call.
    app.Run();
    EXPECT_TRUE(app.HasQuit());
    EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Looper, MessagesPostedFromAnotherThreadArriveOnTheGuiThread) {
    auto* w = new RecordingWindow;
    std::thread::id handledOn;
    w->onMessage = [&](Message*) { handledOn = std::this_thread::get_id(); };
    std::thread sender([w] {
        Message m(code("THRD"));
        m.AddString("_value", "3");
        w->PostMessage(&m);
    });
    // The join ensures the post is done before the queue runs. It also means that m has been
    // destroyed by then, so the field read below comes from a copy.
    sender.join();
    kwt::ProcessMessages();
    ASSERT_EQ(w->codes, (std::vector<uint32>{code("THRD")}));
    EXPECT_EQ(w->messages[0].GetString("_value"), "3");
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST(Looper, AWindowThatQuitsTheApplicationWhenClosed) {
    App app;
    auto* w = new RecordingWindow("w", Rect(0, 0, 10, 10), B_TITLED_WINDOW, B_QUIT_ON_WINDOW_CLOSE);
    w->Lock();
    w->Quit();
    kwt::ProcessMessages();
    EXPECT_TRUE(app.HasQuit());
}
