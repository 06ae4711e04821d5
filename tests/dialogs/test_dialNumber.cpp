// The number prompt: one reply with the typed text, unchanged, and nothing when it is closed.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dialogs/dialNumber.h"
#include "messages/messages.h"
#include "shell_support.h"

namespace {

using shelltest::closeAllWindows;

// The code of the reply is handed to the prompt by whoever opens it, so the tests check that
// exactly this code comes back.
constexpr uint32_t kReply = msg::common::kCopiesReply;

// Stands for the window that asked: notes every message it gets.
class Asker : public kw::Looper {
public:
    // Run starts the message loop. Without it, posted replies would not reach MessageReceived.
    Asker() : kw::Looper("asker") { Run(); }
    // Stores a copy, so the fields can still be read after the handler has returned.
    void MessageReceived(kw::Message* message) override { got.push_back(*message); }
    std::vector<kw::Message> got;
};

class DialNumber : public ::testing::Test {
protected:
    void SetUp() override { asker = new Asker(); }
    // The prompts hold a pointer to the asker, so they close first. A looper has to be locked
    // before Quit.
    void TearDown() override {
        closeAllWindows();
        asker->Lock();
        asker->Quit();
    }

    dialNumber* open(const char* value) {
        auto* d = new dialNumber("Liczba drukowanych kopii", "Liczba kopii", value, kReply, asker);
        kwt::ShowAndActivate(d);
        return d;
    }

    Asker* asker = nullptr;
};

TEST_F(DialNumber, ShowsTitleLabelValueAndFocus) {
    dialNumber* d = open("17");
    EXPECT_STREQ(d->Title(), "Liczba drukowanych kopii");
    EXPECT_EQ(d->Feel(), kw::B_FLOATING_APP_WINDOW_FEEL);
    auto* field = kwt::Find<kw::TextControl>(d, "numberSymbol");
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->Label(), "Liczba kopii");
    EXPECT_STREQ(field->Text(), "17");
    // The label column is as wide as its text plus a gap of 5.
    EXPECT_FLOAT_EQ(field->Divider(), kw::plain_font().StringWidth("Liczba kopii") + 5);
    EXPECT_EQ(d->CurrentFocus(), field);
    auto* ok = kwt::Find<kw::Button>(d, "numberButok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(d->DefaultButton(), ok);
    shelltest::expectTidyLayout(d);
    shelltest::shoot(d, "dialNumber.png");
}

// The text comes back as typed, without a check that it is a number: empty, with quotes or with
// Polish letters. Judging it is left to the receiver.
TEST_F(DialNumber, OkOrEnterSendsExactlyOneReplyAndCloses) {
    struct Case {
        const char* typed;
        bool enter;
    };
    for (const Case& c : {Case{"3", false}, Case{"", false}, Case{"5' 'x", true}, Case{"", true},
                          Case{"ąę 12", false}}) {
        SCOPED_TRACE(std::string(c.typed) + (c.enter ? " + Enter" : " + OK"));
        // One asker serves all rounds, so earlier replies are dropped before counting.
        asker->got.clear();
        dialNumber* d = open("1");
        const uint64_t token = d->Token();
        auto* field = kwt::Find<kw::TextControl>(d, "numberSymbol");
        // Enter in the field takes the place of the click and must not add a second reply to it.
        if (c.enter) {
            ASSERT_TRUE(kwt::Type(field, c.typed, kwt::Commit::Enter));
        } else {
            ASSERT_TRUE(kwt::Type(field, c.typed));
            ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "numberButok")));
        }
        kwt::ProcessMessages();
        EXPECT_FALSE(kwt::IsAlive(token));
        ASSERT_EQ(asker->got.size(), 1u);
        EXPECT_EQ(asker->got[0].what, kReply);
        EXPECT_EQ(asker->got[0].CountNames(), 1);
        // A marker that differs from every typed text. With an empty start value, a missing field
        // would look like the empty reply two of the cases expect.
        std::string value = "(none)";
        EXPECT_EQ(asker->got[0].FindString(msg::field::kValue, &value), kw::B_OK);
        EXPECT_EQ(value, c.typed);
    }
}

TEST_F(DialNumber, CloseBoxSendsNothing) {
    dialNumber* d = open("1");
    const uint64_t token = d->Token();
    // A changed value makes sure that closing does not send what was typed.
    ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(d, "numberSymbol"), "9"));
    ASSERT_TRUE(kwt::CloseWindow(d));
    kwt::ProcessMessages();
    EXPECT_FALSE(kwt::IsAlive(token));
    EXPECT_TRUE(asker->got.empty());
}

TEST_F(DialNumber, AskerThatIsGoneIsNoCrash) {
    dialNumber* d = open("1");
    asker->Lock();
    asker->Quit();
    // The prompt still points to the asker that has quit. The new one gives TearDown something to
    // quit and shows that the reply does not land with another looper.
    asker = new Asker();
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "numberButok")));
    kwt::ProcessMessages();
    EXPECT_TRUE(asker->got.empty());
}

} // namespace
