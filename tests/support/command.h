#pragma once

// What a shell command writes to its standard output (pdftotext, zbarimg, openssl, …); "" when
// it cannot be started.

#include <string>

namespace kwitotest {

std::string run(const std::string& command);

} // namespace kwitotest
