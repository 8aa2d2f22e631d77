#include "net/HttpEngine.h"

#include "net/ServerGate.h"

#include "support/Decoder.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace sq {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.101 Safari/537.36";
constexpr const char* kDefaultAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr const char* kAcceptLanguageLine = "Accept-Language: zh-cn\r\n";
constexpr const char* kFormType = "application/x-www-form-urlencoded";
// The threaded transport hands back no header text of this length or more (its fixed buffer).
constexpr std::size_t kThreadedHeaderLimit = 2048;

// ---- small text helpers (ASCII only: URLs and header lines) ----

bool containsNoCase(std::string_view hay, std::string_view needle)
{
    return findText(hay, needle, 1, true) > 0;
}

bool startsWithNoCase(std::string_view s, std::string_view lowerPrefix)
{
    return s.size() >= lowerPrefix.size() && toLowerAscii(s.substr(0, lowerPrefix.size())) == lowerPrefix;
}

std::string trimSpaces(std::string_view s)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string cutFragment(std::string_view url)
{
    return std::string(url.substr(0, url.find('#')));
}

// Trimmed, and fetched over http when it names neither http nor https.
std::string withScheme(std::string_view url)
{
    std::string u = trimSpaces(url);
    if (!startsWithNoCase(u, "http://") && !startsWithNoCase(u, "https://"))
        u.insert(0, "http://");
    return u;
}

// Splits header text into its non-blank lines (CR LF or LF separated).
std::vector<std::string> headerLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(pos, end - pos));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!trimSpaces(line).empty())
            lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

bool lineNamed(std::string_view line, std::string_view name)
{
    const std::size_t colon = line.find(':');
    return colon != std::string_view::npos && toLowerAscii(trimSpaces(line.substr(0, colon))) == toLowerAscii(name);
}

// Charset code for the decoder: an automatic request becomes UTF-8 when the answer's headers say so
// and the body can be UTF-8. A body that is not (a GBK page under a server-wide "charset=UTF-8")
// is left to the decoder's own detection instead of being turned into question marks.
int chooseCharset(int requested, std::string_view headers, std::string_view content)
{
    if (requested == 0) {
        for (const char* marker : {"charset=utf-8", "charset=\"utf-8\"", "charset='utf-8'"}) {
            if (containsNoCase(headers, marker))
                return isUtf8Text(content) || isAsciiOnly(content) ? 2 : 0;
        }
    }
    return requested;
}

bool isGzip(std::string_view bytes)
{
    return bytes.size() >= 2 && bytes[0] == '\x1F' && bytes[1] == '\x8B';
}

// The body as internal text. A gzip body is inflated here, layer by layer, within the answer
// limit, so the decoder never inflates an unbounded one; false when it inflates past the limit.
bool decodeBody(const std::string& body, int requestedCharset, std::string_view headers, std::string& text)
{
    text.clear();
    std::string inflated;
    const std::string* content = &body;
    while (isGzip(*content)) {
        std::string out;
        bool overLimit = false;
        if (!gunzip(*content, out, kMaxAnswerBytes, &overLimit)) {
            if (overLimit)
                return false;
            break; // not really gzip: the decoder takes the bytes as they are
        }
        inflated = std::move(out);
        content = &inflated;
    }
    if (!content->empty())
        text = decodeBytes(*content, chooseCharset(requestedCharset, headers, *content));
    return true;
}

// The line that tells why a request failed: an answer past the limit, or why the transfer failed
// (empty for a stop).
std::string failureNoteOf(bool tooLarge, const std::string& url, const std::string& reason)
{
    if (tooLarge)
        return answerTooLargeNote(url);
    if (!reason.empty())
        return transferFailedNote(reason, url);
    return {};
}


// ---- cookie stores ----

