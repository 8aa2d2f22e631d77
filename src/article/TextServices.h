#pragma once
// The outside text services the article steps may call: keyword extraction (three providers) and
// rewriting (two providers). The clients live in the services layer and implement this interface; the
// article steps receive a pointer, and a null pointer means that no service is available.
//
// Texts are internal text (GB18030). Each call writes its own progress, success and failure lines to
// the run log with the given site index.

#include <string>

namespace sq {

class TextServices {
public:
    virtual ~TextServices() = default;

    // Keywords of an article ("," separated, at most n words), or the empty text on failure.
    virtual std::string baiduKeywords(const std::string& title, const std::string& body, int n, int siteIndex) = 0;
    virtual std::string iflytekKeywords(const std::string& title, const std::string& body, int n, int siteIndex) = 0;
    virtual std::string keywords5118(const std::string& title, const std::string& body, int n, int siteIndex) = 0;

    // Rewrites body (and the title when the services' settings ask for it) in place. rewriteMode 0 is
    // word replacement, 1 full rewriting. Returns a non-empty text on success, the empty text on failure
    // (then title and body are as the client left them).
    virtual std::string rewrite5118(std::string& title, std::string& body, int rewriteMode, int siteIndex) = 0;
    virtual std::string rewriteQuenby(std::string& title, std::string& body, int siteIndex) = 0;

    // The setting that makes the pipeline skip an article whose rewriting failed.
    virtual bool skipOnRewriteFailure() const = 0;
};

} // namespace sq
