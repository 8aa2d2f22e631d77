// decodeText on arbitrary bytes with every encoding setting, plus the charset helpers it uses.

#include "FuzzInput.h"
#include "support/Decoder.h"

using namespace sq;
using sq::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const int setting = in.byte() % 5;
    const std::string bytes(in.rest());

    int code = -1;
    decodeText({}, setting, &code, bytes);
    check(code >= EncodingUndetermined && code <= EncodingBig5Hkscs, "a known encoding code");
    decodeBytes(bytes, 0, &code);
    metaCharset(bytes);
    isUtf8Text(bytes);
    return 0;
}
