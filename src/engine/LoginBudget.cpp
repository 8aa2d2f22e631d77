/*
 * Counts wrong-password answers and logins under way per server under one mutex. take hands out
 * login turns until the server's budget is used up, and done closes a turn and wakes waiting
 * threads.
 */
#include "engine/LoginBudget.h"

#include <chrono>

namespace sq {

void LoginBudget::clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_counts.clear();
}

LoginBudget::Turn LoginBudget::take(const std::string& server, const std::function<bool()>& stopping)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        // The first call for a server creates its zeroed count.
        Count& c = m_counts[server];
        if (c.wrong >= kWrongPasswords)
            return Turn::Exhausted;
        // Example with kWrongPasswords 3: wrong 1 and underWay 1 grants a turn (2 < 3). wrong 1
        // and underWay 2 waits, because two answers still pending could each be a refusal.
        if (c.wrong + c.underWay < kWrongPasswords) {
            c.underWay += 1;
            return Turn::Granted;
        }
        if (stopping && stopping())
            return Turn::Stopped;
        // A done wakes the wait at once; otherwise the stopping callback is checked again every
        // 100 ms.
        m_changed.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void LoginBudget::done(const std::string& server, bool wrongPassword, bool lockedOut)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        Count& c = m_counts[server];
        // Clamped so a done without a matching take cannot drive underWay below zero.
        c.underWay = c.underWay > 0 ? c.underWay - 1 : 0;
        if (lockedOut)
            c.wrong = kWrongPasswords;
        else if (wrongPassword)
            c.wrong += 1;
    }
    m_changed.notify_all();
}

int LoginBudget::wrongPasswords(const std::string& server) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto it = m_counts.find(server);
    return it == m_counts.end() ? 0 : it->second.wrong;
}

} // namespace sq
