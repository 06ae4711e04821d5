#pragma once

// Counts the disk syncs the engine asks for: a file system layer over the default one,
// installed as the new default.

namespace syncount {

// Installs the layer once; connections opened afterwards go through it.
void install();
long syncs();

} // namespace syncount
