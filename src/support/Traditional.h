#pragma once
// Simplified-to-traditional Chinese mapping, character for character, with the same byte length:
// a character is mapped only when its traditional form is again a double-byte GBK character.

#include <string>
#include <string_view>

namespace sq {

std::string toTraditional(std::string_view text);

} // namespace sq
