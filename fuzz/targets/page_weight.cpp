// The failure viewer's choice between the rendered page and its text alone: the page bytes decoded
// as the viewer decodes its file, weighed with the HTML scanner, and the line given when it is not
// rendered. The first byte picks the encoding setting.

#include "FuzzInput.h"
#include "support/Decoder.h"
#include "support/PageWeight.h"

#include <algorithm>

using namespace sq;
using sq::fuzz::check;

namespace {

long tagOpenings(std::string_view page)
{
    long n = 0;
    for (std::size_t i = 0; i + 1 < page.size(); ++i)
        if (page[i] == '<' && ((page[i + 1] >= 'a' && page[i + 1] <= 'z') || (page[i + 1] >= 'A' && page[i + 1] <= 'Z')))
            ++n;
    return n;
}

void weigh(std::string_view page)
{
    const PageWeight w = weighPage(page);
    check(w.bytes == page.size(), "the size is the page's");
    check(w.elements >= 0 && w.elements <= tagOpenings(page), "no more elements than tag openings");
    check(w.depth >= 0 && w.depth <= w.elements, "no deeper than the number of elements");
    check(w.names >= 0 && w.names <= kMaxScannedNames + 1, "distinct names stop counting past their bound");
    check(w.tableDepth >= 0 && w.tableDepth <= w.depth, "table nesting is part of the nesting");
    check(w.longestWord <= w.bytes, "no word longer than the page");
    const std::string reason = textOnlyReason(w);
    const bool withinBounds = w.bytes <= kMaxRenderedBytes && w.elements <= kMaxRenderedElements &&
                              w.names <= kMaxScannedNames && w.depth <= kMaxRenderedDepth &&
                              w.tableDepth < 40 &&
                              (std::max<std::size_t>(w.bytes, 1) << w.tableDepth) <= kMaxRenderedBytes && w.longestWord <= kMaxRenderedWord;
    check(reason.empty() == withinBounds, "text only exactly when a bound is passed");
    if (w.bytes > kMaxRenderedBytes)
        check(w.depth == 0 && w.longestWord == 0, "a page past the size bound is not scanned");

    // The text half's part: a prefix within the bound, all of a page within it.
    const std::string_view shown = shownText(page);
    check(shown.size() <= kMaxShownTextBytes && page.substr(0, shown.size()) == shown, "shown text is a bounded prefix");
    check(page.size() > kMaxShownTextBytes || shown.size() == page.size(), "a short page is shown whole");
    check(page.size() <= kMaxShownTextBytes || shown.size() + 4 > kMaxShownTextBytes, "a long page fills the bound");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const int setting = in.byte() % 5;
    const std::string_view raw = in.rest();
    weigh(raw);
    weigh(decodeBytes(raw, setting));
    return 0;
}
