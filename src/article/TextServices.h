#pragma once
// The outside text services the article steps may call: keyword extraction (three providers) and
// rewriting (two providers). The clients live in the services layer and implement this interface; the
// article steps receive a pointer, and a null pointer means that no service is available.
//
// Texts are internal text (GB18030). Each call writes its own progress, success and failure lines to
// the run log through the call's log function.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace sq {

// How one call of a service reports and waits: the site it works for, the site's run-log writer,
// the run's shared lock (independent mode only) and the site's stop state.
struct TextServiceCall {
    int siteIndex = 0;                         // 0 or less: no log lines and no locking (window calls)
    std::function<void(std::string)> log;      // writes one run-log line for the site
    std::mutex* sharedLock = nullptr;          // the run's shared lock; nullptr outside independent mode
    std::function<bool()> stopping;            // true once the run or the site is asked to stop
    const std::atomic<bool>* cancel = nullptr; // when it turns true, a request under way ends at once

    void write(std::string message) const
    {
        if (siteIndex >= 1 && log)
            log(std::move(message));
    }
    bool stopRequested() const { return stopping && stopping(); }
};

class TextServices {
public:
    virtual ~TextServices() = default;

    // Keywords of an article ("," separated, at most n words), or the empty text on failure.
    virtual std::string baiduKeywords(const std::string& title, const std::string& body, int n,
                                      const TextServiceCall& call) = 0;
    virtual std::string iflytekKeywords(const std::string& title, const std::string& body, int n,
                                        const TextServiceCall& call) = 0;
    virtual std::string keywords5118(const std::string& title, const std::string& body, int n,
                                     const TextServiceCall& call) = 0;

    // Rewrites body (and the title when the services' settings ask for it) in place. rewriteMode 0 is
    // word replacement, 1 full rewriting. Returns a non-empty text on success, the empty text on failure
    // (then title and body are as the client left them).
    virtual std::string rewrite5118(std::string& title, std::string& body, int rewriteMode,
                                    const TextServiceCall& call) = 0;
    virtual std::string rewriteQuenby(std::string& title, std::string& body, const TextServiceCall& call) = 0;

    // The setting that makes the pipeline skip an article whose rewriting failed.
    virtual bool skipOnRewriteFailure() const = 0;
};

} // namespace sq