// A libcurl share object holding one cookie store, with real locks so any number of handles on any
// number of threads may use it at once.
class CookieShare {
public:
    CookieShare() : m_share(curl_share_init())
    {
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CookieShare::lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CookieShare::unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    ~CookieShare() { curl_share_cleanup(m_share); }
    CookieShare(const CookieShare&) = delete;
    CookieShare& operator=(const CookieShare&) = delete;

    CURLSH* handle() const { return m_share; }

private:
    static std::size_t slot(curl_lock_data data)
    {
        const auto i = static_cast<std::size_t>(data);
        return i < kLocks ? i : 0;
    }
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<CookieShare*>(self)->m_locks[slot(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self)
    {
        static_cast<CookieShare*>(self)->m_locks[slot(data)].unlock();
    }

    static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* m_share;
    std::array<std::mutex, kLocks> m_locks;
};

// Process-wide state: libcurl's global set-up, the cookie stores of the site sessions, the CA file
// and the proxy. Never destroyed, so worker threads may outlive static destruction safely.
struct Global {
    Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    std::mutex mutex; // guards the fields below (never held during a transfer)
    std::map<std::string, std::shared_ptr<CookieShare>> sessions;
    std::string caFile;
    std::string proxy;

    std::string currentCaFile()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return caFile;
    }
    std::string currentProxy()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return proxy;
    }
    // The store of a session key, created on first use; a fresh one (registered under the key) when
    // renew is set. An empty key gets a store nobody else sees.
    std::shared_ptr<CookieShare> sessionStore(const std::string& key, bool renew)
    {
        if (key.empty())
            return std::make_shared<CookieShare>();
        std::lock_guard<std::mutex> guard(mutex);
        std::shared_ptr<CookieShare>& store = sessions[key];
        if (!store || renew)
            store = std::make_shared<CookieShare>();
        return store;
    }
};

Global& global()
{
    static Global* g = new Global;
    return *g;
}

// ---- one transfer ----

constexpr long kMaxRedirects = 20;

struct TransferSpec {
    std::string url;
    bool post = false;
    const std::string* body = nullptr;
    std::vector<std::string> headers; // custom header lines as libcurl takes them
    std::string userAgent;            // empty: a User-Agent line is among the headers
    TimeoutProfile timeouts;
    bool followRedirects = true;
    std::shared_ptr<CookieShare> cookies;
    const std::atomic<bool>* stop = nullptr;
};

struct TransferState {
    const std::atomic<bool>* stop = nullptr;
    std::string body;
    std::string headers;
    std::size_t headerBytes = 0; // of every answer of the exchange, redirects included
    bool tooLarge = false;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t down = 0;
    curl_off_t up = 0;
};

// Past 1 MiB a body gets room for the whole limit at once: the block is mapped, not copied again at
// every doubling, and its pages take memory only as they are written.
void growFor(std::string& body, std::size_t more)
{
    constexpr std::size_t kSmall = std::size_t{1} << 20;
    if (body.size() + more > body.capacity() && body.size() + more > kSmall && body.capacity() < kMaxAnswerBytes)
        body.reserve(kMaxAnswerBytes);
}

// Bodies may come without a length, so every byte is counted against the limit as it arrives.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* st = static_cast<TransferState*>(user);
    const std::size_t n = size * count;
    if (n > kMaxAnswerBytes - st->body.size()) {
        st->tooLarge = true;
        return 0; // ends the transfer with an error
    }
    growFor(st->body, n);
    st->body.append(data, n);
    st->lastActivity = Clock::now();
    return n;
}

// Keeps the header lines of the latest answer only (a redirect or an interim 100 starts anew).
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* st = static_cast<TransferState*>(user);
    const std::size_t n = size * count;
    st->headerBytes += n;
    if (st->headerBytes > kMaxAnswerBytes) {
        st->tooLarge = true;
        return 0;
    }
    const std::string_view line(data, n);
    if (startsWithNoCase(line, "http/"))
        st->headers.clear();
    st->headers.append(line);
    st->lastActivity = Clock::now();
    return n;
}

// Also where a stop reaches a transfer that libcurl is busy with.
int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    auto* st = static_cast<TransferState*>(user);
    if (down != st->down || up != st->up) {
        st->down = down;
        st->up = up;
        st->lastActivity = Clock::now();
    }
    return st->stop && st->stop->load() ? 1 : 0;
}

