// The date picker: its arithmetic, its month grid and steps, and writing the date into a field of
// another window.

#include <ctime>
#include <gtest/gtest.h>
#include <vector>

#include "data/dates.h"
#include "dialogs/calendar.h"
#include "dialogs/dialCalendar.h"
#include "fixed_clock.h"
#include "messages/messages.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "test_dialCalendar_watch.h"

namespace {

// -- arithmetic

struct LeapCase {
    // One year with the expected answer of isLeap and the expected length of its February, so that
    // both functions are held to the same rule.
    int year;
    bool leap;
    int february;
};

class CalendarLeap : public ::testing::TestWithParam<LeapCase> {};

TEST_P(CalendarLeap, LeapYearsAndFebruary) {
    EXPECT_EQ(isLeap(GetParam().year), GetParam().leap);
    EXPECT_EQ(daysinmonth(GetParam().year, 2), GetParam().february);
}

// 1900 and 2100 divide by 100 but not by 400 and are common years; 2000 and 2400 divide by 400 and
// are leap years. Year 0 is expected to be common, although it would pass the division by 400, so
// isLeap has to keep it apart.
INSTANTIATE_TEST_SUITE_P(Years, CalendarLeap,
                         ::testing::Values(LeapCase{2000, true, 29}, LeapCase{1900, false, 28},
                                           LeapCase{2004, true, 29}, LeapCase{2006, false, 28},
                                           LeapCase{2100, false, 28}, LeapCase{2400, true, 29},
                                           LeapCase{4, true, 29}, LeapCase{0, false, 28}));

TEST(CalendarArithmetic, MonthLengthsAndWeekdays) {
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(daysinmonth(2006, m), lengths[m - 1]) << m;
    }
    // A month outside 1 to 12 has length 0 and is no error.
    EXPECT_EQ(daysinmonth(2006, 0), 0);
    EXPECT_EQ(daysinmonth(2006, 13), 0);

    struct Day {
        int y, m, d, weekday;
    };
    // Weekdays count from Monday as 1: 2006-03-01 is a Wednesday, 3, and 2000-01-01 a Saturday, 6.
    // The pair around 29 February 2024 checks that the leap day moves March on by one. No case
    // falls on a Sunday, so the table does not fix its number.
    for (Day c : {Day{2006, 3, 1, 3}, Day{2006, 3, 15, 3}, Day{2000, 1, 1, 6}, Day{1970, 1, 1, 4},
                  Day{2024, 2, 29, 4}, Day{2024, 3, 1, 5}, Day{1, 1, 1, 1}, Day{2007, 1, 1, 1}}) {
        EXPECT_EQ(getdayofweek(c.y, c.m, c.d), c.weekday) << c.y << "-" << c.m << "-" << c.d;
    }
    EXPECT_EQ(makeDateString(2006, 3, 7), "2006-03-07");
    // The year is padded to four digits, so 33 becomes 0033.
    EXPECT_EQ(makeDateString(33, 12, 31), "0033-12-31");
}

// -- the window

// A window of a form with a date field; it records the messages it gets.
class FormWindow : public kw::Window {
public:
    // Stands in for a form that opens the picker. MessageReceived keeps only the code of each
    // message and handles nothing, so got shows exactly what reached the window and in what order.
    FormWindow() : kw::Window(kw::Rect(400, 100, 700, 200), "form", kw::B_TITLED_WINDOW, 0) {
        field = new kw::TextControl(kw::Rect(10, 10, 250, 10 + kw::TextControl::PreferredHeight()),
                                    "data_wystawienia", "Data", "2006-03-15", nullptr);
        AddChild(field);
    }
    void MessageReceived(kw::Message* message) override { got.push_back(message->what); }
    kw::TextControl* field;
    std::vector<uint32_t> got;
};

constexpr kw::int32 kReply = msg::common::kDatePicked;

