#include "app/ShuffleBag.h"

#include <chrono>

namespace sq {

ShuffleBag::ShuffleBag()
{
    std::random_device device;
    const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), static_cast<unsigned>(clock), static_cast<unsigned>(clock >> 32),
                       static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this))};
    m_rng.seed(seed);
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
        m_pool.reserve(static_cast<std::size_t>(static_cast<long long>(high) - low + 1));
        for (long long v = low; v <= high; ++v)
            m_pool.push_back(static_cast<int>(v));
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
