/*
 * Turns a UTF-8 value into internal GB18030 text through the string_view overload.
 */
#include "support/Utf8Text.h"

#include "support/TextModel.h"

namespace sq {

std::string fromUtf8(const Utf8Text& text)
{
    return fromUtf8(std::string_view(text.bytes()));
}

} // namespace sq
