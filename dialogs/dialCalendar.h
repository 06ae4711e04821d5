#pragma once

// The date picker: a month calendar that writes the chosen date into a text field of another
// window and tells the form with the caller's code.

#include <array>
#include <string>

#include "platform/kit.h"

class dialCalendar : public kw::Window {
public:
    // Starts at date (YYYY-MM-DD, or any form the date fields accept; anything else starts
    // at today). The caller shows the window; it deletes itself when it closes.
    dialCalendar(const char* date, kw::TextControl* field, kw::int32 replyCode,
                 kw::Handler* replyTo);
    ~dialCalendar() override;

    void MessageReceived(kw::Message* message) override;

    // Shows the selected month in the grid and the selected date in the label.
    void RefreshCalendar();
    // The selected date as YYYY-MM-DD.
    std::string makeDateString() const;

    // The day cell in that column (0 = Sunday) and row of the grid.
    kw::Button* dayCell(int column, int row) const { return cells_[row * kColumns + column]; }

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }

    static constexpr int kColumns = 7;
    static constexpr int kRows = 6;

private:
    void stepMonth(int delta);
    void stepYear(int delta);
    void setMonth(int year, int month);
    void writeDate();

    // The field and the handler are looked up by token when used: either may be gone by then.
    kw::uint64 fieldToken_;
    kw::int32 replyCode_;
    kw::uint64 replyToken_;
    int year_ = 0;
    int month_ = 0;
    int day_ = 0;
    bool done_ = false;
    kw::StringView* label_ = nullptr;
    std::array<kw::Button*, kColumns * kRows> cells_{};
    std::array<int, kColumns * kRows> cellDay_{};
};