struct Slot {
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init(); // owns the connection cache, so keep-alive spans requests
    ~Slot()
    {
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
    }
};

struct Outcome {
    bool ok = false;
    long status = 0;       // of the final answer
    bool tooLarge = false; // failed because the answer passed kMaxAnswerBytes
    std::string reason;    // why another failure happened (transferFailureReason), empty for a stop
    std::string body;
    std::string headers;
    ServerSignal signal = ServerSignal::Nothing; // what the exchange tells of the server's load
    std::int64_t retryAfterMs = 0;               // the answer's Retry-After
    std::string serverNote;                      // the gate's line when the server was slowed down
    bool notSent = false;                        // nothing of the request reached the server
};

// libcurl refuses a URL with a space in it; the space goes out escaped as a browser sends it.
std::string escapeSpaces(std::string_view url)
{
    std::string out;
    for (char c : url)
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

// One request and its answer, no redirect followed. `done` tells whether libcurl finished it.
struct Hop {
    bool done = false;
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string location; // where a redirect points (absolute), empty when it does not
    bool viaProxy = false;
    curl_off_t retryAfterSeconds = 0;
};

// Failures that tell the server (or the way to it) is overloaded: refused, reset, timed out.
bool busyFailure(const Hop& hop, bool stopped)
{
    if (stopped || hop.result == CURLE_ABORTED_BY_CALLBACK)
        return false;
    if (!hop.done)
        return true;
    switch (hop.result) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return true;
    default: return false;
    }
}

// Why a transfer failed, in the words of the run log; empty for a stop, which is no failure.
std::string transferFailureReason(const Hop& hop, bool stopped)
{
    if (stopped || hop.result == CURLE_ABORTED_BY_CALLBACK)
        return {};
    if (!hop.done)
        return "超时";
    switch (hop.result) {
    case CURLE_OK: return {};
    case CURLE_COULDNT_RESOLVE_PROXY: return "无法解析代理服务器的地址";
    case CURLE_COULDNT_RESOLVE_HOST: return "无法解析域名";
    case CURLE_COULDNT_CONNECT: return hop.viaProxy ? "无法连接到代理服务器或站点" : "无法连接到站点";
    case CURLE_OPERATION_TIMEDOUT: return "超时";
    case CURLE_PEER_FAILED_VERIFICATION: return "站点证书验证失败";
    case CURLE_SSL_CONNECT_ERROR: return "SSL 连接失败";
    case CURLE_GOT_NOTHING: return "站点没有应答就断开了连接";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return "连接中断";
    case CURLE_UNSUPPORTED_PROTOCOL: return "不支持的地址";
    case CURLE_URL_MALFORMAT: return "地址格式不对";
    default: return curl_easy_strerror(hop.result);
    }
}

Hop performHop(Slot& slot, const TransferSpec& spec, const std::string& url, bool post,
               const std::vector<std::string>& headers, long totalMs, TransferState& st)
{
    Hop hop;
    CURL* h = slot.easy;
    curl_easy_reset(h); // keeps the connections, so keep-alive spans requests
    curl_slist* list = nullptr;
    for (const std::string& line : headers)
        list = curl_slist_append(list, line.c_str());

    const std::string caFile = global().currentCaFile();
    const std::string proxy = global().currentProxy();
    hop.viaProxy = !proxy.empty();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L); // followed by runTransfer
    // The proxy is the program's setting alone: "" means direct, and no environment variable
    // (http_proxy, https_proxy, all_proxy, no_proxy) is ever consulted.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    if (!spec.userAgent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, spec.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    if (post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, spec.body->data());
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    // libcurl sends a request again by itself when a reused connection closes before any answer
    // byte; the back end may have acted on the first one (a publication stored twice). A POST
    // therefore goes out on a connection of its own and at most once.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, spec.post ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, spec.timeouts.connectMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, totalMs);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &st);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &st);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &st);
    curl_easy_setopt(h, CURLOPT_SHARE, spec.cookies->handle());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk

    constexpr int kPollMs = 50; // how soon a stop reaches a transfer that waits for the server
    if (curl_multi_add_handle(slot.multi, h) == CURLM_OK) {
        while (true) {
            int running = 0;
            if (curl_multi_perform(slot.multi, &running) != CURLM_OK)
                break;
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(slot.multi, &queued)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                    hop.done = true;
                    hop.result = msg->data.result;
                }
            }
            if (hop.done || running == 0)
                break;
            if (spec.stop && spec.stop->load())
                break;
            if (spec.timeouts.idleMs > 0 &&
                Clock::now() - st.lastActivity > std::chrono::milliseconds(spec.timeouts.idleMs))
                break;
            curl_multi_poll(slot.multi, nullptr, 0, kPollMs, nullptr);
        }
        curl_multi_remove_handle(slot.multi, h);
    }
    if (hop.done && hop.result == CURLE_OK) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &hop.status);
        char* location = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            hop.location = location;
        // libcurl reads Retry-After in both of its forms (seconds or a date).
        curl_easy_getinfo(h, CURLINFO_RETRY_AFTER, &hop.retryAfterSeconds);
    }
    curl_easy_setopt(h, CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_slist_free_all(list);
    return hop;
}

