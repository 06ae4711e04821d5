#pragma once

// The one alert for data the engine refused to store (a card, the company data, a setting):
// the user must know that what the window shows is not in the file.

#include <functional>
#include <string>

// "Nie zapisano danych.\n" + why, in Polish, + the engine's own words when it gave any.
// rc is the engine's result code of the failed statement.
std::string notStoredText(int rc, const std::string& engineText);

// Shows that text in a warning alert titled "Kwitomat" with "OK".
void alertNotStored(int rc, const std::string& engineText);

// The alert for a write refused because the file was removed or replaced while the program
// ran (kFileReplaced) is the main window's: it names the file and offers a copy of what is
// open. Set while that window lives; without it the text above is shown.
void setFileReplacedAlert(std::function<void()> show);
