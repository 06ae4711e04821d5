/*
 * Checks Message as a container of typed fields: it has a code in what, and under each name an
 * ordered list of values of one kind. Adding and finding return a status, and a find that fails
 * must leave the caller's variable alone. Further tests show that copies and nested messages do
 * not follow later changes of their source. The last one covers turn_function_key_into_command,
 * which changes a message in place or leaves it as it was.
 */
#include <gtest/gtest.h>

#include "platform/message.h"

using namespace kw;

TEST(MessageCode, FirstCharacterInTheHighestByte) {
    // B, F, N and C are 0x42, 0x46, 0x4E and 0x43, and they appear in the number in reading order.
    EXPECT_EQ(code("BFNC"), 0x42464E43u);
    EXPECT_EQ(code("_QRQ"), B_QUIT_REQUESTED);
    EXPECT_NE(B_CANCEL, B_QUIT_REQUESTED);
    EXPECT_NE(B_REFS_RECEIVED, B_SAVE_REQUESTED);
}

TEST(MessageFields, EachKindComesBackAsAdded) {
    Message m(code("TEST"));
    int x = 0;
    entry_ref ref("/tmp/faktura.txt");
    ASSERT_EQ(m.AddString("_newtitle", "Kwitomat : 7/03/2006"), B_OK);
    ASSERT_EQ(m.AddInt8("byte", B_FUNCTION_KEY), B_OK);
    ASSERT_EQ(m.AddInt32("key", B_F5_KEY), B_OK);
    ASSERT_EQ(m.AddBool("flag", true), B_OK);
    // A pointer field keeps the address itself; the test gets back &x and not a copy of x.
    ASSERT_EQ(m.AddPointer("_datefield", &x), B_OK);
    ASSERT_EQ(m.AddRef("refs", &ref), B_OK);

    const char* s = nullptr;
    int8 b = 0;
    int32 k = 0;
    bool f = false;
    int* p = nullptr;
    entry_ref r;
    EXPECT_EQ(m.FindString("_newtitle", &s), B_OK);
    EXPECT_STREQ(s, "Kwitomat : 7/03/2006");
    EXPECT_EQ(m.FindInt8("byte", &b), B_OK);
    EXPECT_EQ(b, B_FUNCTION_KEY);
    EXPECT_EQ(m.FindInt32("key", &k), B_OK);
    // The number behind B_F5_KEY is 6, the same value that later becomes a message code in the
    // function-key test.
    EXPECT_EQ(k, 6);
    EXPECT_EQ(m.FindBool("flag", &f), B_OK);
    EXPECT_TRUE(f);
    EXPECT_EQ(m.FindPointer("_datefield", &p), B_OK);
    EXPECT_EQ(p, &x);
    EXPECT_EQ(m.FindRef("refs", &r), B_OK);
    EXPECT_EQ(r.path, "/tmp/faktura.txt");
    EXPECT_EQ(m.CountNames(), 6);
}