// The whole exchange: the request and the redirects it is sent on to. A POST answered by 301, 302
// or 303 goes on as a GET without its body and without its Content-Type line; 307 and 308 keep the
// POST. Redirects lead only to http or https.
Outcome runTransfer(Slot& slot, const TransferSpec& spec)
{
    Outcome out;
    if (!slot.easy || !slot.multi || (spec.stop && spec.stop->load()))
        return out;
    TransferState st;
    st.stop = spec.stop;
    std::string url = escapeSpaces(spec.url);
    bool post = spec.post;
    std::vector<std::string> headers = spec.headers;
    const auto deadline = Clock::now() + std::chrono::milliseconds(spec.timeouts.totalMs);

    long status = 0;
    for (long redirects = 0;; ++redirects) {
        long totalMs = 0;
        if (spec.timeouts.totalMs > 0) {
            totalMs = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (totalMs <= 0) {
                out.reason = "超时";
                out.signal = ServerSignal::Busy;
                return out;
            }
        }
        st.body.clear();
        const Hop hop = performHop(slot, spec, url, post, headers, totalMs, st);
        // A cut-short, timed-out or stopped transfer is a failure, not a shorter answer.
        if (!hop.done || hop.result != CURLE_OK) {
            out.tooLarge = st.tooLarge || (hop.done && hop.result == CURLE_FILESIZE_EXCEEDED);
            const bool stopped = spec.stop && spec.stop->load();
            if (!out.tooLarge)
                out.reason = transferFailureReason(hop, stopped);
            out.signal = !out.tooLarge && busyFailure(hop, stopped) ? ServerSignal::Busy : ServerSignal::Nothing;
            // A refused connection carried nothing; after a redirect, the first hop did.
            out.notSent = redirects == 0 && hop.done && hop.result == CURLE_COULDNT_CONNECT;
            return out;
        }
        status = hop.status;
        out.retryAfterMs = static_cast<std::int64_t>(hop.retryAfterSeconds) * 1000;
        const bool redirect = hop.status >= 300 && hop.status < 400 && !hop.location.empty();
        if (!redirect || !spec.followRedirects)
            break;
        if (redirects >= kMaxRedirects ||
            (!startsWithNoCase(hop.location, "http://") && !startsWithNoCase(hop.location, "https://"))) {
            out.reason = redirects >= kMaxRedirects ? "重定向次数过多" : "重定向到不支持的地址";
            return out;
        }
        if (post && (hop.status == 301 || hop.status == 302 || hop.status == 303)) {
            post = false;
            std::erase_if(headers, [](const std::string& line) { return lineNamed(line, "Content-Type"); });
        }
        url = escapeSpaces(hop.location);
    }
    out.ok = true;
    out.status = status;
    out.signal = signalOfStatus(static_cast<int>(status));
    out.body = std::move(st.body);
    out.headers = std::move(st.headers);
    return out;
}

