// TagMasker mask and restore: a text without the placeholder's bytes comes back unchanged.

#include "FuzzInput.h"
#include "support/TagMasker.h"

using namespace sq;
using sq::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    const std::string placeholder(in.field());
    const std::string text(in.rest());

    TagMasker masker;
    const bool ownPlaceholder = flags & 1;
    // With flag bit 0 clear an empty placeholder is passed, and the checks below then count the
    // masker's default placeholder.
    const std::string masked = masker.mask(text, ownPlaceholder ? placeholder : std::string());
    const std::string restored = masker.restore(masked, flags & 2);
    // The round trip is only required for the default placeholder on a text without a 0xFF byte.
    if (!ownPlaceholder && text.find('\xFF') == std::string::npos) {
        check(restored == text, "restore gives back the masked text");
        std::size_t marks = 0;
        // Each match of the default placeholder in the masked text is counted; the count must
        // equal the number of kept tags.
        for (std::size_t p = masked.find(TagMasker::defaultPlaceholder()); p != std::string::npos;
             p = masked.find(TagMasker::defaultPlaceholder(), p + 10))
            ++marks;
        check(marks == masker.keptTags().size(), "one placeholder per kept tag");
    }
    // Restoring a text that lost some placeholders, and masking with discard.
    masker.restore(masked.substr(0, masked.size() / 2), true);
    // A fresh masker runs the discard form, so tags kept by the first masker do not mix with these
    // calls.
    TagMasker other;
    other.mask(text, placeholder, true);
    other.mask(text, {}, true);
    return 0;
}
