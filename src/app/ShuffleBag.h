#pragma once
// A non-repeating random picker: every value of a range comes once before any comes again.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sq {

class ShuffleBag {
public:
    ShuffleBag() = default; // seeded at its first pick, so creating and copying profiles stays cheap
    // Empties the pool.
    void reset();
    // Refills the pool with low..high when it is empty, then draws one remaining value uniformly,
    // removes it and returns it. An empty range (high < low) with an empty pool gives 0.
    int pick(int low, int high);
    std::size_t remaining() const { return m_pool.size(); }

private:
    // splitmix64: a small, fast generator; every bag gets its own seed.
    struct Generator {
        using result_type = std::uint64_t;
        std::uint64_t state = 0;
        static constexpr result_type min() { return 0; }
        static constexpr result_type max() { return ~result_type(0); }
        result_type operator()();
    };
    std::vector<int> m_pool;
    Generator m_rng;
    bool m_seeded = false;
};

} // namespace sq