// Holds a form and at most one current picker. Either window can close during a test, so each has
// a token beside its pointer, and the pointer may be used only while the token is alive.
class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new FormWindow();
        formToken = form->Token();
        kwt::ShowAndActivate(form);
    }
    // Quits just the windows that still live: OK, the close box or the test itself may have ended
    // them already, and a Quit through a stale pointer would touch freed memory.
    void TearDown() override {
        if (kwt::IsAlive(pickerToken)) {
            picker->Quit();
        }
        if (kwt::IsAlive(formToken)) {
            form->Quit();
        }
        kwt::ProcessMessages();
    }
    // Overwrites picker and its token without closing the previous window. A test that opens
    // several pickers has to quit each one first, or TearDown will know only the last.
    void open(const char* date) {
        picker = new dialCalendar(date, form->field, kReply, form);
        pickerToken = picker->Token();
        kwt::ShowAndActivate(picker);
    }
    // Processes the messages after the click, so the label and the fields can be checked at once.
    // After calendarButOk the picker is gone and must not be clicked again.
    void click(const char* name) {
        kwt::Click(kwt::Find<kw::Button>(picker, name));
        kwt::ProcessMessages();
    }
    std::string label() { return kwt::Find<kw::StringView>(picker, "calendarMonthYear")->Text(); }
    // The grid as text, row by row; empty cells as "".
    std::vector<std::string> grid() {
        std::vector<std::string> cells;
        for (int r = 0; r < dialCalendar::kRows; ++r) {
            for (int c = 0; c < dialCalendar::kColumns; ++c) {
                kw::Button* b = picker->dayCell(c, r);
                cells.push_back(b->Label());
                // Every reading of the grid also checks that a cell is enabled exactly when it
                // shows a day, so tests that call grid() need not repeat it.
                EXPECT_EQ(b->IsEnabled(), !cells.back().empty()) << r << "/" << c;
            }
        }
        return cells;
    }
    // Searches by the text on the button, so it works for any month. A day that the month lacks,
    // such as 31 in February, records a failure and gives nullptr.
    kw::Button* cellOfDay(int day) {
        for (int r = 0; r < dialCalendar::kRows; ++r) {
            for (int c = 0; c < dialCalendar::kColumns; ++c) {
                if (picker->dayCell(c, r)->Label() == std::to_string(day)) {
                    return picker->dayCell(c, r);
                }
            }
        }
        ADD_FAILURE() << "no cell for day " << day;
        return nullptr;
    }

    FormWindow* form = nullptr;
    uint64_t formToken = 0;
    dialCalendar* picker = nullptr;
    uint64_t pickerToken = 0;
};

TEST_F(CalendarTest, March2006StartsOnWednesday) {
    open("2006-03-15");
    std::vector<std::string> expected(42);
    for (int d = 1; d <= 31; ++d) {
        // The columns start with Sunday, so Wednesday is column 3 and day 1 lands at index 3. Day
        // 31 lands at index 33, which is row 4, column 5, a Friday. The other cells of the 42 stay
        // empty.
        expected[static_cast<size_t>(2 + d)] = std::to_string(d);
    }
    EXPECT_EQ(grid(), expected);
    EXPECT_EQ(label(), "2006-03-15");
    EXPECT_STREQ(picker->Title(), "Wybierz datę");
}

TEST_F(CalendarTest, StepsByMonthAndYearKeepTheDay) {
    open("2006-12-15");
    struct Step {
        const char* button;
        const char* date;
    };
    // The steps run in one window, each from the date the last one left. The first two cross the
    // turn of the year in both directions, so the month step has to change the year as well.
    for (Step s : {Step{"calendarButNextm", "2007-01-15"}, Step{"calendarButPrevm", "2006-12-15"},
                   Step{"calendarButNexty", "2007-12-15"}, Step{"calendarButPrevy", "2006-12-15"},
                   Step{"calendarButPrevy", "2005-12-15"}}) {
        click(s.button);
        EXPECT_EQ(label(), s.date) << s.button;
    }
    // Index 4 in the first row is the Thursday column, counted from Sunday as 0. This shows that
    // the grid was refilled after the steps, not just the label.
    EXPECT_EQ(grid()[4], "1") << "December 2005 starts on Thursday";
}

