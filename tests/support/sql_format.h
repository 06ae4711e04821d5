#pragma once

// Fixture statements built with the engine's printf ("%Q" quotes text, "%i" writes an int).
// For tests only: the program binds its values instead.

#include <sqlite3.h>
#include <string>
#include <type_traits>

namespace kwitotest::detail {
inline const char* arg(const std::string& s) {
    return s.c_str();
}
inline const char* arg(const char* s) {
    return s;
}
inline const char* arg(std::nullptr_t) {
    return nullptr;
}
template <typename T>
requires std::is_arithmetic_v<T> T arg(T v) {
    return v;
}
template <typename... A> std::string format(const char* fmt, A... args) {
    char* text = sqlite3_mprintf(fmt, args...);
    std::string out = text != nullptr ? text : "";
    sqlite3_free(text);
    return out;
}
} // namespace kwitotest::detail

template <typename... Args> std::string sqlFormat(const char* fmt, const Args&... args) {
    return kwitotest::detail::format(fmt, kwitotest::detail::arg(args)...);
}
