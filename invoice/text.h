#pragma once

// Text helpers every output of an invoice shares: UTF-8 length and cutting in characters, and
// the one escaping of text for HTML and XML.

#include <cstddef>
#include <string>

// Length and cutting of UTF-8 text in characters (code points), never splitting one.
std::size_t utf8Length(const std::string& s);
std::string utf8Left(const std::string& s, std::size_t chars);

// &, <, > and " as entities; text in XML elements is written the same way.
std::string htmlEscape(const std::string& text);