// The answer of an exchange whose body is kept as it came.
HttpAnswer rawAnswer(Outcome&& out, const std::string& url)
{
    HttpAnswer a;
    a.received = out.ok;
    a.status = static_cast<int>(out.status);
    a.body = std::move(out.body);
    a.headers = std::move(out.headers);
    a.serverNote = std::move(out.serverNote);
    a.notSent = out.notSent;
    if (!out.ok)
        a.failureNote = failureNoteOf(out.tooLarge, url, out.reason);
    return a;
}

// The same answer with its body decoded to internal text; a gzip body that inflates past the limit
// makes it a failed answer.
HttpAnswer textAnswer(HttpAnswer raw, int requestedCharset, const std::string& url)
{
    std::string text;
    if (!decodeBody(raw.body, requestedCharset, raw.headers, text)) {
        HttpAnswer failed;
        failed.failureNote = answerTooLargeNote(url);
        return failed;
    }
    raw.body = std::move(text);
    return raw;
}

} // namespace

// ---- the engine ----

double threadedRequestSeconds(double timeoutSeconds)
{
    return std::fabs(timeoutSeconds) <= 1e-7 ? 120.0 : std::round(timeoutSeconds);
}

TimeoutProfile threadedTimeouts(double exchangeSeconds)
{
    const long ms = exchangeSeconds < 1 ? 60000 : std::lround(exchangeSeconds * 1000);
    return {ms, ms, 0};
}

TimeoutProfile componentTimeouts(double t)
{
    if (t >= 1)
        return {std::lround(t * 500) + std::lround(t * 500), 0, std::lround(t * 1000)};
    return {10000 + 10000, 0, 120000};
}

struct HttpEngine::Impl {
    explicit Impl(std::string key) : sessionKey(std::move(key)), cookies(global().sessionStore(sessionKey, false)) {}

    const std::string sessionKey;
    std::atomic<std::atomic<bool>*> serverWaitFlag{nullptr};
    std::atomic<std::int64_t> backoffPatienceMs{kBriefBackoffPatienceMs};
    std::mutex mutex; // guards the two fields below
    std::shared_ptr<CookieShare> cookies; // the session's store, shared by both transports
    std::vector<std::unique_ptr<Slot>> idle;

