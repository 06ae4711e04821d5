# Writes the bytes of the PNG file PNG as a C++ array into the source file OUT.
file(READ ${PNG} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
  bytes "${bytes}")
file(WRITE ${OUT} "// Generated from the program's icon at build time.\n"
  "#include <cstddef>\n\n"
  "extern const unsigned char kwitomatIconPng[] = {\n    ${bytes}\n};\n"
  "extern const std::size_t kwitomatIconPngSize = ${size};\n")
