/*
 * Joins the list's pairs in order into an "&"-separated form body, skipping unnamed pairs and,
 * unless asked, pairs with empty values.
 */
#include "cms/FormFields.h"

#include "cms/CmsSite.h"

namespace sq {

std::string FormFields::encode(int siteEncoding, bool includeEmpty) const
{
    std::string out;
    for (const auto& [name, value] : m_pairs) {
        if (name.empty() || (value.empty() && !includeEmpty))
            continue;
        if (!out.empty())
            out += '&';
        out += name + "=" + encodeFormValue(value, siteEncoding);
    }
    return out;
}

} // namespace sq
