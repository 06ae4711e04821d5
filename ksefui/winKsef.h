#pragma once

// "Dokument" → "KSeF…": every invoice with its KSeF state ("do wysłania", "w toku",
// "przyjęta" with its number and date, "odrzucona" with the reason), filtered by state and
// month; sending the chosen ones or all still to send in one sesja, saving an UPO, and
// "Anuluj" during a batch. The batch runs on a thread of its own (KsefJob): the window stays
// responsive and shows its progress. The main window keeps one such window.
//
// Below the list, the queue of invoices issued offline and not yet numbered, nearest deadline
// first, with the mode and the deadline (today's and past ones marked); it is sent with
// offline mode, and an offline invoice KSeF rejected goes again as its technical correction.
// When a batch cannot reach KSeF, the window offers to issue its invoices offline.

#include <memory>
#include <string>
#include <vector>

#include "platform/kit.h"

class Database;

namespace ksefui {
class KsefJob;
}

class winKsef : public kw::Window {
public:
    // target (the main window) gets msg::common::kKsefChanged whenever an invoice got its
    // number. Builds and shows the window.
    winKsef(Database* db, std::string dataFolder, kw::Handler* target);
    ~winKsef() override;

    void MessageReceived(kw::Message* message) override;
    bool QuitRequested() override;

    // Fills the list from the database, as the filters say.
    void RefreshList();
    // Starts a batch of these invoices; false (and the reason in the status line) when one
    // runs already or none is left to send.
    bool send(std::vector<int> ids);
    bool busy() const;
    // The ids of the rows shown, in their order.
    std::vector<int> shownIds() const;

    kw::MenuField* stateFilter = nullptr;
    kw::MenuField* monthFilter = nullptr;
    kw::ColumnListView* list = nullptr;
    kw::Button* but_send = nullptr;
    kw::Button* but_all = nullptr;
    kw::Button* but_upo = nullptr;
    kw::Button* but_cancel = nullptr;
    kw::StatusBar* progress = nullptr;
    kw::StringView* status = nullptr;

    kw::ColumnListView* queue = nullptr;
    kw::Button* but_queue = nullptr;
    kw::Button* but_correction = nullptr;
    // The queue from the database (RefreshList does it too).
    void RefreshQueue();
    // The ids of the queue's rows, in their order.
    std::vector<int> queueIds() const;

private:
    void fillMonths();
    void saveUpo();
    std::vector<int> selectedIds() const;
    void updateButtons();
    void clearRows();
    // The offline queue (winKsefOffline.cpp): built above `bottom`, returns its top.
    float buildQueue(kw::View* root, float bottom);
    void clearQueueRows();
    int selectedQueueId() const;
    void updateQueueButtons();
    void sendQueue();
    void technicalCorrection();
    // After a batch that could not reach KSeF: its invoices offered to be issued offline.
    void offerOffline(const std::string& why);
    void tellCorrectionResult();

    Database* db_;
    std::string folder_;
    kw::Messenger target_;
    std::unique_ptr<ksefui::KsefJob> job_;
    std::string state_; // "" every state
    std::string month_; // "" every month, else YYYY-MM
    std::vector<kw::ListItem*> rows_;
    bool closing_ = false;   // closed during a batch: quits when it ends
    std::vector<int> batch_; // the invoices of the batch running or last run
    std::vector<kw::ListItem*> queueRows_;
    int correction_ = 0; // the invoice sent as a technical correction by the batch running
};
