#pragma once

// Sending 100 invoices in one sesja to the stand-in of KSeF: the program's own time per
// invoice (encryption, the database, JSON) apart from the stand-in's.

#include <string>

// Prints the figures; false (with a line saying why) when the stand-in cannot run here.
bool benchKsefSending(const std::string& folder);
