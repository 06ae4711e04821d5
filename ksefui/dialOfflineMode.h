#pragma once

// Issuing invoices offline: the mode chosen (offline24 at the seller's choice, offline while
// KSeF is announced as unavailable, the failure mode announced by the Ministry), with the end
// of the outage when it is known and the deadline each choice gives shown before the user
// confirms. The window waits for its answer as dialText does; the event loop runs meanwhile.

#include <optional>
#include <string>
#include <vector>

#include "data/ksefoffline.h"
#include "platform/kit.h"

class Database;

class dialOfflineMode : public kw::Window {
public:
    struct Choice {
        OfflineMode mode = OfflineMode::Offline24;
        std::string endOfOutage; // YYYY-MM-DD, "" when not known
    };
    // intro: what is issued and why, above the choice; issueDates: of the invoices to issue,
    // for the deadline shown (the nearest when several). Nothing when the user cancels.
    static std::optional<Choice>
    Ask(const std::string& intro, const std::vector<std::string>& issueDates, OfflineMode initial);

    void MessageReceived(kw::Message* message) override;
    bool QuitRequested() override;

    kw::MenuField* tryb = nullptr;
    kw::TextControl* koniec = nullptr;
    kw::StringView* termin = nullptr;
    kw::Button* but_ok = nullptr;
    kw::Button* but_cancel = nullptr;

private:
    struct Answer;
    dialOfflineMode(const std::string& intro, std::vector<std::string> issueDates,
                    OfflineMode initial, Answer* answer);
    void showDeadline();
    // The end typed, "" when none; false when it is no date.
    bool endTyped(std::string* day) const;

    Answer* answer_; // outlives the window
    std::vector<std::string> dates_;
    OfflineMode mode_;
};

namespace ksefui {

// The stored invoices issued offline in the mode the user chooses (initial offered first),
// with the kept offline certificate; the result told in an alert (each invoice's deadline, or
// why it was not issued). why: the line saying what happened (KSeF not reached), or "". The
// ids issued.
std::vector<int> issueOfflineAsking(Database& db, const std::string& dataFolder,
                                    const std::vector<int>& ids, OfflineMode initial,
                                    const std::string& why);

} // namespace ksefui
