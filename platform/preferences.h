#pragma once

// The program's own preferences: how the user left the windows (sizes, column widths). Keys and
// texts in one small file that the program names at start; nothing else of the toolkit's goes
// there or anywhere else. Without a file named, reading gives "" and writing does nothing.

#include <string>

namespace kw {

// The file (created with its folder missing only when something is written; mode 0600).
void set_preferences_file(const std::string& path);
std::string preferences_file();

// "" when the key is not set.
std::string preference(const std::string& key);
// Written to the file at once.
void set_preference(const std::string& key, const std::string& value);

} // namespace kw
