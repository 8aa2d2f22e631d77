/*
 * Draws integers of a range without repetition: when the pool is empty, pick refills it with every
 * value of the range, then removes one uniformly chosen value, so a range of n values yields each
 * value once in n calls. Seeding waits for the first pick.
 */
#include "app/ShuffleBag.h"

#include <atomic>
#include <chrono>
#include <random>

namespace sq {

namespace {

std::uint64_t freshSeed()
{
    // The process seed, the clock and a per-call counter are combined, so bags seeded in the same
    // clock tick still get different states.
    static const std::uint64_t processSeed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    static std::atomic<std::uint64_t> counter{0};
    const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return processSeed ^ clock ^ (++counter * 0x9E3779B97F4A7C15ull);
}

} // namespace

ShuffleBag::Generator::result_type ShuffleBag::Generator::operator()()
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void ShuffleBag::reset()
{
    m_pool.clear();
}

int ShuffleBag::pick(int low, int high)
{
    if (m_pool.empty()) {
        if (high < low)
            return 0;
        // The count is computed in long long because INT_MIN..INT_MAX holds 2^32 values.
        m_pool.reserve(static_cast<std::size_t>(static_cast<long long>(high) - low + 1));
        for (long long v = low; v <= high; ++v)
            m_pool.push_back(static_cast<int>(v));
    }
    if (!m_seeded) {
        m_rng.state = freshSeed();
        m_seeded = true;
    }
    std::uniform_int_distribution<std::size_t> draw(0, m_pool.size() - 1);
    const std::size_t i = draw(m_rng);
    const int value = m_pool[i];
    // Order inside the pool does not matter: move the last element into the hole.
    m_pool[i] = m_pool.back();
    m_pool.pop_back();
    return value;
}

} // namespace sq
