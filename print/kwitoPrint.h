#pragma once

// One output of a stored invoice: everything the text, HTML and printed outputs need, gathered
// from the database when the object is built, and what the three outputs share (the VAT
// summary, the amount in words, the file name, saving to a file the user chooses).

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/pozfak.h"
#include "data/records.h"
#include "print/ksefQr.h"

class Database;

// The amount in Polish words, as printed under the amount due: "1234.56" gives "jeden tys.
// dwieście trzydzieści cztery zł pięćdziesiąt sześć gr". Digits after the second decimal are
// cut. Beyond the usual range the text stays readable: billions as "mld. ", a minus sign as
// "minus ", more than fifteen digits as the digits themselves; text that is not an amount gives
// "" (no words rather than wrong ones).
std::string slownie(const std::string& amount);
// The words for 0 ≤ n ≤ 999, each followed by a space; "" for 0 and outside that range.
std::string rozbij_tysiac(int n);

// Length and cutting of UTF-8 text in characters (code points), never splitting one.
std::size_t utf8Length(const std::string& s);
std::string utf8Left(const std::string& s, std::size_t chars);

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
    // Gathers the invoice (when invoiceId > 0): the print settings and the company from
    // konfiguracja, the header and the lines with their computed values. copyKind overrides
    // the stored p_typ (0 "Oryginał", 1 "Kopia", 2 "Duplikat"), so that a series of an
    // original and copies never has to change the stored setting.
    kwitoPrint(int invoiceId, Database* db, int copyNumber,
               std::optional<int> copyKind = std::nullopt);
    virtual ~kwitoPrint();
    kwitoPrint(const kwitoPrint&) = delete;
    kwitoPrint& operator=(const kwitoPrint&) = delete;

    // Makes the output. The base does nothing.
    virtual OutputResult Go();

    // The VAT summary (summaryRows, summaryCount, totals), computed once when the invoice is
    // gathered: every line's values
    // through the scratch table sumawydruk, summed by rate with DECROUND. The table exists only
    // during this call, so two outputs (a preview and a print) never meet in it.
    void summarize();
    // Adds one line's values to sumawydruk; for summarize().
    void updateSummary(const std::string& net, int vatId, const std::string& vat,
                       const std::string& gross);
    // Reads the summary rows and the totals from sumawydruk; for summarize().
    void makeSummary();

    // The invoice-specific middle of the output file name: "FV 1/05\A" gives "FV1-05-A", a copy
    // adds "-Kopia-" and its number, a duplicate "-Duplikat".
    std::string makeName() const;

    // Asks for a file (starting in p_writepath) and writes content to it: through a temporary
    // file beside it that replaces the chosen name only when complete. A failure is told in an
    // alert naming the file and the reason; p_writepath becomes the file's folder only after a
    // successful write.
    OutputResult saveToFile(const std::string& suggestedName, const std::string& content);

    // The gross total: the amount due.
    const std::string& amountDue() const { return totals[3]; }

    int copyKind = 0;
    std::string writePath;
    int textCols = 0;
    int textEol = 0;
    std::string htmlTemplate;
    int copyNumber = 0;
    std::unique_ptr<fakturadat> invoice;
    std::unique_ptr<pozfaklist> lines;
    // Per rate: net, rate name, VAT, gross.
    std::vector<std::array<std::string, 4>> summaryRows;
    // Net, "" (the rate column), VAT, gross.
    std::array<std::string, 4> totals;
    int summaryCount = 0;
    std::string copyLabel;
    int invoiceId = 0;
    // The issuing company laid out like a contractor: nazwa, symbol (empty), adres, kod,
    // miejscowosc, telefon, email, nip, regon, bank, konto.
    std::array<std::string, 11> seller;
    Database* dbData; // not owned
    std::string dbErrMsg;
    // The KSeF verification code, for an invoice that has a KSeF number.
    KsefCode ksefCode;

    enum SellerField {
        S_NAZWA = 0,
        S_SYMBOL,
        S_ADRES,
        S_KOD,
        S_MIEJSCOWOSC,
        S_TELEFON,
        S_EMAIL,
        S_NIP,
        S_REGON,
        S_BANK,
        S_KONTO
    };

private:
    bool summarized_ = false;
};

// The copy label of a document kind: 1 "Kopia", 2 "Duplikat", otherwise "Oryginał".
const char* copyLabelFor(int copyKind);

// Writes content to path through a temporary file in the same folder, renamed over path when
// every byte is on disk. False with a Polish reason when it could not be done; path is then
// as it was.
bool writeFileReplacing(const std::string& path, const std::string& content, std::string* reason);
