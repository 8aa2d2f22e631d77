#pragma once
// Which sites a batch action walks: every row of the site list, the ticked rows, or only the
// selected row (whose profile the editor already shows).

#include <string>
#include <vector>

namespace sq {

enum class BatchScope : int { All = 0, Ticked = 1, Current = 2 };

// The rows in scope, in list order. ticks holds every row's check mark; currentRow is the selected
// row (-1 none).
std::vector<int> rowsInScope(BatchScope scope, const std::vector<bool>& ticks, int currentRow);

// "全部网站", "勾选网站" or "当前网站".
std::string scopeName(BatchScope scope);

} // namespace sq
