#pragma once

// The KSeF e-invoice as an output: asks what it must, writes the file made by ksefXml from the
// gathered document and keeps it with its hash.

#include "invoice/ksefxml.h"
#include "print/kwitoPrint.h"

#include <optional>
#include <string>

// Asks for the legal basis of an exemption that the file needs and no rate holds; nothing when
// the user cancelled.
std::optional<std::string> askExemptBasis();

class printKsef : public kwitoPrint {
public:
    printKsef(invoice::Document document, Database* db);

    // The checks and questions, then "faktura-" + makeName() + ".xml" through the save panel.
    // An invoice with a KSeF number gets the very file that was sent again.
    OutputResult Go() override;
    // The extras from the clock and the document; the basis of exemption as kept.
    KsefExtras extras() const;
};
