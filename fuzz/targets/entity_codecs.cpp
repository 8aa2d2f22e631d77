// decodeHtmlEntities, decodeCommonEntities, jsonUnescape and the jsonEscape round trip.

#include "FuzzInput.h"
#include "support/Codecs.h"

using namespace sq;
using sq::fuzz::check;

namespace {

// No backslash, every CR or LF part of a CR LF pair, and no lead byte followed by a control
// character (which the text model would take as one broken character): jsonEscape then
// jsonUnescape is identity.
bool escapesBack(const std::string& t)
{
    if (t.find('\\') != std::string::npos)
        return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (static_cast<unsigned char>(t[i]) >= 0x80 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) < 0x30)
            return false;
        if (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'))
            return false;
        if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r'))
            return false;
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
