#pragma once

// The one alert for data the engine refused to store (a card, the company data, a setting):
// the user must know that what the window shows is not in the file.

#include <string>

// "Nie zapisano danych.\n" + why, in Polish, + the engine's own words when it gave any.
// rc is the engine's result code of the failed statement.
std::string notStoredText(int rc, const std::string& engineText);

// Shows that text in a warning alert titled "Kwitomat" with "OK".
void alertNotStored(int rc, const std::string& engineText);