    std::shared_ptr<CookieShare> currentCookies()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return cookies;
    }

    // Borrows a handle for one transfer; a re-entrant or concurrent call gets one of its own.
    class Lease {
    public:
        explicit Lease(Impl& impl) : m_impl(impl)
        {
            std::lock_guard<std::mutex> guard(impl.mutex);
            if (!impl.idle.empty()) {
                m_slot = std::move(impl.idle.back());
                impl.idle.pop_back();
            }
            if (!m_slot)
                m_slot = std::make_unique<Slot>();
        }
        ~Lease()
        {
            std::lock_guard<std::mutex> guard(m_impl.mutex);
            if (m_impl.idle.size() < 2)
                m_impl.idle.push_back(std::move(m_slot));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Slot& slot() { return *m_slot; }

    private:
        Impl& m_impl;
        std::unique_ptr<Slot> m_slot;
    };

    // One exchange in its server's turn: it waits while its server is full or slowed down, and
    // tells the gate afterwards what the answer said of the server's load.
    Outcome run(const TransferSpec& spec)
    {
        ServerGate& gate = processGate();
        const std::string server = gate.serverOf(spec.url, global().currentProxy());
        const GateEntry entry = gate.enter(server, spec.stop, serverWaitFlag.load(), backoffPatienceMs.load());
        if (entry == GateEntry::Stopped)
            return Outcome{};
        if (entry == GateEntry::HeldBack) {
            Outcome held;
            held.notSent = true;
            held.reason = "服务器 " + server + " 刚才过载或无应答，约 " +
                          std::to_string((gate.state(server).resumeAtMs - gate.now() + 999) / 1000) +
                          " 秒内不再向它发请求，请稍后再试";
            return held;
        }
        const std::int64_t startedAt = gate.now();
        Outcome out;
        {
            Lease lease(*this);
            out = runTransfer(lease.slot(), spec);
        }
        const std::string why = out.ok ? std::to_string(out.status) : out.reason;
        out.serverNote = gate.leave(server, out.signal, startedAt, out.retryAfterMs, why);
        return out;
    }

    // Component transport: the whole exchange, giving the raw body and the answer's headers.
    Outcome component(const std::string& rawUrl, const RequestOptions& options)
    {
        const std::string url = cutFragment(withScheme(rawUrl));
        const std::string& body = options.postBytes.empty() ? options.postText : options.postBytes;

        // Referer, Content-Type and User-Agent in this order; an extra line of the same name
        // replaces the earlier value.
        std::vector<std::pair<std::string, std::string>> fields;
        const auto set = [&fields](const std::string& name, const std::string& value) {
            for (auto& f : fields) {
                if (toLowerAscii(f.first) == toLowerAscii(name)) {
                    f.second = value;
                    return;
                }
            }
            fields.emplace_back(name, value);
        };
        set("Referer", options.referer.empty() ? url : options.referer);
        if (options.extraHeaders.find("Content-Type:") == std::string::npos)
            set("Content-Type", options.contentType.empty() ? kFormType : options.contentType);
        if (options.extraHeaders.find("User-Agent:") == std::string::npos)
            set("User-Agent", kDefaultUserAgent);
        for (const std::string& line : headerLines(options.extraHeaders)) {
            const std::size_t sep = line.find(": ");
            if (sep == std::string::npos)
                continue;
            const std::string name = line.substr(0, sep);
            const std::string value = line.substr(sep + 2);
            if (!name.empty() && !value.empty())
                set(name, value);
        }

        TransferSpec spec;
        spec.url = url;
        spec.post = !body.empty();
        spec.body = &body;
        for (const auto& [name, value] : fields)
            spec.headers.push_back(name + ": " + value);
        spec.headers.push_back("Expect:");
        spec.timeouts = componentTimeouts(options.timeoutSeconds);
        spec.cookies = currentCookies();
        spec.stop = options.stop;
        return run(spec);
    }
};

HttpEngine::HttpEngine(std::string sessionKey)
{
    global();
    m_impl = std::make_unique<Impl>(std::move(sessionKey));
}

HttpEngine::~HttpEngine() = default;

HttpAnswer HttpEngine::request(AccessMode mode, const std::string& url, const RequestOptions& options)
{
    if (mode == AccessMode::Component)
        return textAnswer(rawAnswer(m_impl->component(url, options), url), options.responseCharset, url);
    return requestThreaded(url, options);
}

HttpAnswer HttpEngine::requestThreaded(const std::string& rawUrl, const RequestOptions& options)
{
    const std::string url = cutFragment(rawUrl);
    const double seconds = threadedRequestSeconds(options.timeoutSeconds);
    const std::string& body = options.postBytes.empty() ? options.postText : options.postBytes;

    std::string headers = options.extraHeaders;
    if (!options.contentType.empty()) {
        if (!headers.empty())
            headers += "\r\n";
        headers += "Content-Type: " + options.contentType;
    }
    headers += "\r\nReferer: " + (options.referer.empty() ? trimSpaces(url) : options.referer);

    return textAnswer(threadedExchange(url, !body.empty(), headers, body, seconds, false, options.stop),
                      options.responseCharset, url);
}

HttpAnswer HttpEngine::fetchBytes(const std::string& url)
{
    return rawAnswer(m_impl->component(url, RequestOptions{}), url);
}

