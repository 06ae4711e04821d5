#include "dialogs/dialCalendar.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

#include "data/clock.h"
#include "data/convert.h"
#include "data/dates.h"
#include "dialogs/calendar.h"
#include "messages/messages.h"

namespace {
using namespace msg::common;
using namespace msg::calendar;

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

const char* const shortweekdays[7] = {"ni", "po", "wt", "śr", "cz", "pi", "so"};

constexpr uint32_t kFlags = kw::B_WILL_DRAW | kw::B_NAVIGABLE;
constexpr uint32_t kFollow = kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP;

kw::Button* makeButton(kw::View* parent, kw::Rect frame, const char* name, const char* label,
                       uint32_t what) {
    auto* b = new kw::Button(frame, name, label, new kw::Message(what), kFollow, kFlags);
    parent->AddChild(b);
    return b;
}

// At most count characters from position from (counted from 1), as far as the text reaches.
std::string part(const std::string& text, size_t from, size_t count = std::string::npos) {
    return from - 1 < text.size() ? text.substr(from - 1, count) : std::string();
}
} // namespace

dialCalendar::dialCalendar(const char* date, kw::TextControl* field, kw::int32 replyCode,
                           kw::Handler* replyTo)
    : kw::Window(kw::Rect(120, 120, 315, 365), "Wybierz datę", kw::B_TITLED_WINDOW_LOOK,
                 kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      fieldToken_(field != nullptr ? field->Token() : 0), replyCode_(replyCode),
      replyToken_(replyTo != nullptr ? replyTo->Token() : 0) {
    std::string text = date != nullptr ? date : "";
    int y = toint(part(text, 1, 4));
    int m = toint(part(text, 6, 2));
    int d = toint(part(text, 9));
    // A field not stored yet may hold a date as the user typed it ("5.3.2006", "2006-3-5",
    // "dziś"): the date fields accept those, so the picker starts on the date they mean.
    if (std::optional<CivilDate> typed = parsedate(text)) {
        y = typed->year;
        m = typed->month;
        d = typed->day;
    }
    // A field that holds no date starts the picker at today rather than at a month that
    // does not exist.
    if (y < kFirstYear || y > kLastYear || m < 1 || m > 12) {
        CivilDate today = localDate(kwClock::now());
        y = today.year;
        m = today.month;
        d = today.day;
    }
    year_ = y;
    month_ = m;
    day_ = std::clamp(d, 1, daysinmonth(y, m));

    auto* background = new kw::View(Bounds(), "calendarView", kw::B_FOLLOW_ALL_SIDES, 0);
    background->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(background);

    // Cells, steps and the month label as the font needs them, never smaller than at the
    // usual font; the window is sized from them.
    const kw::Font font = kw::plain_font();
    const float line = font.LineHeight() + 4;
    auto fit = [&](const char* sample, float least, float pad) {
        return std::max(least, std::ceil(font.StringWidth(sample)) + pad);
    };
    const float cellW = std::max(fit("30", 20, 4), fit("śr", 20, 4));
    const float cellH = std::max(20.0f, line);
    const float stepX = cellW + 5;
    const float stepY = cellH + 5;
    // The arrows may reach into their buttons' frames, as they do at the usual font.
    const float navW = std::max({cellW, fit("<<", 20, -2), fit(">>", 20, -2)});
    const float navH = std::max(20.0f, line);
    const float gridRight = 10 + stepX * (kColumns - 1) + cellW;
    // Over the middle three columns; the digits' side bearings leave a few pixels to spare.
    const float labelW = std::max(3 * stepX - 5, fit("0000-00-00", 75, -4));
    const float rowRight = 10 + 4 * (navW + 5) + labelW;

    const float labelLeft = 10 + 2 * (navW + 5);
    label_ =
        new kw::StringView(kw::Rect(labelLeft, 5, labelLeft + labelW, 5 + navH),
                           "calendarMonthYear", "", kFollow, kw::B_WILL_DRAW | kw::B_NAVIGABLE);
    label_->SetAlignment(kw::B_ALIGN_CENTER);
    background->AddChild(label_);

    auto navAt = [&](int slot) {
        const float x =
            slot < 2 ? 10 + slot * (navW + 5) : labelLeft + labelW + 5 + (slot - 2) * (navW + 5);
        return kw::Rect(x, 5, x + navW, 5 + navH);
    };
    makeButton(background, navAt(0), "calendarButPrevy", "<<", kPrevYear);
    makeButton(background, navAt(1), "calendarButPrevm", "<", kPrevMonth);
    makeButton(background, navAt(2), "calendarButNextm", ">", kNextMonth);
    makeButton(background, navAt(3), "calendarButNexty", ">>", kNextYear);

    const float headTop = 5 + navH + 5;
    const float gridTop = headTop + cellH + 5;
    for (int c = 0; c < kColumns; ++c) {
        float x = 10 + stepX * c;
        auto* head =
            new kw::StringView(kw::Rect(x, headTop, x + cellW, headTop + cellH), nullptr,
                               shortweekdays[c], kFollow, kw::B_WILL_DRAW | kw::B_NAVIGABLE);
        head->SetAlignment(kw::B_ALIGN_CENTER);
        background->AddChild(head);
    }
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            float x = 10 + stepX * c;
            float top = gridTop + stepY * r;
            auto* msg = new kw::Message(kCell);
            msg->AddInt32(msg::field::kX, c);
            msg->AddInt32(msg::field::kY, r);
            auto* cell = new kw::Button(kw::Rect(x, top, x + cellW, top + cellH), nullptr, "", msg,
                                        kFollow, kFlags);
            background->AddChild(cell);
            cells_[r * kColumns + c] = cell;
        }
    }

    const float okTop = gridTop + stepY * kRows + 5;
    auto* ok = makeButton(background, kw::Rect(gridRight - 65, okTop, gridRight - 20, okTop + 20),
                          "calendarButOk", "OK", kOk);
    ok->ResizeToPreferred();
    // A wide button keeps its right edge on the grid's instead of running off the window.
    if (ok->Frame().right > gridRight) {
        ok->MoveTo(std::max(10.0f, gridRight - ok->Bounds().Width()), okTop);
    }
    ResizeTo(std::max(rowRight, gridRight) + 10, std::max(okTop + 35, ok->Frame().bottom + 10));
    SetDefaultButton(ok);

    RefreshCalendar();
}

