/*
 * Turns a batch scope into the list rows it covers, in list order, and gives each scope its
 * display name.
 */
#include "batch/BatchScope.h"

namespace sq {

std::vector<int> rowsInScope(BatchScope scope, const std::vector<bool>& ticks, int currentRow)
{
    const int count = static_cast<int>(ticks.size());
    std::vector<int> rows;
    // Current gives at most one row: none when nothing is selected (-1) or when the selected row
    // lies past the end of ticks.
    if (scope == BatchScope::Current) {
        if (currentRow >= 0 && currentRow < count)
            rows.push_back(currentRow);
        return rows;
    }
    // All takes every row and Ticked only rows whose mark is set, so an empty ticks vector gives
    // no rows in either scope.
    for (int row = 0; row < count; ++row)
        if (scope == BatchScope::All || ticks[static_cast<std::size_t>(row)])
            rows.push_back(row);
    return rows;
}

std::string scopeName(BatchScope scope)
{
    switch (scope) {
    case BatchScope::All:
        return "全部网站";
    case BatchScope::Ticked:
        return "勾选网站";
    case BatchScope::Current:
        return "当前网站";
    }
    return {};
}

} // namespace sq