struct ClampCase {
    const char* start;
    std::vector<const char*> buttons;
    const char* date;
};

class CalendarClamp : public CalendarTest, public ::testing::WithParamInterface<ClampCase> {};

// Checks the date on the label and then the date OK writes. The form's field starts with
// 2006-03-15, which no case expects, so a match proves that the write took place.
TEST_P(CalendarClamp, TheDayNeverPassesTheMonthsEnd) {
    open(GetParam().start);
    for (const char* b : GetParam().buttons) {
        click(b);
    }
    EXPECT_EQ(label(), GetParam().date);
    click("calendarButOk");
    EXPECT_EQ(form->field->Text(), std::string(GetParam().date));
}

// The day is cut to the month's length at each step and the old day is not remembered: 31 May goes
// back to 30 April and forward to 30 May. The last case presses nothing, so 31 February has to be
// cut when the picker opens.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalendarClamp,
    ::testing::Values(ClampCase{"2006-01-31", {"calendarButNextm"}, "2006-02-28"},
                      ClampCase{"2004-01-31", {"calendarButNextm"}, "2004-02-29"},
                      ClampCase{"2004-02-29", {"calendarButNexty"}, "2005-02-28"},
                      ClampCase{
                          "2006-05-31", {"calendarButPrevm", "calendarButNextm"}, "2006-05-30"},
                      ClampCase{"2006-02-31", {}, "2006-02-28"}));

TEST_F(CalendarTest, OkWritesTheDateOnceHoldingTheFormsLock) {
    std::vector<std::pair<std::string, bool>> writes;
    // Each change is stored with the state of the form's lock at that moment, since the lock is
    // free again by the time OK has been handled. The callback refers to the local writes, so the
    // text must not change after the test ends.
    ASSERT_TRUE(kwitotest::watchText(form->field, [this, &writes](const std::string& text) {
        writes.emplace_back(text, form->IsLocked());
    }));
    open("2006-03-15");
    kwt::Click(cellOfDay(7));
    kwt::ProcessMessages();
    EXPECT_EQ(label(), "2006-03-07");
    EXPECT_EQ(form->field->Text(), std::string("2006-03-15")) << "nothing is written before OK";
    click("calendarButOk");

    // A single pair means one write, made under the lock. A second write, or one that passes
    // through another text on the way, would add an entry.
    EXPECT_EQ(writes, (std::vector<std::pair<std::string, bool>>{{"2006-03-07", true}}));
    EXPECT_EQ(form->CountLocks(), 0) << "the lock is given back";
    // The form hears of the choice through one message with the code given to the picker's
    // constructor.
    EXPECT_EQ(form->got, std::vector<uint32_t>{static_cast<uint32_t>(kReply)});
    EXPECT_FALSE(kwt::IsAlive(pickerToken));
}

// A day is picked first, so there is a changed date that the close box has to drop: neither the
// field nor the form's messages may show it.
TEST_F(CalendarTest, TheCloseBoxWritesNothing) {
    open("2006-03-15");
    kwt::Click(cellOfDay(20));
    kwt::CloseWindow(picker);
    kwt::ProcessMessages();
    EXPECT_FALSE(kwt::IsAlive(pickerToken));
    EXPECT_EQ(form->field->Text(), std::string("2006-03-15"));
    EXPECT_TRUE(form->got.empty());
}

// The form and its field are gone when OK is pressed, so the picker has to find that out before it
// writes or replies. It still closes as usual.
TEST_F(CalendarTest, AFormClosedMeanwhileIsLeftAlone) {
    open("2006-03-15");
    form->Quit();
    kwt::ProcessMessages();
    click("calendarButOk");
    EXPECT_FALSE(kwt::IsAlive(pickerToken));
}

