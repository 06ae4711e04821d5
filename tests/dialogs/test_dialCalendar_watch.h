#pragma once

// Watching a text control from the toolkit's side: the kit sends nothing when the program sets
// a text, so the test hooks the field itself.

#include <functional>
#include <string>

#include "platform/kit.h"

namespace kwitotest {

// Calls onChange with the new text every time the control's text changes, however it changes.
// False when the control's field cannot be found.
bool watchText(kw::TextControl* control, std::function<void(const std::string&)> onChange);

} // namespace kwitotest