dialCalendar::~dialCalendar() = default;

std::string dialCalendar::makeDateString() const {
    return ::makeDateString(year_, month_, day_);
}

void dialCalendar::RefreshCalendar() {
    int first = getdayofweek(year_, month_, 1);
    int days = daysinmonth(year_, month_);
    for (int i = 0; i < kColumns * kRows; ++i) {
        int dayNo = i - first + 1;
        bool used = dayNo >= 1 && dayNo <= days;
        cellDay_[i] = used ? dayNo : -1;
        cells_[i]->SetLabel(used ? std::to_string(dayNo).c_str() : "");
        cells_[i]->SetEnabled(used);
    }
    label_->SetText(makeDateString());
    UpdateIfNeeded();
}

void dialCalendar::setMonth(int year, int month) {
    if (year < kFirstYear || year > kLastYear) {
        return;
    }
    year_ = year;
    month_ = month;
    // The 31st stepped into a shorter month becomes that month's last day.
    day_ = std::min(day_, daysinmonth(year_, month_));
    RefreshCalendar();
}

void dialCalendar::stepMonth(int delta) {
    int m = month_ + delta;
    int y = year_;
    if (m > 12) {
        m = 1;
        ++y;
    } else if (m < 1) {
        m = 12;
        --y;
    }
    setMonth(y, m);
}

void dialCalendar::stepYear(int delta) {
    setMonth(year_ + delta, month_);
}

void dialCalendar::writeDate() {
    auto* field = dynamic_cast<kw::TextControl*>(kw::handler_for_token(fieldToken_));
    if (field == nullptr) {
        return;
    }
    // The field belongs to another window: write only while holding that window.
    kw::Window* owner = field->Window();
    if (owner != nullptr) {
        if (!owner->Lock()) {
            return;
        }
        field->SetText(makeDateString());
        owner->Unlock();
    } else {
        field->SetText(makeDateString());
    }
    if (kw::Handler* replyTo = kw::handler_for_token(replyToken_)) {
        if (kw::Looper* looper = replyTo->Looper()) {
            looper->PostMessage(static_cast<uint32_t>(replyCode_));
        }
    }
}

void dialCalendar::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kCell: {
        kw::int32 x = 0;
        kw::int32 y = 0;
        if (message->FindInt32(msg::field::kX, &x) != kw::B_OK ||
            message->FindInt32(msg::field::kY, &y) != kw::B_OK) {
            return;
        }
        if (x < 0 || x >= kColumns || y < 0 || y >= kRows || cellDay_[y * kColumns + x] < 1) {
            return;
        }
        day_ = cellDay_[y * kColumns + x];
        RefreshCalendar();
        return;
    }
    case kNextMonth:
        stepMonth(1);
        return;
    case kPrevMonth:
        stepMonth(-1);
        return;
    case kNextYear:
        stepYear(1);
        return;
    case kPrevYear:
        stepYear(-1);
        return;
    case kOk:
        // A second OK still queued behind the first must not write or reply again.
        if (!done_) {
            done_ = true;
            writeDate();
            Quit();
        }
        return;
    default:
        kw::Window::MessageReceived(message);
    }
}
