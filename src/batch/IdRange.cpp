/*
 * Counts the ids of a range and reads a range from the two typed fields.
 */
#include "batch/IdRange.h"

#include "batch/SiteImport.h"

namespace sq {

std::int64_t IdRange::size() const
{
    // Computed in 64 bits so high - low + 1 cannot overflow an int; 5 to 3 gives 3.
    return static_cast<std::int64_t>(high()) - low() + 1;
}

IdRange idRange(std::string_view startText, std::string_view endText)
{
    return {decimalInt(startText), decimalInt(endText)};
}

} // namespace sq
