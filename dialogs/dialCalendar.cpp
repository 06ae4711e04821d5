#include "dialogs/dialCalendar.h"

#include <algorithm>
#include <ctime>

#include "data/convert.h"
#include "data/dates.h"
#include "dialogs/calendar.h"

namespace {
constexpr uint32_t kCell = kw::code("CBCA");
constexpr uint32_t kNextMonth = kw::code("CBNM");
constexpr uint32_t kPrevMonth = kw::code("CBPM");
constexpr uint32_t kNextYear = kw::code("CBNY");
constexpr uint32_t kPrevYear = kw::code("CBPY");
constexpr uint32_t kOk = kw::code("CBOK");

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
    // A field that holds no date starts the picker at today rather than at a month that
    // does not exist.
    if (y < kFirstYear || y > kLastYear || m < 1 || m > 12) {
        CivilDate today = localDate(std::time(nullptr));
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

    label_ = new kw::StringView(kw::Rect(60, 5, 135, 25), "calendarMonthYear", "", kFollow,
                                kw::B_WILL_DRAW | kw::B_NAVIGABLE);
    label_->SetAlignment(kw::B_ALIGN_CENTER);
    background->AddChild(label_);

    makeButton(background, kw::Rect(10, 5, 30, 25), "calendarButPrevy", "<<", kPrevYear);
    makeButton(background, kw::Rect(35, 5, 55, 25), "calendarButPrevm", "<", kPrevMonth);
    makeButton(background, kw::Rect(140, 5, 160, 25), "calendarButNextm", ">", kNextMonth);
    makeButton(background, kw::Rect(165, 5, 185, 25), "calendarButNexty", ">>", kNextYear);

    for (int c = 0; c < kColumns; ++c) {
        float x = 10 + 25.0f * c;
        auto* head = new kw::StringView(kw::Rect(x, 30, x + 20, 50), nullptr, shortweekdays[c],
                                        kFollow, kw::B_WILL_DRAW | kw::B_NAVIGABLE);
        head->SetAlignment(kw::B_ALIGN_CENTER);
        background->AddChild(head);
    }
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            float x = 10 + 25.0f * c;
            float top = 55 + 25.0f * r;
            auto* msg = new kw::Message(kCell);
            msg->AddInt32("_x", c);
            msg->AddInt32("_y", r);
            auto* cell = new kw::Button(kw::Rect(x, top, x + 20, top + 20), nullptr, "", msg,
                                        kFollow, kFlags);
            background->AddChild(cell);
            cells_[r * kColumns + c] = cell;
        }
    }

    auto* ok = makeButton(background, kw::Rect(120, 210, 165, 230), "calendarButOk", "OK", kOk);
    ok->ResizeToPreferred();
    // A wide button keeps its right edge on the grid's instead of running off the window.
    const float gridRight = 10 + 25.0f * (kColumns - 1) + 20;
    if (ok->Frame().right > gridRight) {
        ok->MoveTo(std::max(10.0f, gridRight - ok->Bounds().Width()), 210);
    }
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
        if (message->FindInt32("_x", &x) != kw::B_OK || message->FindInt32("_y", &y) != kw::B_OK) {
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
