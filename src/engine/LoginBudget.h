#pragma once
// Wrong-password logins of a run, per server. The back end counts wrong passwords per client
// address and locks the address out after 8 of them for 15 minutes; on a shared server that shuts
// the program out of every site there. A run therefore stops logging in to a server's sites once
// it had kWrongPasswords refusals there (well below the back end's limit, so other tries of the
// same address and the count a previous run left still fit), or as soon as the back end says the
// address is locked out. Logins sent together cannot pass the budget either: at most as many are
// under way to one server as wrong passwords are left. Safe to use from the site threads.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace sq {

class LoginBudget {
public:
    static constexpr int kWrongPasswords = 3;
    // A login that failed for another reason is tried again after this pause, doubled each time.
    static constexpr long long kFirstPauseMs = 2000;

    enum class Turn { Granted, Exhausted, Stopped };

    // Forgets every count (a new run).
    void clear();
    // Waits for a turn to log in to a site of the server: Granted (then call done once the answer
    // is in), Exhausted when the server's budget is used up (nothing may be sent), Stopped when
    // stopping() turned true while waiting.
    Turn take(const std::string& server, const std::function<bool()>& stopping);
    // Ends a turn; wrongPassword: the back end refused the credentials; lockedOut: it said the
    // address is locked out (the budget is used up at once).
    void done(const std::string& server, bool wrongPassword, bool lockedOut);
    int wrongPasswords(const std::string& server) const;

private:
    struct Count {
        int wrong = 0;
        int underWay = 0;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Count> m_counts;
};

} // namespace sq
