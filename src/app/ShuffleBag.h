#pragma once
// A non-repeating random picker: every value of a range comes once before any comes again.

#include <cstddef>
#include <random>
#include <vector>

namespace sq {

class ShuffleBag {
public:
    ShuffleBag(); // seeds its own generator
    // Empties the pool.
    void reset();
    // Refills the pool with low..high when it is empty, then draws one remaining value uniformly,
    // removes it and returns it. An empty range (high < low) with an empty pool gives 0.
    int pick(int low, int high);
    std::size_t remaining() const { return m_pool.size(); }

private:
    std::vector<int> m_pool;
    std::mt19937_64 m_rng;
};

} // namespace sq
