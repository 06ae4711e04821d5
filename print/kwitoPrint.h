#pragma once

// What every output of an invoice shares: the gathered document it is made from (never the
// database), the copy it is, its file name, and saving to a file the user chooses.

#include <array>
#include <optional>
#include <string>

#include "data/pozfak.h"
#include "invoice/document.h"
#include "invoice/text.h"
#include "invoice/words.h"
#include "print/ksefQr.h"

class Database;

// The eleven cells of a line in the order of the printed table: number, name, PKWiU, quantity,
// unit, discount, unit price after discount, net value, rate, VAT, gross value.
std::array<std::string, 11> lineCells(int position, const pozfakdata& line);

// How one output ended.
enum class OutputResult {
    Done,      // written, or printed
    Cancelled, // the user gave up in a panel or the page setup
    Failed,    // the user has been told why
};

class kwitoPrint {
public:
    // One output of the gathered invoice. copyKind overrides the stored p_typ (0 "Oryginał",
    // 1 "Kopia", 2 "Duplikat"), so that a series of an original and copies never has to change
    // the stored setting. db is where the output keeps what it learns (the folder written to,
    // the template chosen, the KSeF file); the invoice is never read from it again.
    kwitoPrint(invoice::Document document, Database* db, int copyNumber,
               std::optional<int> copyKind = std::nullopt);
    virtual ~kwitoPrint();
    kwitoPrint(const kwitoPrint&) = delete;
    kwitoPrint& operator=(const kwitoPrint&) = delete;

    // Makes the output. The base does nothing.
    virtual OutputResult Go();

    // The invoice-specific middle of the output file name: "FV 1/05\A" gives "FV1-05-A", a copy
    // adds "-Kopia-" and its number, a duplicate "-Duplikat".
    std::string makeName() const;

    // Asks for a file (starting in p_writepath) and writes content to it: through a temporary
    // file beside it that replaces the chosen name only when complete. A failure is told in an
    // alert naming the file and the reason; p_writepath becomes the file's folder only after a
    // successful write.
    OutputResult saveToFile(const std::string& suggestedName, const std::string& content);

    // The gross total: the amount due.
    const std::string& amountDue() const { return doc.amountDue; }

    const invoice::Document doc;
    int copyKind = 0;
    int textCols = 0;
    int textEol = 0;
    int copyNumber = 0;
    std::string copyLabel;
    int invoiceId = 0;
    Database* dbData; // not owned
    std::string dbErrMsg;
    // The KSeF verification code, for an invoice that has a KSeF number.
    KsefCode ksefCode;
};

// The copy label of a document kind: 1 "Kopia", 2 "Duplikat", otherwise "Oryginał".
const char* copyLabelFor(int copyKind);

// Writes content to path through a temporary file in the same folder, renamed over path when
// every byte is on disk. False with a Polish reason when it could not be done; path is then
// as it was.
bool writeFileReplacing(const std::string& path, const std::string& content, std::string* reason);