HttpAnswer HttpEngine::threadedExchange(const std::string& rawUrl, bool isPost, const std::string& headers,
                                        const std::string& bodyBytes, double timeoutSeconds, bool noRedirect,
                                        const std::atomic<bool>* stop)
{
    if (trimSpaces(rawUrl).empty())
        return {};
    const std::string url = withScheme(rawUrl);

    std::string text = headers;
    if (!text.empty())
        text += "\r\n";
    if (!containsNoCase(text, "Accept"))
        text += kDefaultAcceptLine;
    if (containsNoCase(text, "RefererNo"))
        text = replaceAll(text, "RefererNo", "", true); // the caller asks for no Referer at all
    else if (!containsNoCase(text, "Referer"))
        text += "Referer: " + url + "\r\n";
    if (!containsNoCase(text, "Accept-Language"))
        text += kAcceptLanguageLine;
    if (isPost && !bodyBytes.empty()) {
        if (!containsNoCase(text, "Content-Type"))
            text += std::string("Content-Type: ") + kFormType + "\r\n";
        if (!containsNoCase(text, "Content-Length"))
            text += "Content-Length: " + std::to_string(bodyBytes.size()) + "\r\n";
    }

    TransferSpec spec;
    spec.url = url;
    spec.post = isPost;
    spec.body = &bodyBytes;
    bool hasAccept = false;
    bool hasContentType = false;
    for (std::string& line : headerLines(text)) {
        if (lineNamed(line, "User-Agent")) {
            spec.userAgent = trimSpaces(line.substr(line.find(':') + 1));
        }
        // libcurl sends the body's true length itself, and leaves it out when a redirect turns
        // the POST into a GET (a stale length there would stall the server).
        if (lineNamed(line, "Content-Length"))
            continue;
        hasAccept = hasAccept || lineNamed(line, "Accept");
        hasContentType = hasContentType || lineNamed(line, "Content-Type");
        spec.headers.push_back(std::move(line));
    }
    if (isPost && !hasContentType)
        spec.headers.push_back("Content-Type:"); // an empty POST carries no type of libcurl's own
    if (spec.userAgent.empty())
        spec.userAgent = kDefaultUserAgent;
    if (!hasAccept)
        spec.headers.push_back("Accept:"); // no Accept line unless the profile gave one
    spec.headers.push_back("Expect:");
    spec.timeouts = threadedTimeouts(timeoutSeconds);
    spec.followRedirects = !noRedirect;
    spec.cookies = m_impl->currentCookies();
    spec.stop = stop;

    HttpAnswer res = rawAnswer(m_impl->run(spec), url);
    if (res.headers.size() >= kThreadedHeaderLimit)
        res.headers.clear();
    return res;
}

void HttpEngine::setServerWaitFlag(std::atomic<bool>* waiting)
{
    m_impl->serverWaitFlag.store(waiting);
}

void HttpEngine::setBackoffPatience(std::int64_t ms)
{
    m_impl->backoffPatienceMs.store(ms);
}

void HttpEngine::setServerLimit(int limit)
{
    processGate().setLimit(limit);
}

void HttpEngine::reset()
{
    std::shared_ptr<CookieShare> fresh = global().sessionStore(m_impl->sessionKey, true);
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    m_impl->cookies = std::move(fresh);
}

void HttpEngine::setProxy(const std::string& proxyUrl)
{
    Global& g = global();
    std::lock_guard<std::mutex> guard(g.mutex);
    g.proxy = trimSpaces(proxyUrl);
}

std::string HttpEngine::proxy()
{
    return global().currentProxy();
}

namespace {

// The query is left out of logged addresses: a service address may carry a key there.
std::string_view loggedAddress(std::string_view url)
{
    return url.substr(0, url.find('?'));
}

} // namespace

std::string answerTooLargeNote(std::string_view url)
{
    return "应答超过 " + std::to_string(kMaxAnswerBytes >> 20) + " MiB 的上限，请求已中止：" +
           std::string(loggedAddress(url));
}

std::string transferFailedNote(std::string_view reason, std::string_view url)
{
    return "请求失败（" + std::string(reason) + "）：" + std::string(loggedAddress(url));
}

void HttpEngine::setCaFile(const std::string& path)
{
    Global& g = global();
    std::lock_guard<std::mutex> guard(g.mutex);
    g.caFile = path;
}

void HttpEngine::dropAllSessions()
{
    Global& g = global();
    std::lock_guard<std::mutex> guard(g.mutex);
    g.sessions.clear();
}

} // namespace sq
