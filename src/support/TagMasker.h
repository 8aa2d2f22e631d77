#pragma once
// Takes the HTML tags out of a text, replacing each by a placeholder, and puts them back later.
// Works on GB18030 byte strings (see TextModel.h).

#include <string>
#include <string_view>
#include <vector>

namespace sq {

class TagMasker {
public:
    // Used when mask is given an empty placeholder: ten bytes of value 0xFF.
    static std::string defaultPlaceholder();

    // Replaces every tag ("<" ... ">") of text by placeholder (the default one when empty) and
    // returns the result. Unless discard, the tags are kept for restore (replacing those of an
    // earlier mask). With discard and an empty placeholder the tags are simply removed.
    std::string mask(std::string_view text, std::string_view placeholder = {}, bool discard = false);

    // Puts the kept tags back, each in place of the placeholder at its position (the first
    // placeholder gets the first tag of the masked text). Placeholders beyond the kept tags stay.
    // Tags left over (the text lost placeholders) are appended in their order with
    // appendLeftovers, else dropped.
    std::string restore(std::string_view text, bool appendLeftovers = false) const;

    // The tags kept by the last mask, from the end of the text towards its beginning.
    const std::vector<std::string>& keptTags() const { return m_tags; }

private:
    std::string m_placeholder;
    std::vector<std::string> m_tags;
};

} // namespace sq
