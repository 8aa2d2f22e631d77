#pragma once
// Clients of the outside text services: keyword extraction (Baidu lexical analysis, iFlytek keyword
// extraction, 5118 core words) and rewriting (5118 word replacement and full rewriting, Quenby).
//
// Every call is a POST through the threaded transport of HttpEngine. Failures never throw: a client
// returns the empty text and leaves the reason in rawAnswer, the text its failure line "无法调用…："
// ends with: the service's answer, or, when none came, why (no key, the transfer's failure note such
// as "请求失败（无法连接到站点）：<address>", a stop). The reason is never empty. Texts are internal text
// (GB18030). With call.siteIndex of 1 or more a call writes its progress, success and failure lines
// through call.log; window calls pass 0 and write none. Keys and tokens never reach a log line.
//
// Threads: one object serves the whole process; its calls may run on any thread at the same time.
// The Baidu access token is cached per object for the address and credentials that obtained it.

#include "article/TextServices.h"
#include "net/HttpEngine.h"
#include "services/TextServiceSettings.h"

#include <functional>
#include <mutex>
#include <string>

namespace sq {

// Shows the answer of the Quenby service to the user and returns when it was closed (or when the
// call is asked to stop). The desktop program shows it on its UI thread; the command line has none.
class AnswerViewer {
public:
    virtual ~AnswerViewer() = default;
    virtual void showAnswer(const std::string& text, const TextServiceCall& call) = 0;
};

class TextServiceClients;

// While it lives, the calls this thread makes on `clients` go to `hosts` instead of the clients' own
// addresses: the text-service window tries the addresses it shows, while a run on other threads
// keeps the loaded ones. Nested scopes restore the outer one.
class ScopedCallHosts {
public:
    ScopedCallHosts(const TextServiceClients& clients, const ServiceHosts& hosts);
    ~ScopedCallHosts();
    ScopedCallHosts(const ScopedCallHosts&) = delete;
    ScopedCallHosts& operator=(const ScopedCallHosts&) = delete;

private:
    ServiceHosts m_hosts;
    const TextServiceClients* m_outerClients;
    const ServiceHosts* m_outerHosts;
};

class TextServiceClients {
public:
    explicit TextServiceClients(ServiceHosts hosts = defaultServiceHosts());

    void setHosts(const ServiceHosts& hosts);
    // The addresses this thread's calls use: those of a ScopedCallHosts on this thread, else the set ones.
    ServiceHosts hosts() const;
    // nullptr: the Quenby answer is not shown.
    void setAnswerViewer(AnswerViewer* viewer);
    // The X-CurTime value of the iFlytek requests (tests fix it); default: the Unix time in seconds.
    void setClock(std::function<std::string()> epochSeconds);

    // Keyword clients. target: 0 title, 1 body, 2 both. maxWords 0 or less: no limit. writeBack puts
    // the words (or, for iFlytek and 5118, a failed call's answer) into title and body.
    std::string baiduKeywords(const std::string& appId, const std::string& apiKey, const std::string& secretKey,
                              std::string& title, std::string& body, int maxWords, std::string& rawAnswer,
                              const TextServiceCall& call, int target = 0, bool writeBack = false);
    std::string iflytekKeywords(const std::string& appId, const std::string& apiKey, std::string& title,
                                std::string& body, int maxWords, std::string& rawAnswer, const TextServiceCall& call,
                                int target = 2, bool writeBack = false);
    std::string keywords5118(const std::string& apiKey, std::string& title, std::string& body, int maxWords,
                             std::string& rawAnswer, const TextServiceCall& call, int target = 2,
                             bool writeBack = false);

    // Rewriting clients: title + CR LF + body on success, with title (when withTitle) and body
    // rewritten; the empty text on failure, with the body back as it came and the title unchanged.
    // rewriteMode 0 is word replacement, 1 full rewriting. overLimitMode 0 sends everything, 1 cuts
    // at the limit, 2 sends up to the limit and keeps the rest unchanged.
    std::string rewrite5118(const std::string& apiKey, std::string& title, std::string& body, std::string& rawAnswer,
                            const TextServiceCall& call, bool withTitle, int overLimitMode, int rewriteMode);
    std::string rewriteQuenby(const std::string& key, int version, std::string& title, std::string& body,
                              std::string& rawAnswer, const TextServiceCall& call, bool withTitle, int overLimitMode);

    // Character limits of the rewriting services and the byte limits of the keyword requests.
    static constexpr long rewrite5118Limit = 5000;
    static constexpr long quenbyLimit = 6000;
    static constexpr std::size_t baiduPieceBytes = 20000;
    static constexpr std::size_t iflytekBytes = 15000;
    static constexpr std::size_t coreword5118Bytes = 10000;

private:
    // transferNote receives why the transfer failed (empty when an answer came or on a stop).
    std::string post(const TextServiceCall& call, const std::string& url, const std::string& body,
                     std::string& transferNote, const std::string& headers = {}, double timeoutSeconds = 0);
    std::string baiduToken(const std::string& appId, const std::string& apiKey, const std::string& secretKey,
                           const TextServiceCall& call);

    HttpEngine m_http;
    mutable std::mutex m_mutex; // guards everything below
    ServiceHosts m_hosts;
    AnswerViewer* m_viewer = nullptr;
    std::function<std::string()> m_clock;
    std::string m_baiduTokenOwner;
    std::string m_baiduToken;
};

} // namespace sq
