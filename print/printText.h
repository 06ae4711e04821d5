#pragma once

// The invoice as a plain-text file for a fixed-pitch printer or viewer: 80 columns, or the
// wide table of 135 columns when p_textcols is above 80.

#include <array>
#include <string>
#include <vector>

#include "print/kwitoPrint.h"

// Text made line by line, each line ending in eol.
class TextLines {
public:
    explicit TextLines(const std::string& eol) : eol_(eol) {}
    void line(const std::string& s) {
        text += s;
        text += eol_;
    }
    void empty(int n = 1) {
        for (int i = 0; i < n; ++i) {
            text += eol_;
        }
    }
    std::string text;

private:
    const std::string& eol_;
};

class printText : public kwitoPrint {
public:
    printText(invoice::Document document, Database* db, int copyNumber,
              std::optional<int> copyKind = std::nullopt);

    // Builds the text and saves it as "faktura-" + makeName() + ".txt".
    OutputResult Go() override;
    // The whole document, from the gathered invoice only.
    std::string makeText() const;
    // The table of lines with its head, and the summary block under the last four columns
    // (rows, then totals after totalsLabel, which ends with "|"), each line ending in eol.
    std::string lineTable(const std::vector<pozfakdata>& lines) const;
    std::string summaryTable(const std::vector<std::array<std::string, 4>>& rows,
                             const std::array<std::string, 4>& totals,
                             const std::string& totalsLabel) const;

    // The seller's lines under the document's head, the place and date of issue at the right
    // of the first; and the signature fields that end a document, with the issuer.
    std::string sellerLines(const std::string& placeAndDate) const;
    std::string signatureLines(const std::string& issuer) const;

    // Alignment to the width W = textCols; lengths in characters.
    std::string rightAlign(const std::string& left, const std::string& right) const;
    std::string centerAlign(const std::string& s) const;
    std::string halfAlign(const std::string& left, const std::string& right) const;
    static std::string fitAlignR(const std::string& s, int n, bool spaceAfter);
    static std::string fitAlignL(const std::string& s, int n, bool spaceBefore);
    static std::string leftFill(const std::string& s, int k);

    bool wide = false;
    std::string eol;
};
