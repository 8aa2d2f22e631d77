#pragma once
// The id range of a batch deletion: from start to end, both included, in either direction.

#include <cstdint>
#include <string_view>

namespace sq {

struct IdRange {
    int start = 0;
    int end = 0;

    // +1 when start < end, else -1.
    int step() const { return start < end ? 1 : -1; }
    // How many ids the range holds.
    std::int64_t size() const;
    // The id at position i (0-based) in the deletion order.
    int at(std::int64_t i) const { return static_cast<int>(start + step() * i); }
    int low() const { return start < end ? start : end; }
    int high() const { return start < end ? end : start; }
};

// The range typed into the two fields (each read as a decimal integer).
IdRange idRange(std::string_view startText, std::string_view endText);

} // namespace sq
