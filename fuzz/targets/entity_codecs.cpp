// decodeHtmlEntities, decodeCommonEntities, jsonUnescape and the jsonEscape round trip.

#include "FuzzInput.h"
#include "support/Codecs.h"
#include "support/TextModel.h"

using namespace sq;
using sq::fuzz::check;

namespace {

// No backslash, every CR or LF part of a CR LF pair, and no multi-byte character (as the text model
// cuts them, broken ones included) that takes in a byte below 0x30 such as a CR or LF: jsonEscape then
// jsonUnescape is identity.
bool escapesBack(const std::string& t)
{
    if (t.find('\\') != std::string::npos)
        return false;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t len = charLengthAt(t, i);
        for (std::size_t k = 1; k < len; ++k)
            if (static_cast<unsigned char>(t[i + k]) < 0x30)
                return false;
        if (len == 1 && t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'))
            return false;
        if (len == 1 && t[i] == '\n' && (i == 0 || t[i - 1] != '\r'))
            return false;
        i += len;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    const std::string text(in.rest());

    const std::string entities = decodeHtmlEntities(text);
    if (text.find('&') == std::string::npos)
        check(entities == text, "a text without '&' has no entities");
    decodeCommonEntities(text, flags & 1);
    const std::string unescaped = jsonUnescape(text, flags & 2);
    if (text.find('\\') == std::string::npos)
        check(unescaped == text, "a text without '\\' has no escapes");
    if (escapesBack(text))
        check(jsonUnescape(jsonEscape(text)) == text, "jsonUnescape undoes jsonEscape");
    return 0;
}