TEST_F(CalendarTest, MessagesForCellsThatShowNoDayAreIgnored) {
    open("2006-03-15");
    // March 2006 fills the indexes 3 to 33, so (0, 0) and (6, 5), index 41, are empty cells inside
    // the grid. The other two lie outside it, yet x + 7 * y would turn (7, 0) into index 7, day 5,
    // and (-1, 2) into index 13, day 11. Both coordinates therefore need a range check of their
    // own.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{6, 5}, std::pair{7, 0}, std::pair{-1, 2}}) {
        kw::Message m(msg::calendar::kCell);
        m.AddInt32(msg::field::kX, x);
        m.AddInt32(msg::field::kY, y);
        picker->PostMessage(&m);
    }
    // The same message without coordinates must not count as a cell either.
    picker->PostMessage(msg::calendar::kCell);
    kwt::ProcessMessages();
    EXPECT_EQ(label(), "2006-03-15");
}

TEST_F(CalendarTest, TextThatIsNoDateStartsAtToday) {
    const CivilDate today = localDate(std::time(nullptr));
    // Covers empty text, plain letters, a month that does not exist and a date of zeros. The last
    // word is understood as today, so it gives the same result by another way.
    for (const char* text : {"", "abc", "2006-13-01", "0000-00-00", "dziś"}) {
        SCOPED_TRACE(text);
        open(text);
        EXPECT_EQ(label(), formatDate(today));
        picker->Quit();
        kwt::ProcessMessages();
    }
}

TEST_F(CalendarTest, TodayComesFromTheProgramsClock) {
    // Fixes the day at the end of February in a common year, so that the word for tomorrow has to
    // cross into March. The capital letter in the last case shows that the words are matched
    // regardless of case.
    kwitotest::FixedClock clock(2031, 2, 28);
    for (auto [text, date] : {std::pair{"", "2031-02-28"}, std::pair{"abc", "2031-02-28"},
                              std::pair{"wczoraj", "2031-02-27"}, std::pair{"jutro", "2031-03-01"},
                              std::pair{"Dziś", "2031-02-28"}}) {
        SCOPED_TRACE(text);
        open(text);
        EXPECT_EQ(label(), date);
        picker->Quit();
        kwt::ProcessMessages();
    }
}

TEST_F(CalendarTest, ADateTypedAsTheFieldsAcceptItStartsThere) {
    // Day first with dots, parts without leading zeros and a leading space are all read, and the
    // label shows them in the one form with year, month and day padded.
    for (auto [text, date] :
         {std::pair{"15.03.2006", "2006-03-15"}, std::pair{"5.3.2006", "2006-03-05"},
          std::pair{"2006-3-5", "2006-03-05"}, std::pair{" 2006-03-15", "2006-03-15"}}) {
        SCOPED_TRACE(text);
        open(text);
        EXPECT_EQ(label(), date);
        picker->Quit();
        kwt::ProcessMessages();
    }
}

TEST_F(CalendarTest, TheGridIsReadable) {
    open("2006-09-30");
    const kw::Font font = kw::plain_font();
    for (int r = 0; r < dialCalendar::kRows; ++r) {
        for (int c = 0; c < dialCalendar::kColumns; ++c) {
            kw::Button* b = picker->dayCell(c, r);
            EXPECT_TRUE(b->Frame().right <= picker->Bounds().right &&
                        b->Frame().bottom <= picker->Bounds().bottom);
            // Two digits are the widest text a day cell has to hold, and 30 serves as the sample
            // in the plain font.
            EXPECT_GE(b->Bounds().Width(), font.StringWidth("30"));
        }
    }
    auto* ok = kwt::Find<kw::Button>(picker, "calendarButOk");
    EXPECT_LE(ok->Frame().bottom, picker->Bounds().bottom);
    // Cell (6, 5) is the last one, at the bottom right, so OK may not stick out past the right
    // edge of the grid.
    EXPECT_LE(ok->Frame().right, picker->dayCell(6, 5)->Frame().right);
    EXPECT_TRUE(kwt::LooksDefault(ok));
    EXPECT_TRUE(kwt::Grab(picker, kwt::ShotPath("dialCalendar.png")));
}

} // namespace
