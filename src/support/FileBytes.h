#pragma once
// Reading a whole file into memory.

#include <string>
#include <string_view>

namespace sq {

// Reads the file at path (internal text, converted to a UTF-8 file-system path) into out. False
// (and out empty) when it cannot be opened or read; a folder opens but cannot be read.
bool readFileBytes(std::string_view path, std::string& out);

} // namespace sq
