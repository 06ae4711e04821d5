#pragma once

// The script that creates a new database file of format 1.6; the program's later additions are
// the schema steps (schemasteps.h), taken after it.

#include <string>

// The whole schema with its seed rows, for a user whose home folder (with a trailing "/") is
// given: the folder for saved files defaults to it, the HTML template to vatszablon.html in it.
std::string sql_schema(const std::string& homeFolder);

// The format marker the program requires in konfiguracja.wersja.
inline constexpr char kwitoDbVersion[] = "1.6";

// The indexes of the lookups and the kept gross totals with their triggers, each with IF NOT
// EXISTS: the first schema step.
const char* sql_indexes();
