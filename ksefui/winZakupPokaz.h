#pragma once

// "Pokaż": a purchase invoice as its FA(3) file reads, drawn as it prints (print/
// printPurchase.h), page by page, with KOD I of the file and the KSeF number under it.
// "Drukuj…" prints it (or writes a PDF file, chosen in the page setup); "Zapisz XML…" writes
// the kept file byte for byte.

#include <string>

#include "data/purchase.h"
#include "platform/kit.h"

class Database;
class purchasePrint;

class winZakupPokaz : public kw::Window {
public:
    // The window of a kept invoice, shown; null (after telling why) when its file gives no
    // readable view.
    static kw::Window* Open(Database* db, const PurchaseRecord& record);
    // Asks for a file and writes the kept file of that invoice into it, unchanged. A failure
    // is told in an alert; false then or when cancelled.
    static bool SaveXml(Database& db, const std::string& ksefNumber);

    void MessageReceived(kw::Message* message) override;

    purchasePrint* Page() const { return page_; }
    kw::int32 CountPages() const { return pages_; }
    void ShowPage(kw::int32 page);

    kw::Button* but_print = nullptr;
    kw::Button* but_xml = nullptr;

private:
    winZakupPokaz(Database* db, const PurchaseRecord& record, purchasePrint* page);

    Database* db_;
    std::string ksefNumber_;
    purchasePrint* page_ = nullptr;
    kw::StringView* counter_ = nullptr;
    kw::Button* previous_ = nullptr;
    kw::Button* next_ = nullptr;
    kw::int32 pages_ = 1;
};
