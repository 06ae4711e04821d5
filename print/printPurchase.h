#pragma once

// A purchase invoice printed from its FA(3) file (the readable view of ksef/purchaseview.h)
// through the same printed page as the program's own invoices: the title and dates with KOD I
// and the KSeF number at the top right, seller and buyer, the currency with its rate, the
// correction's reason and what it corrects, the lines (a correction's before and after), the
// order of an advance, the VAT summary, the amounts due, the payment, the advances settled,
// the annotations and the notes. What does not fit goes on to the next page. The same drawing
// serves the window that shows it.

#include <string>
#include <vector>

#include "ksef/purchaseview.h"
#include "print/printView.h"

class purchasePrint : public printView {
public:
    // link: KOD I of the file (see ksefVerifyLink), ksefNumber printed under it.
    purchasePrint(ksef::PurchaseView view, std::string link, std::string ksefNumber,
                  const kw::Message* settings);

    kw::int32 CountPages(kw::Rect r) override;
    void drawPage(int page, kw::Rect r) override;

    // Prints with the page setup given (the printer or a PDF file chosen there). Failures
    // are told in an alert.
    OutputResult Go() override;

    const ksef::PurchaseView view;

    // One piece of the flow down the pages.
    struct Item {
        enum Kind { Heading, Text, Bold, TableHead, TableRow, Gap } kind = Text;
        int table = 0; // Heading/TableHead/TableRow: which table's columns
        std::vector<std::string> cells;
        std::string text;
        float height = 0;
        std::vector<std::vector<std::string>> wrapped; // the cells' lines, at their widths
    };

private:
    struct Table {
        std::vector<std::string> titles;
        std::vector<bool> right;
        int flexible = -1;       // the column that wraps and takes the rest of the width
        std::vector<float> left; // the columns' edges, computed for the page
    };
    void build();
    void layoutFor(kw::Rect r);
    float headerBottom(kw::Rect r);
    // The dates and the place under the title, those the file states.
    std::vector<std::string> dateLines() const;
    void drawItem(const Item& item, float top, kw::Rect r);

    std::vector<Table> tables_;
    std::vector<Item> items_;
    std::vector<std::vector<int>> pages_; // item indices per page
    kw::Rect laidOutFor_;
    bool laidOut_ = false;
};
