#pragma once
// JSON output for other programs (the status command, the webhook): strings as JSON wants them.

#include <string>
#include <string_view>

namespace sq {

// utf8 as a quoted JSON string: " and \ escaped, control characters as \u00XX.
std::string jsonString(std::string_view utf8);

} // namespace sq
