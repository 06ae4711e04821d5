#pragma once

// The script that creates a new database file.

#include <string>

// The whole schema with its seed rows, for a user whose home folder (with a trailing "/") is
// given: the folder for saved files defaults to it, the HTML template to vatszablon.html in it.
std::string sql_schema(const std::string& homeFolder);

// The format marker the program requires in konfiguracja.wersja.
inline constexpr char kwitoDbVersion[] = "1.6";

// The indexes of the lookups, each with IF NOT EXISTS: part of sql_schema, and run on every
// file of the current format when it is opened.
const char* sql_indexes();