// A receiver checks a field before using it: a missing field, another kind or a wrong index
// leaves the output alone and says why.
TEST(MessageFields, MissingOrMismatchedFieldsAreReportedAndLeaveTheOutput) {
    Message m(1);
    m.AddInt32("_vatid", 3);
    m.AddString("_jm", "szt.");
    // _vatid holds one int32, so index 0 is the one valid index, and both 1 and -1 give
    // B_BAD_INDEX. _jm exists but holds a string, which gives B_BAD_TYPE and not "not found". A
    // null name counts as missing.
    struct Case {
        const char* name;
        int32 index;
        status_t expected;
    } cases[] = {
        {"_vatid", 0, B_OK},         {"_towarid", 0, B_NAME_NOT_FOUND},
        {"_jm", 0, B_BAD_TYPE},      {"_vatid", 1, B_BAD_INDEX},
        {"_vatid", -1, B_BAD_INDEX}, {nullptr, 0, B_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // -77 differs from the stored 3, so a failed find that writes to v would show.
        int32 v = -77;
        EXPECT_EQ(m.FindInt32(c.name, c.index, &v), c.expected) << (c.name ? c.name : "null");
        EXPECT_EQ(v, c.expected == B_OK ? 3 : -77) << (c.name ? c.name : "null");
    }
    EXPECT_TRUE(m.HasInt32("_vatid"));
    EXPECT_FALSE(m.HasString("_vatid"));
    EXPECT_FALSE(m.HasInt32("_towarid"));
    EXPECT_EQ(m.AddString("_vatid", "x"), B_BAD_TYPE) << "one name holds one kind";
}

TEST(MessageFields, SeveralValuesUnderOneNameKeepTheirOrder) {
    Message m(1);
    m.AddString("name", "a");
    m.AddString("name", "b");
    m.AddString("name", nullptr);
    std::string v;
    type_code t = B_ANY_TYPE;
    int32 n = 0;
    // GetInfo reports the kind and the number of values under a name; the null string added above
    // counts as the third.
    ASSERT_EQ(m.GetInfo("name", &t, &n), B_OK);
    EXPECT_EQ(t, B_STRING_TYPE);
    EXPECT_EQ(n, 3);
    m.FindString("name", 1, &v);
    EXPECT_EQ(v, "b");
    m.FindString("name", 2, &v);
    EXPECT_EQ(v, "") << "a null string is stored as empty text";
    // Without an index the value replaced is the one that GetString reads, here "a" at index 0.
    EXPECT_EQ(m.ReplaceString("name", "z"), B_OK);
    EXPECT_EQ(m.GetString("name"), "z");
}

TEST(MessageFields, MakeEmptyKeepsTheCodeAndCopiesAreIndependent) {
    Message m(code("MNCO"));
    m.AddString("_value", "3");
    Message copy = m;
    m.MakeEmpty();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.what, code("MNCO"));
    EXPECT_EQ(copy.GetString("_value"), "3");
    // The codes are still equal, so the missing field alone makes the two differ. Adding it again
    // restores equality, which shows that contents are compared.
    EXPECT_FALSE(m == copy);
    m.AddString("_value", "3");
    EXPECT_TRUE(m == copy);
}

TEST(MessageFields, NestedMessagesAreCopied) {
    Message settings(code("PSET"));
    settings.AddInt32("page_size", 0);
    Message outer(1);
    outer.AddMessage("settings", &settings);
    // Changed after it was added, so the 0 read back below proves that outer holds its own copy.
    settings.ReplaceInt32("page_size", 5);
    Message back;
    ASSERT_EQ(outer.FindMessage("settings", &back), B_OK);
    // The default of -1 tells a missing field apart from a stored 0.
    EXPECT_EQ(back.GetInt32("page_size", -1), 0);
    EXPECT_EQ(outer.AddMessage("x", nullptr), B_BAD_VALUE);
    EXPECT_EQ(outer.AddRef("r", nullptr), B_BAD_VALUE);
}

// Only a complete function-key message becomes a command; anything else passes untouched.
TEST(FunctionKeyCommand, OnlyFunctionKeyDownMessagesBecomeTheirKeyCode) {
    struct Case {
        const char* what;
        uint32 code;
        bool withByte;
        int8 byte;
        bool withKey;
        bool turned;
    } cases[] = {
        {"F5", B_KEY_DOWN, true, B_FUNCTION_KEY, true, true},
        {"Enter", B_KEY_DOWN, true, B_ENTER, true, false},
        {"no key field", B_KEY_DOWN, true, B_FUNCTION_KEY, false, false},
        {"no byte field", B_KEY_DOWN, false, 0, true, false},
        {"not a key-down", code("TFBS"), true, B_FUNCTION_KEY, true, false},
    };
    for (const Case& c : cases) {
        Message m(c.code);
        if (c.withByte) {
            m.AddInt8("byte", c.byte);
        }
        if (c.withKey) {
            m.AddInt32("key", B_F5_KEY);
        }
        // Present in every case, so the message is not empty beforehand and IsEmpty below proves
        // that the fields were cleared.
        m.AddInt32("modifiers", 0);
        const Message before = m;
        EXPECT_EQ(turn_function_key_into_command(&m), c.turned) << c.what;
        if (c.turned) {
            // The key's value becomes the code: a B_KEY_DOWN with key 6 turns into a message whose
            // what is 6.
            EXPECT_EQ(m.what, static_cast<uint32>(B_F5_KEY)) << c.what;
            EXPECT_TRUE(m.IsEmpty()) << c.what;
        } else {
            EXPECT_TRUE(m == before) << c.what;
        }
    }
    EXPECT_FALSE(turn_function_key_into_command(nullptr));
}
