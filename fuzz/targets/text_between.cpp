// textBetween in a loop over every occurrence, forward and reverse: it always ends, positions move
// forward, and a forward result is part of the text.

#include "FuzzInput.h"
#include "support/TextHelpers.h"

using namespace sq;
using sq::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    // The three offsets are read as signed bytes, giving -128 to 127, so negative skips, trims and
    // starts are exercised.
    const long skipStart = static_cast<std::int8_t>(in.byte());
    const long trimEnd = static_cast<std::int8_t>(in.byte());
    const long startAt = static_cast<std::int8_t>(in.byte());
    const std::string startMarker(in.field());
    const std::string endMarker(in.field());
    const std::string text(in.rest());

    const bool reverse = flags & 1;
    const bool keepQuotes = flags & 2;
    // position is updated by each call and reaches -2 when no further occurrence is found, which
    // ends the loop.
    long position = startAt;
    long bound = 0;
    // Each round must move position forward, so more rounds than the text size plus four can only
    // mean a loop that never ends.
    const long limit = static_cast<long>(text.size()) + 4;
    for (long round = 0; position != -2; ++round) {
        check(round <= limit, "a loop over the occurrences ends");
        const long before = position;
        const std::string piece =
            textBetween(text, startMarker, endMarker, position, reverse, skipStart, trimEnd, keepQuotes, &bound);
        check(position == -2 || position > before, "the position moves forward");
        check(piece.size() <= text.size(), "a result is no longer than the text");
        // Only forward results must be substrings of the text; reverse results are not held to
        // this.
        if (!reverse)
            check(text.find(piece) != std::string::npos, "a result is part of the text");
    }
    // The call with default arguments is exercised once on the same text and markers.
    textBetween(text, startMarker, endMarker);
    return 0;
}
