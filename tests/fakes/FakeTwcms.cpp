/*
 * Implements a fake of a PHP content-management back end and its admin pages, served by httplib on
 * 127.0.0.1. serve() records each request and applies the test's FakeFault. handle() then runs
 * route() under m_mutex and converts the answer to the site's charset. route() dispatches on the
 * "u" query parameter to login, publishing, upload, category and article handlers that follow the
 * real back end's checks, messages and storage quirks. Sessions are random tokens in a cookie, and
 * failed logins are counted per address in a FakeLoginGuard that several fakes may share. With a
 * stateDir, categories, tags, attachments and articles are written as tab-separated files after
 * each change and read back by the constructor.
 */
#include "FakeTwcms.h"

#include "support/Codecs.h"
#include "support/TextModel.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace sq::fakes {

namespace {

constexpr const char* kSessionCookie = "twcms_sid";
// Holds a parked multipart or URL-encoded Content-Type between the pre-routing handler and
// serve().
constexpr const char* kParkedType = "X-Fake-Multipart-Type";

std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string lower(std::string s)
{
    // tolower gets the byte as unsigned char, so bytes above 0x7F are never passed as negative
    // values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Form decoding as a web server does it: "+" is a space, "%XX" a byte.
std::string percentDecode(const std::string& s)
{
    // A "%" not followed by two hex digits is copied as it is, so "100%" and "%4" stay unchanged.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(sq::hexToInt(s.substr(i + 1, 2)));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string json(int err, const std::string& msg, const std::string& name = "")
{
    // msg and name are inserted without escaping; every caller in this file passes fixed messages
    // and field names.
    return "{\"err\":" + std::to_string(err) + ", \"msg\":\"" + msg + "\", \"name\":\"" + name + "\"}";
}

std::string loginJson(const std::string& name, const std::string& message)
{
    return "{\"name\":\"" + name + "\", \"message\":\"" + message + "\"}";
}

// The value of the query parameter "u" of a target such as "/admin/index.php?u=article-add&r=1".
std::string routeOf(const std::string& target)
{
    // Returns the raw, undecoded value of the first "u=" item; a target without "?" or without
    // "u=" gives "", which route() treats as a public page.
    const auto q = target.find('?');
    if (q == std::string::npos)
        return {};
    std::stringstream ss(target.substr(q + 1));
    std::string item;
    while (std::getline(ss, item, '&')) {
        if (item.rfind("u=", 0) == 0)
            return item.substr(2);
    }
    return {};
}

std::string field(const std::map<std::string, std::vector<std::string>>& form, const std::string& name)
{
    const auto it = form.find(name);
    // A repeated name yields its first value; a missing name or one with no values yields "".
    return it == form.end() || it->second.empty() ? std::string() : it->second.front();
}

// Tabs and line breaks are escaped so one record stays on one line of a state file.
std::string escapeLine(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescapeLine(const std::string& s)
{
    // Reverses escapeLine; an unknown escape yields the escaped character and a trailing lone
    // backslash is kept.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> splitTabs(const std::string& line)
{
    // Splits on raw tabs before unescaping each field, so a tab escaped inside a field stays
    // within that field.
    std::vector<std::string> parts;
    std::string cur;
    for (char c : line) {
        if (c == '\t') {
            parts.push_back(unescapeLine(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(unescapeLine(cur));
    return parts;
}

// Calls f with the fields of every line of a state file that has at least four; false when the
// file cannot be read.
template <typename F>
bool forEachRecord(const std::filesystem::path& path, F f)
{
    // Lines with fewer than four fields are skipped silently; an empty line gives one field and is
    // skipped too.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        const auto fields = splitTabs(line);
        if (fields.size() >= 4)
            f(fields);
    }
    return true;
}

// Letters, digits and "_" only, at least one: the back end's pattern ^\w+$ for aliases.
bool isWordText(const std::string& s)
{
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char ch) { return std::isalnum(ch) || ch == '_'; });
}

// PHP's trim() with its default characters, or with the given ones.
std::string phpTrim(const std::string& s, const std::string& chars = std::string(" \t\n\r\0\x0B", 6))
{
    // The default set includes NUL, so its length of six is passed explicitly. Input made only of
    // trimmable characters gives "".
    const auto begin = s.find_first_not_of(chars);
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(chars) - begin + 1);
}

// PHP's strip_tags() on UTF-8 bytes (no special character is a byte of a multi-byte sequence):
// "<" not followed by white space opens a tag that ends at ">" outside quotes and outside nested
// "<"; "<!-- -->" comments, "<!...>" and "<?...?>" go too; an open tag takes the rest.
std::string phpStripTags(const std::string& s)
{
    // A state machine in which Text copies bytes to the output while Tag, Bang, Php and Comment
    // swallow them until their own closing condition. depth counts "<" nested inside a tag, and
    // inQuote tracks quotes inside tags so a ">" within an attribute value does not end the tag.
    enum { Text, Tag, Php, Bang, Comment } state = Text;
    int depth = 0;
    char inQuote = 0;
    char phpQuote = 0;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char prev = i > 0 ? s[i - 1] : '\0';
        const char prev2 = i > 1 ? s[i - 2] : '\0';
        bool text = false;
        // NUL bytes are dropped in every state.
        if (c == '\0') {
            continue;
        } else if (c == '<') {
            if (inQuote)
                continue;
            // A "<" followed by white space is plain text, so "a < b" stays as it is.
            if (i + 1 < s.size() && std::isspace(static_cast<unsigned char>(s[i + 1])))
                text = true;
            else if (state == Text)
                state = Tag;
            else if (state == Tag)
                ++depth;
        } else if (c == '>') {
            if (depth) {
                --depth;
            } else if (!inQuote) {
                if (state == Tag || state == Bang)
                    state = Text;
                else if (state == Php && phpQuote != '"' && prev == '?')
                    state = Text;
                else if (state == Comment && prev == '-' && prev2 == '-')
                    state = Text;
                else if (state == Text)
                    text = true;
            }
        } else if (c == '"' || c == '\'') {
            if (state == Comment)
                continue;
            if (state == Php && prev != '\\')
                phpQuote = phpQuote == c ? 0 : c;
            else if (state == Text)
                out += c;
            // Outside text a quote toggles inQuote, and a second quote closes only when it matches
            // the first, so a single quote inside double quotes does not end them.
            if (state != Text && (state == Tag || prev != '\\') && (!inQuote || c == inQuote))
                inQuote = inQuote ? 0 : c;
        } else if (c == '!' && state == Tag && prev == '<') {
            state = Bang;
        } else if (c == '-' && state == Bang && prev == '-' && prev2 == '!') {
            state = Comment;
        } else if (c == '?' && state == Tag && prev == '<') {
            state = Php;
        } else {
            text = true;
        }
        if (text && state == Text)
            out += c;
        // Whenever the state is Text any quote tracking is cleared, so a quote left open in a
        // closed tag has no effect later.
        if (state == Text)
            inQuote = 0;
    }
    return out;
}

// What a utf8 (three bytes at most) MySQL column makes of a UTF-8 value: each four-byte character
// becomes "????", the value is cut to maxChars characters (0: no limit) and, for a char column,
// read back without trailing spaces.
std::string mysqlStored(const std::string& s, std::size_t maxChars, bool charColumn)
{
    std::string out;
    std::size_t chars = 0;
    auto room = [&] { return maxChars == 0 || chars < maxChars; };
    for (std::size_t i = 0; i < s.size() && room();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (len == 4) {
            for (int k = 0; k < 4 && room(); ++k, ++chars)
                out += '?';
        } else {
            out += s.substr(i, len);
            ++chars;
        }
        i += len;
    }
    // Trailing spaces are removed after the cut, so a value cut just after a space loses that
    // space too.
    while (charColumn && !out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// utf8_general_ci as far as the fake needs it: ASCII letter case and trailing spaces do not count.
bool sameTagName(const std::string& a, const std::string& b)
{
    auto fold = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return lower(s);
    };
    return fold(a) == fold(b);
}

// PHP's json_encode of a UTF-8 string: "\uXXXX" (lower-case hex, surrogate pairs beyond U+FFFF)
// for every non-ASCII character, "\/" for "/", backslash escapes for quote and backslash.
std::string phpJsonString(const std::string& s)
{
    std::string out = "\"";
    const std::u16string units = sq::toUtf16(sq::fromUtf8(s));
    for (const char16_t u : units) {
        if (u == u'"' || u == u'\\' || u == u'/') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u < 0x20 || u >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(u));
            out += hex;
        } else {
            out += static_cast<char>(u);
        }
    }
    return out + "\"";
}

int portOf(const sockaddr_in& address)
{
    return ntohs(address.sin_port);
}

// Ends the server side of the loopback connection from remotePort to localPort at once, before
// anything was written: the client sees the connection close without an answer. The server library
// closes the descriptor later as usual; its write to the shut socket fails quietly (SIGPIPE is
// ignored by the fake).
void dropConnection(int localPort, int remotePort)
{
    // Scans the process's own descriptors under /proc/self/fd, keeps IPv4 sockets whose local and
    // peer ports match the request's, and shuts the first match down both ways. Nothing happens
    // when none matches or the directory cannot be read.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localLen = sizeof local;
        socklen_t peerLen = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 || local.sin_family != AF_INET ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
            continue;
        if (portOf(local) == localPort && portOf(peer) == remotePort) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

// 128 random bits in hex: tokens never repeat across fakes or runs.
std::string randomToken()
{
    // The static random_device is shared by all threads, so calls are serialised by the mutex;
    // four 32-bit draws give 32 hex digits.
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard lock(mutex);
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
        token += part;
    }
    return token;
}

// cid 1 is a top-level channel with children 2 and 3, cid 4 lies under 2, and cid 5 is a second
// top-level category. 4 is listed before 3, and categorySelectHtml follows list order for
// children.
std::vector<FakeCategory> defaultCategories()
{
    std::vector<FakeCategory> c;
    c.push_back({1, 0, "新闻中心", true, {}, {}, {}, {}, {}, {}, {}});
    c.push_back({2, 1, "国内新闻", false, {}, {}, {}, {}, {}, {}, {}});
    c.push_back({4, 2, "亚洲", false, {}, {}, {}, {}, {}, {}, {}});
    c.push_back({3, 1, "国际新闻", false, {}, {}, {}, {}, {}, {}, {}});
    c.push_back({5, 0, "产品展示", false, {}, {}, {}, {}, {}, {}, {}});
    return c;
}

} // namespace

// Header names are compared without regard to case; the first match wins and a missing header
// gives "".
std::string RecordedRequest::header(const std::string& name) const
{
    const std::string wanted = lower(name);
    for (const auto& [k, v] : headers) {
        if (lower(k) == wanted)
            return v;
    }
    return {};
}

// GET requests reach serve with an empty body; POST requests get httplib's body, which stays raw
// for the parked types.
void routeEveryRequest(httplib::Server& server, FakeServe serve)
{
    server.Get(R"(.*)", [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, {}); });
    // The server library would split a multipart body into parts, and refuses a URL-encoded form
    // above 8 KB (a real back end takes megabytes); tests need the raw bytes of both, so these types
    // are parked in another header before the body is read and put back when recorded.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto& r = const_cast<httplib::Request&>(req);
        const auto it = r.headers.find("Content-Type");
        // Only multipart and URL-encoded types are parked; other types, such as JSON, keep their
        // Content-Type and are parsed as httplib normally does.
        if (it != r.headers.end() && (lower(it->second).rfind("multipart/form-data", 0) == 0 ||
                                      lower(it->second).rfind("application/x-www-form-urlencoded", 0) == 0)) {
            std::string type = it->second;
            r.headers.erase(it);
            r.headers.emplace("Content-Type", "application/octet-stream");
            r.headers.emplace(kParkedType, type);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Post(R"(.*)", [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, req.body); });
}

// Order matters: the request is recorded (when recording is on) before any fault, the waits come
// before the 500 and garbage answers, and only then does handle() touch the site state. Faults
// that answer early therefore change nothing.
void FakeTwcms::serve(const httplib::Request& hreq, httplib::Response& res, std::string body)
{
    RecordedRequest req;
    req.method = hreq.method;
    req.target = hreq.target;
    const bool parked = hreq.has_header(kParkedType);
    for (const auto& [k, v] : hreq.headers) {
        if (parked && lower(k) == "content-type")
            continue;
        // The parked header is recorded under the name Content-Type in the position httplib's
        // header map gave it.
        req.headers.emplace_back(lower(k) == lower(kParkedType) ? std::string("Content-Type") : k, v);
    }
    req.body = std::move(body);
    req.remoteAddress = hreq.remote_addr;
    FakeFault fault;
    int slowMs;
    {
        std::lock_guard lock(m_mutex);
        if (m_recording)
            m_requests.push_back(req);
        fault = m_fault;
        slowMs = m_slowAnswerMs;
    }
    if (fault == FakeFault::SlowAnswer)
        waitInterruptibly(slowMs);
    // TimeOut waits ten minutes unless stop() ends the wait, then falls through to the normal
    // answer.
    if (fault == FakeFault::TimeOut)
        waitInterruptibly(600000);
    if (fault == FakeFault::Http500) {
        res.status = 500;
        res.set_content("<html><head><meta charset=\"UTF-8\"><title>500</title></head><body><h1>500 Internal "
                        "Server Error</h1></body></html>",
                        "text/html; charset=UTF-8");
        return;
    }
    if (fault == FakeFault::Garbage) {
        std::string junk = "\x89PNG\r\n\x1a\n";
        for (int i = 0; i < 200; ++i)
            junk += static_cast<char>((i * 73 + 11) % 256);
        res.set_content(junk, "text/html; charset=UTF-8");
        return;
    }
    const Reply reply = handle(req);
    // StoreThenDrop sets drop only after the article was stored, so the client gets no answer
    // while the change is kept.
    if (reply.drop) {
        dropConnection(hreq.local_port, hreq.remote_port);
        return;
    }
    const std::string& wire = reply.body;
    const std::string& type = reply.contentType;
    res.status = reply.status;
    if (!reply.setCookie.empty())
        res.set_header("Set-Cookie", reply.setCookie);
    // The provider writes a third of the bytes and returns false, which makes httplib stop sending
    // under a Content-Length that announced the whole body; for a 300-byte answer 100 bytes go
    // out.
    if (fault == FakeFault::Truncated) {
        // Announce the whole length, send a third, then drop the connection.
        res.set_content_provider(wire.size(), type,
                                 [wire](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     sink.write(wire.data(), wire.size() / 3);
                                     return false;
                                 });
        return;
    }
    res.set_content(wire, type);
}

// Without a guard in the options each fake gets its own, so lock-outs are shared only when tests
// pass one guard to several fakes. loadState runs after the defaults are set, so saved categories
// replace the default tree.
FakeTwcms::FakeTwcms(FakeTwcmsOptions options)
    : m_options(std::move(options)),
      m_loginGuard(m_options.loginGuard ? m_options.loginGuard : std::make_shared<FakeLoginGuard>())
{
    m_users[m_options.user] = m_options.password;
    m_categories = defaultCategories();
    loadState();
}

FakeTwcms::~FakeTwcms()
{
    stop();
}

std::string FakeTwcms::host() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

bool FakeTwcms::start(int port)
{
    // A client that goes away must not kill the process when the server writes to it.
    std::signal(SIGPIPE, SIG_IGN);
    {
        std::lock_guard lock(m_waitMutex);
        m_stopping = false;
    }
    return listenOn(port);
}

bool FakeTwcms::listenOn(int port)
{
    if (m_http.serving())
        return true;
    auto server = std::make_unique<httplib::Server>();
    // Enough workers for many sites in parallel, each holding a keep-alive connection.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server->set_keep_alive_timeout(1); // short, so stop() never waits long on an idle client
    // 64 MB lets large uploads and form bodies through.
    server->set_payload_max_length(64 * 1024 * 1024);

    routeEveryRequest(*server, [this](const httplib::Request& req, httplib::Response& res, std::string body) {
        serve(req, res, std::move(body));
    });
    const int bound = m_http.start(std::move(server), port);
    if (bound <= 0)
        return false;
    m_port = bound;
    return true;
}

void FakeTwcms::stop()
{
    {
        std::lock_guard lock(m_waitMutex);
        m_stopping = true;
    }
    m_waitCv.notify_all();
    m_http.stop();
}

// Stops listening but keeps all state, so clients get connection refused until resume() listens on
// the same port again.
void FakeTwcms::refuseConnections()
{
    stop();
}

bool FakeTwcms::resume()
{
    {
        std::lock_guard lock(m_waitMutex);
        m_stopping = false;
    }
    // Listens again on the port it had, so clients keep their configured address; false when that
    // port cannot be bound again.
    return listenOn(m_port);
}

void FakeTwcms::waitInterruptibly(int ms)
{
    std::unique_lock lock(m_waitMutex);
    m_waitCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void FakeTwcms::setFault(FakeFault fault)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
}

FakeFault FakeTwcms::fault() const
{
    std::lock_guard lock(m_mutex);
    return m_fault;
}

void FakeTwcms::setSlowAnswerMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_slowAnswerMs = ms;
}

void FakeTwcms::setGbk(bool gbk)
{
    std::lock_guard lock(m_mutex);
    m_options.gbk = gbk;
}

void FakeTwcms::setCredentials(const std::string& user, const std::string& password)
{
    std::lock_guard lock(m_mutex);
    m_options.user = user;
    m_options.password = password;
    m_users = {{user, password}};
    // The account table is replaced by this one user, and only that user's sessions survive.
    std::erase_if(m_sessions, [&](const auto& s) { return s.second != user; });
}

void FakeTwcms::addUser(const std::string& user, const std::string& password)
{
    std::lock_guard lock(m_mutex);
    m_users[user] = password;
}

void FakeTwcms::expireSessions()
{
    std::lock_guard lock(m_mutex);
    m_sessions.clear();
}

int FakeLoginGuard::failedLogins(const std::string& address)
{
    std::lock_guard guard(mutex);
    const auto it = failed.find(address);
    return it == failed.end() ? 0 : it->second;
}

bool FakeLoginGuard::lockedOut(const std::string& address)
{
    std::lock_guard guard(mutex);
    const auto it = lockedUntil.find(address);
    // A lock-out holds only while its end time lies in the future; expired entries stay in the
    // map.
    return it != lockedUntil.end() && it->second > nowSeconds();
}

void FakeTwcms::clearLockout()
{
    std::lock_guard lock(m_mutex);
    // m_mutex is taken before the guard's mutex, the same order handleLogin follows inside
    // handle(), so the two never wait on each other in opposite order.
    std::lock_guard guard(m_loginGuard->mutex);
    m_loginGuard->failed.clear();
    m_loginGuard->lockedUntil.clear();
}

void FakeTwcms::setRecording(bool on)
{
    std::lock_guard lock(m_mutex);
    m_recording = on;
}

std::vector<RecordedRequest> FakeTwcms::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

RecordedRequest FakeTwcms::lastRequest(const std::string& targetPart) const
{
    std::lock_guard lock(m_mutex);
    // Searches from the newest request, matching a substring of the whole target; no match gives
    // an empty RecordedRequest.
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        if (it->target.find(targetPart) != std::string::npos)
            return *it;
    }
    return {};
}

std::size_t FakeTwcms::countRequests(const std::string& targetPart) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(), [&](const auto& r) {
        return r.target.find(targetPart) != std::string::npos;
    }));
}

void FakeTwcms::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

std::vector<FakeCategory> FakeTwcms::categories() const
{
    std::lock_guard lock(m_mutex);
    return m_categories;
}

void FakeTwcms::setCategories(std::vector<FakeCategory> categories)
{
    std::lock_guard lock(m_mutex);
    m_categories = std::move(categories);
}

std::vector<FakeArticle> FakeTwcms::articles() const
{
    std::lock_guard lock(m_mutex);
    return m_articles;
}

int FakeTwcms::addArticle(int cid, const std::string& title, const std::string& alias)
{
    std::lock_guard lock(m_mutex);
    FakeArticle a;
    // Ids come from the same counter as published articles, so ids stay unique across both kinds.
    a.id = m_nextArticleId++;
    a.cid = cid;
    a.title = title;
    a.alias = alias;
    m_articles.push_back(a);
    return a.id;
}

std::map<std::string, std::string> FakeTwcms::uploads() const
{
    std::lock_guard lock(m_mutex);
    return m_uploads;
}

std::vector<FakeAttachment> FakeTwcms::attachments() const
{
    std::lock_guard lock(m_mutex);
    return m_attachments;
}

std::vector<FakeTag> FakeTwcms::tags() const
{
    std::lock_guard lock(m_mutex);
    return m_tags;
}

void FakeTwcms::serveFile(const std::string& path, std::string bytes, const std::string& contentType)
{
    std::lock_guard lock(m_mutex);
    // route() answers these paths before any other check, without a session and with the bytes
    // left unconverted.
    m_files[path] = {std::move(bytes), contentType};
}

std::string FakeTwcms::charsetName() const
{
    // Under the GbkUnderUtf8Header fault bodies are GBK while wireCharset() still announces UTF-8.
    return m_options.gbk || m_fault == FakeFault::GbkUnderUtf8Header ? "GBK" : "UTF-8";
}

std::string FakeTwcms::wireCharset() const
{
    return m_fault == FakeFault::GbkUnderUtf8Header ? "UTF-8" : charsetName();
}

std::string FakeTwcms::toWire(const std::string& utf8) const
{
    return charsetName() == "GBK" ? sq::fromUtf8(utf8) : utf8;
}

std::string FakeTwcms::fromWire(const std::string& wire) const
{
    // Only the gbk option counts here, not the GbkUnderUtf8Header fault; each character whose byte
    // length sq::charLengthAt reports as four becomes four "?".
    if (!m_options.gbk)
        return wire;
    // A GBK database has no room for a four-byte GB18030 character: its bytes arrive as "????".
    std::string gbk;
    for (std::size_t i = 0; i < wire.size();) {
        const std::size_t len = sq::charLengthAt(wire, i);
        gbk += len == 4 ? std::string("????") : wire.substr(i, len);
        i += len;
    }
    return sq::toUtf8(gbk);
}

// Empty pairs, as from "&&" or a trailing "&", are skipped, and a name without "=" gets an empty
// value. Names are only percent-decoded, while values also go through fromWire. A repeated name
// such as flag[] collects all its values in order.
std::map<std::string, std::vector<std::string>> FakeTwcms::parseForm(const std::string& body) const
{
    std::map<std::string, std::vector<std::string>> form;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            const std::string name = percentDecode(pair.substr(0, eq));
            const std::string value = eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1));
            form[name].push_back(fromWire(value));
        }
        start = end + 1;
    }
    return form;
}

std::string FakeTwcms::sessionUser(const RecordedRequest& req) const
{
    // Under ExpiredSession every request counts as logged out, whatever its cookie holds.
    if (m_fault == FakeFault::ExpiredSession)
        return {};
    const std::string cookies = req.header("Cookie");
    const std::string key = std::string(kSessionCookie) + "=";
    std::size_t pos = 0;
    // Every occurrence of the cookie name in the Cookie header is tried in turn until one names a
    // live session.
    while ((pos = cookies.find(key, pos)) != std::string::npos) {
        std::size_t end = cookies.find(';', pos);
        if (end == std::string::npos)
            end = cookies.size();
        const std::string token = cookies.substr(pos + key.size(), end - pos - key.size());
        if (const auto it = m_sessions.find(token); it != m_sessions.end())
            return it->second;
        pos = end;
    }
    return {};
}

FakeTwcms::Reply FakeTwcms::handle(const RecordedRequest& req)
{
    // One lock covers routing and charset conversion, so all changes to the site state are
    // serialised across the worker threads.
    std::lock_guard lock(m_mutex);
    Reply reply = route(req);
    // Converted under the lock, so a charset switch never meets a half-built answer.
    if (!reply.raw)
        reply.body = toWire(reply.body);
    // Handlers leave contentType empty for HTML, so the announced charset follows wireCharset();
    // served files keep their own type.
    if (reply.contentType.empty())
        reply.contentType = "text/html; charset=" + wireCharset();
    return reply;
}

FakeTwcms::Reply FakeTwcms::route(const RecordedRequest& req)
{
    const bool isPost = req.method == "POST";

    const std::string path = req.target.substr(0, req.target.find('?'));
    // Served files take precedence over every route and need no session.
    if (const auto it = m_files.find(path); it != m_files.end()) {
        Reply r;
        r.body = it->second.first;
        r.contentType = it->second.second;
        r.raw = true;
        return r;
    }

    const std::string route = routeOf(req.target);
    const std::string query = req.target.find('?') == std::string::npos ? "" : req.target.substr(req.target.find('?') + 1);
    if (route.empty()) {
        // Public pages: "show--cid-2-id-1.html" and "cate--cid-2.html".
        Reply r;
        int cid = 0, id = 0;
        // The query names the page itself, as in "show--cid-2-id-1.html"; only the id is looked
        // up, and the cid in the URL is not compared with the article's.
        if (std::sscanf(query.c_str(), "show--cid-%d-id-%d.html", &cid, &id) == 2) {
            for (const auto& a : m_articles) {
                if (a.id == id) {
                    // The title is HTML-escaped, while the content goes in as stored.
                    r.body = "<html><head><meta charset=\"" + charsetName() + "\"><title>" + escapeHtmlText(a.title) +
                             "</title></head><body><h1>" + escapeHtmlText(a.title) + "</h1>" + a.content + "</body></html>";
                    return r;
                }
            }
        }
        r.status = 404;
        r.body = "<html><body>404 Not Found</body></html>";
        return r;
    }

    if (route == "index-login")
        return handleLogin(req, isPost);

    const std::string user = sessionUser(req);
    if (user.empty()) {
        Reply r;
        // Ajax routes get the JSON not-logged-in answer with err 1; pages get a script that sends
        // the top window to the login page.
        if (route.find("-ajax") != std::string::npos)
            r.body = json(1, "您还没有登录，请先登录！");
        else
            r.body = "<html><body><script>top.location=\"index.php?u=index-login\"</script></body></html>";
        return r;
    }

    Reply r;
    // Routes are matched by prefix in this order, so the article-add-ajax-1 POST has to be tried
    // before the article-add page.
    if (route.rfind("article-add-ajax-1", 0) == 0 && isPost)
        return handlePublish(parseForm(req.body), user);
    if (route.rfind("article-add", 0) == 0)
        return articleAddPage();
    if (route.rfind("attach-upload_image", 0) == 0 && isPost)
        return handleUpload(req, user);
    // Requests whose work the fake does not model: a fixed confirmation.
    static const std::map<std::string, std::string> confirmations = {
        {"article-auto_save-ajax-1", "自动保存成功"},
        {"sitemap-index-ajax-1", "生成网站地图完成"},
        {"tool-rebuild-ajax-1", "重新统计完成"},
        {"tool-index-ajax-1", "清除缓存完成"},
    };
    if (const auto it = confirmations.find(route); it != confirmations.end()) {
        r.body = json(0, it->second);
        return r;
    }
    if (route == "article-index" || route.rfind("article-index-", 0) == 0) {
        // Paging as the real list does it: "article-index-page-3".
        const auto at = route.find("-page-");
        // The page number starts six bytes after the position of "-page-", so
        // "article-index-page-3" gives 3; an unreadable number gives 0, which articleIndexPage
        // clamps to 1.
        return articleIndexPage(at == std::string::npos ? 1 : std::atoi(route.c_str() + at + 6));
    }
    if (route == "category-set-ajax-1" && isPost)
        return handleCreateCategory(parseForm(req.body));
    if (route == "category-del-ajax-1" && isPost) {
        const int cid = std::atoi(field(parseForm(req.body), "cid").c_str());
        // A category that still has children is refused before the requested cid is even looked
        // up.
        if (std::any_of(m_categories.begin(), m_categories.end(), [&](const auto& c) { return c.upid == cid; })) {
            r.body = json(1, "请先删除下级分类！");
            return r;
        }
        // As the real back end: an id it does not have passes its checks, nothing is deleted, and
        // the answer is the same "删除完成".
        const auto it = std::find_if(m_categories.begin(), m_categories.end(), [&](const auto& c) { return c.cid == cid; });
        if (it != m_categories.end()) {
            m_categories.erase(it);
            saveState();
        }
        r.body = json(0, "删除完成");
        return r;
    }
    if (route == "article-del-ajax-1" && isPost) {
        const auto form = parseForm(req.body);
        const int id = std::atoi(field(form, "id").c_str());
        const int cid = std::atoi(field(form, "cid").c_str());
        if (id == 0 || cid == 0) {
            r.body = json(1, id == 0 ? "内容ID不能为空！" : "分类ID不能为空！");
            return r;
        }
        // The real back end removes comments, attachments and tag links first and only then reads
        // the category named in the request: a category that does not exist fails the delete there.
        const auto article = std::find_if(m_articles.begin(), m_articles.end(), [&](const auto& a) { return a.id == id; });
        // With an existing article but an unknown cid, the article's tags are cleared and it is
        // marked stripped, yet it stays in the list and the answer is an error.
        if (article != m_articles.end() &&
            std::none_of(m_categories.begin(), m_categories.end(), [&](const auto& c) { return c.cid == cid; })) {
            article->tags.clear();
            article->stripped = true;
            r.body = json(1, "读取分类表出错！");
            return r;
        }
        // A missing article with any nonzero ids gets the "not found" message and changes nothing.
        return eraseRecord(m_articles, [&](const auto& a) { return a.id == id; }, "内容不存在！", "删除成功！");
    }
    r.status = 404;
    r.body = "<html><body>404 Not Found</body></html>";
    return r;
}

// Removes the first match only; the state files are written only when something was actually
// removed.
template <typename List, typename Pred>
FakeTwcms::Reply FakeTwcms::eraseRecord(List& list, Pred matches, const char* missing, const char* done)
{
    Reply r;
    const auto it = std::find_if(list.begin(), list.end(), matches);
    if (it == list.end()) {
        r.body = json(1, missing);
    } else {
        list.erase(it);
        saveState();
        r.body = json(0, done);
    }
    return r;
}

FakeTwcms::Reply FakeTwcms::handleLogin(const RecordedRequest& req, bool isPost)
{
    Reply r;
    // The GET form embeds m_options.formHash unless the NoFormHash fault leaves it out; under that
    // fault the POST check is skipped as well.
    if (!isPost) {
        const std::string hash = m_fault == FakeFault::NoFormHash
                                     ? std::string()
                                     : "<input type=\"hidden\" name=\"FORM_HASH\" value=\"" + m_options.formHash + "\" />";
        r.body = "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
                 charsetName() +
                 "\" /><title>后台登录</title></head><body><form id=\"login_form\" method=\"post\" "
                 "action=\"index.php?u=index-login\"><input type=\"text\" name=\"username\" value=\"\" />"
                 "<input type=\"password\" name=\"password\" value=\"\" />" +
                 hash + "<input type=\"submit\" value=\"登录\" /></form></body></html>";
        return r;
    }
    const std::string address = req.remoteAddress;
    const auto form = parseForm(req.body);
    if (m_fault != FakeFault::NoFormHash && field(form, "FORM_HASH") != m_options.formHash) {
        r.body = loginJson("password", "表单已过期，请刷新页面后重试！");
        return r;
    }
    // As the real back end: the address's lock-out is checked once the form passed, before the
    // password is looked at, and a refused login is not counted again.
    std::lock_guard guard(m_loginGuard->mutex);
    // The guard's mutex is held from here to the end of the login, so concurrent attempts from one
    // address each count their failure.
    const auto locked = m_loginGuard->lockedUntil.find(address);
    if (locked != m_loginGuard->lockedUntil.end() && locked->second > nowSeconds()) {
        r.body = loginJson("password", "啊哦，请15分钟之后再试！");
        return r;
    }
    const std::string user = field(form, "username");
    const auto account = m_users.find(user);
    if (account == m_users.end() || field(form, "password") != account->second) {
        // Each wrong user or password raises the address's count, and once it reaches
        // maxFailedLogins the address is locked for lockoutSeconds. With a limit of 5 the fifth
        // failure sets the lock; a sixth attempt during the lock gets the lock-out answer and is
        // not counted.
        if (++m_loginGuard->failed[address] >= m_options.maxFailedLogins)
            m_loginGuard->lockedUntil[address] = nowSeconds() + m_options.lockoutSeconds;
        r.body = loginJson("password", "啊哦，帐号或密码不正确！");
        return r;
    }
    // Success clears the failure count but leaves any lock entry in place. Each login gets a new
    // token, so the user's earlier sessions stay valid.
    m_loginGuard->failed.erase(address);
    const std::string token = randomToken();
    m_sessions[token] = user;
    r.setCookie = std::string(kSessionCookie) + "=" + token + "; path=/; HttpOnly";
    r.body = loginJson("", "登录成功！");
    return r;
}

std::string FakeTwcms::categorySelectHtml() const
{
    // Depth-first, children in list order; one full-width space per level below the top.
    std::string html = "<select name=\"cid\" id=\"cid\"><option value=\"0\">选择分类</option>";
    // Starts at the top level (upid 0), and level 1 gets no indent. Channels are disabled options.
    // Recursion stops after level 20, so a cycle in the upid links cannot recurse forever.
    std::function<void(int, int)> walk = [&](int upid, int level) {
        for (const auto& c : m_categories) {
            if (c.upid != upid)
                continue;
            html += "<option value=\"" + std::to_string(c.cid) + "\"" + (c.channel ? " disabled=\"disabled\"" : "") + ">";
            for (int i = 1; i < level; ++i)
                html += "　";
            html += "|─" + escapeHtmlText(c.name) + (c.channel ? "[频道]" : "") + "</option>";
            if (level < 20)
                walk(c.cid, level + 1);
        }
    };
    walk(0, 1);
    html += "</select>";
    return html;
}

FakeTwcms::Reply FakeTwcms::articleAddPage() const
{
    Reply r;
    r.body = "<!DOCTYPE html><html><head><meta charset=\"" + charsetName() +
             "\"><title>发布文章</title></head><body><form id=\"article_form\"><dl><dt>分类：</dt><dd>" +
             categorySelectHtml() +
             "</dd></dl><dl><dt>标题：</dt><dd><input name=\"title\" type=\"text\" /></dd></dl></form></body></html>";
    return r;
}

FakeTwcms::Reply FakeTwcms::articleIndexPage(int page) const
{
    Reply r;
    // Like the real admin list: 20 articles a page, newest first, the page number kept within the
    // pages there are.
    constexpr int kIndexPageSize = 20;
    const int total = static_cast<int>(m_articles.size());
    const int pages = std::max(1, (total + kIndexPageSize - 1) / kIndexPageSize);
    // With 45 articles there are 3 pages; page 9 is clamped to 3 and shows the 5 oldest, since the
    // walk runs from the newest backwards.
    page = std::clamp(page, 1, pages);
    std::string rows;
    int shown = 0;
    for (auto it = m_articles.rbegin() + (page - 1) * kIndexPageSize; it != m_articles.rend() && shown < kIndexPageSize;
         ++it, ++shown) {
        const std::string id = std::to_string(it->id);
        const std::string cid = std::to_string(it->cid);
        rows += "<tr><td><input type=\"checkbox\" name=\"id[]\" value=\"" + id + "\" /></td><td>" + id +
                "</td><td class=\"tl\">" + escapeHtmlText(it->title) + "</td><td>" + cid +
                "</td><td><a class=\"but3\" href=\"javascript:edit(" + id +
                ");\">编辑</a> <a class=\"but3\" href=\"/index.php?show--cid-" + cid + "-id-" + id +
                ".html\" target=\"_blank\">查看</a> <a class=\"but3 del\" href=\"javascript:del(" + id + ", " + cid +
                ");\">删除</a></td></tr>";
    }
    r.body = "<!DOCTYPE html><html><head><meta charset=\"" + charsetName() +
             "\"><title>内容管理</title></head><body><table class=\"tb2\"><tr><th>选择</th><th>ID</th><th>标题</th>"
             "<th>分类</th><th>操作</th></tr>" +
             rows + "</table><div class=\"page cf\"><span>共 <font color=\"red\">" + std::to_string(total) +
             "</font> 篇</span></div></body></html>";
    return r;
}

FakeTwcms::Reply FakeTwcms::handlePublish(const std::map<std::string, std::vector<std::string>>& form,
                                          const std::string& user)
{
    // The checks and their answers in the real back end's order; nothing is stored before the tags.
    Reply r;
    FakeArticle a;
    a.user = user;
    a.cid = std::atoi(field(form, "cid").c_str());
    // Tags are stripped from the title and the SEO fields but not from the content, which is only
    // trimmed.
    const std::string title = phpTrim(phpStripTags(field(form, "title")));
    const std::string content = phpTrim(field(form, "content"));
    if (a.cid == 0) {
        r.body = json(1, "亲，您没有选择分类哦！");
        return r;
    }
    if (title.empty()) {
        r.body = json(1, "亲，您的标题忘了填哦！");
        return r;
    }
    // size() counts bytes, so two Chinese characters (six bytes) pass while "abcd" does not.
    if (content.size() < 5) {
        r.body = json(1, "亲，您的内容字数太少了哦！");
        return r;
    }
    const auto cat = std::find_if(m_categories.begin(), m_categories.end(), [&](const auto& c) { return c.cid == a.cid; });
    if (cat == m_categories.end()) {
        r.body = json(1, "分类ID不存在！");
        return r;
    }
    // The fake keeps articles out of channels (their option is disabled in the drop-down).
    if (cat->channel) {
        r.body = json(1, "分类ID不能为空！", "cid");
        return r;
    }
    // The cut is by bytes at kAliasLimit. An alias made invalid by the cut, such as one cut inside
    // a multi-byte character, is then refused by aliasRefusal.
    a.alias = phpTrim(field(form, "alias"));
    // As the real back end: the alias is cut to 50 characters, then checked against the site's rules.
    if (a.alias.size() > kAliasLimit)
        a.alias.resize(kAliasLimit);
    if (!a.alias.empty()) {
        if (const std::string refusal = aliasRefusal(a.alias); !refusal.empty()) {
            r.body = json(1, refusal, "alias");
            return r;
        }
    }
    // storeTags reports a failure by filling failure.body; tags it stored before the failing name
    // stay stored.
    Reply failure;
    const std::vector<std::string> tagNames = storeTags(field(form, "tags"), failure);
    if (!failure.body.empty())
        return failure;
    for (const std::string& name : tagNames)
        a.tags += (a.tags.empty() ? "" : ",") + name;

    // The limits follow the modelled columns: title 80 characters in a char column, author 20,
    // source 150, SEO keywords 80, SEO description 255, content unlimited.
    a.title = mysqlStored(title, 80, true);
    a.content = mysqlStored(content, 0, false);
    a.author = mysqlStored(phpTrim(field(form, "author")), 20, false);
    a.source = mysqlStored(phpTrim(field(form, "source")), 150, false);
    a.views = field(form, "views");
    a.seoKeywords = mysqlStored(phpTrim(phpStripTags(field(form, "seo_keywords"))), 80, false);
    a.seoDescription = mysqlStored(phpTrim(phpStripTags(field(form, "seo_description"))), 255, false);
    a.pic = phpTrim(field(form, "pic"));
    if (const auto it = form.find("flag[]"); it != form.end())
        a.flags = it->second;
    a.remote = field(form, "isremote") == "1";
    a.id = m_nextArticleId++;
    // The account's waiting uploads go to this article; with no pic of its own the first picture's
    // thumbnail becomes its pic.
    for (FakeAttachment& attachment : m_attachments) {
        // Only uploads of the same user that no article has claimed (articleId 0) are taken.
        if (attachment.articleId != 0 || attachment.user != user)
            continue;
        if (a.pic.empty())
            a.pic = attachment.path.substr(0, attachment.path.rfind('.')) + "_thumb.jpg";
        attachment.articleId = a.id;
        a.attachments.push_back(attachment.path);
    }
    m_articles.push_back(a);
    saveState();
    // drop is decided after saveState, so StoreThenDrop loses the answer but keeps the article.
    r.drop = m_fault == FakeFault::StoreThenDrop;
    if (a.remote && m_fault == FakeFault::RemoteImageFailure)
        r.body = json(0, "发布完成，但远程抓取图片失败 1 张！");
    else
        r.body = json(0, "发布完成");
    return r;
}

// The list is trimmed of commas as well as white space and split on every comma, and only the
// first five items are used, empty ones counting toward the five. Each name is trimmed and matched
// against stored tags without regard to ASCII case or trailing spaces. A name with no match is
// inserted cut to ten characters.
std::vector<std::string> FakeTwcms::storeTags(const std::string& sent, Reply& failure)
{
    std::vector<std::string> names;
    const std::string list = phpTrim(sent, std::string(", \t\n\r\0\x0B", 7));
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const auto comma = list.find(',', start);
        items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    for (std::size_t i = 0; i < items.size() && i < 5; ++i) {
        const std::string name = phpTrim(items[i]);
        if (name.empty())
            continue;
        // Looked up by the whole name, inserted into a char(10) column.
        const std::string looked = mysqlStored(name, 0, true);
        auto tag = std::find_if(m_tags.begin(), m_tags.end(), [&](const FakeTag& t) { return sameTagName(t.name, looked); });
        if (tag == m_tags.end()) {
            const int tagid = m_nextTagId++;
            const std::string stored = mysqlStored(name, 10, true);
            // When the ten-character cut of a new name equals a stored tag, the answer is a MySQL
            // duplicate-key error text in kp_error. The tag id has already been taken from the
            // counter, and saveState keeps tags inserted earlier in this list.
            if (std::any_of(m_tags.begin(), m_tags.end(), [&](const FakeTag& t) { return sameTagName(t.name, stored); })) {
                std::string slashed;
                // Quotes and backslashes get a backslash, the form the insert statement in the
                // error text shows them in.
                for (char c : name) {
                    if (c == '\'' || c == '"' || c == '\\')
                        slashed += '\\';
                    slashed += c;
                }
                failure.body = "{\"kp_error\":" +
                               phpJsonString("[程序异常] : MySQL Query Error: INSERT INTO ***cms_article_tag SET name='" +
                                             slashed + "',count='0',content='',tagid='" + std::to_string(tagid) +
                                             "'. Duplicate entry '" + stored +
                                             "' for key 'name' File: /twcms/kongphp/db/db_mysql.class.php [482]") +
                               "}";
                saveState();
                return {};
            }
            m_tags.push_back({tagid, stored, 0});
            tag = m_tags.end() - 1;
        }
        // A name given twice maps to one entry, so its count rises once per article.
        if (std::find(names.begin(), names.end(), tag->name) == names.end())
            names.push_back(tag->name);
    }
    // The counts are written back once the walk got through.
    for (FakeTag& t : m_tags) {
        if (std::find(names.begin(), names.end(), t.name) != names.end())
            ++t.count;
    }
    return names;
}

// Reads the multipart body minimally: the first filename, and the data from the first blank line
// up to the next boundary. The data is stored under a dated path with a .jpg extension, whatever
// the uploaded type.
FakeTwcms::Reply FakeTwcms::handleUpload(const RecordedRequest& req, const std::string& user)
{
    Reply r;
    const std::string& body = req.body;
    const std::string type = req.header("Content-Type");
    const auto b = type.find("boundary=");
    const auto fn = body.find("filename=\"");
    const auto headEnd = body.find("\r\n\r\n");
    if (b == std::string::npos || fn == std::string::npos || headEnd == std::string::npos) {
        r.body = "<script>alert(\"上传失败\");</script>";
        return r;
    }
    const std::string boundary = "\r\n--" + type.substr(b + 9);
    const auto dataEnd = body.find(boundary, headEnd + 4);
    const std::string data = body.substr(headEnd + 4, dataEnd == std::string::npos ? std::string::npos : dataEnd - headEnd - 4);
    std::string name = body.substr(fn + 10, body.find('"', fn + 10) - fn - 10);
    // Only ASCII letters and digits of the name before its last dot are kept; when none are left
    // the name becomes "pic" plus one more than the upload count.
    name = name.substr(0, name.rfind('.'));
    std::string safe;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            safe += c;
    if (safe.empty())
        safe = "pic" + std::to_string(m_uploads.size() + 1);
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char dir[64];
    std::snprintf(dir, sizeof dir, "upload/article/%04d%02d/%02d/", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const std::string path = dir + safe + ".jpg";
    m_uploads[path] = data;
    // The attachment waits with article id 0 until the same user's next successful publish claims
    // it.
    m_attachments.push_back({static_cast<int>(m_attachments.size()) + 1, path, user, 0});
    saveState();
    if (!m_options.stateDir.empty()) {
        std::error_code ec;
        const auto file = std::filesystem::path(m_options.stateDir) / path;
        std::filesystem::create_directories(file.parent_path(), ec);
        // With a state directory the bytes are also written to disk under the same relative path.
        std::ofstream(file, std::ios::binary) << data;
    }
    // The answer is a script calling parent.setDisplayPic with the picture path and its thumbnail
    // path.
    r.body = "<script>parent.setDisplayPic(\"" + path + "\", \"" + std::string(dir) + safe + "_thumb.jpg\");</script>";
    return r;
}

FakeTwcms::Reply FakeTwcms::handleCreateCategory(const std::map<std::string, std::vector<std::string>>& form)
{
    Reply r;
    FakeCategory c;
    c.name = field(form, "name");
    if (c.name.empty()) {
        r.body = json(1, "分类名称不能为空！", "name");
        return r;
    }
    c.upid = std::atoi(field(form, "upid").c_str());
    // upid 0 makes a top-level category; any other upid must name an existing one.
    if (c.upid != 0 &&
        std::none_of(m_categories.begin(), m_categories.end(), [&](const auto& x) { return x.cid == c.upid; })) {
        r.body = json(1, "上级分类不存在！", "upid");
        return r;
    }
    c.channel = field(form, "type") == "1";
    c.alias = field(form, "alias");
    // The real back end's order: the category's own checks, then the site-wide alias check.
    std::string refusal;
    // The category's own checks come first, so an alias already used by another category gets this
    // message rather than the one from aliasRefusal.
    if (c.alias.empty())
        refusal = "请填写分类别名";
    else if (c.alias.size() > 50)
        refusal = "分类别名不能超过50个字符";
    else if (!isWordText(c.alias))
        refusal = "分类别名只能是 英文 数字 _";
    else if (std::any_of(m_categories.begin(), m_categories.end(), [&](const auto& x) { return x.alias == c.alias; }))
        refusal = "分类别名已经被使用";
    else
        refusal = aliasRefusal(c.alias);
    if (!refusal.empty()) {
        r.body = json(1, refusal, "alias");
        return r;
    }
    c.intro = field(form, "intro");
    c.seoTitle = field(form, "seo_title");
    c.seoKeywords = field(form, "seo_keywords");
    c.seoDescription = field(form, "seo_description");
    c.cateTpl = field(form, "cate_tpl");
    c.showTpl = field(form, "show_tpl");
    // The new cid is one above the largest present, at least 1: with cids 1 to 5 it is 6, and a
    // removed highest cid is given out again.
    int next = 1;
    for (const auto& x : m_categories)
        next = std::max(next, x.cid + 1);
    c.cid = next;
    m_categories.push_back(c);
    saveState();
    r.body = json(0, "保存成功");
    return r;
}

std::string FakeTwcms::aliasRefusal(const std::string& alias) const
{
    if (!isWordText(alias))
        return "别名只能是 英文 数字 _";
    static const std::set<std::string> reserved = {"tag", "tag_top", "comment", "index", "sitemap", "admin", "user", "space"};
    if (reserved.count(alias))
        return "不允许使用保留关键词";
    if (std::any_of(m_categories.begin(), m_categories.end(), [&](const auto& c) { return c.alias == alias; }))
        return "已经被其它分类别名使用";
    if (std::any_of(m_articles.begin(), m_articles.end(), [&](const auto& a) { return a.alias == alias; }))
        return "已经被其它内容别名使用";
    return {};
}

// Each file is rewritten in full on every change. Only the fields written here are saved, so a
// reload restores less than memory held (article tags, flags and attachment lists among others).
void FakeTwcms::saveState() const
{
    if (m_options.stateDir.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(m_options.stateDir, ec);
    const std::filesystem::path dir(m_options.stateDir);
    {
        std::ofstream out(dir / "categories.tsv", std::ios::binary | std::ios::trunc);
        for (const auto& c : m_categories)
            out << c.cid << '\t' << c.upid << '\t' << (c.channel ? 1 : 0) << '\t' << escapeLine(c.name) << '\t'
                << escapeLine(c.alias) << '\n';
    }
    {
        // The tag table and the uploads outlive a restart, as the site's database does.
        std::ofstream out(dir / "tags.tsv", std::ios::binary | std::ios::trunc);
        // Each tag line ends with an extra tab, giving four fields so it passes forEachRecord's
        // minimum.
        for (const auto& t : m_tags)
            out << t.tagid << '\t' << t.count << '\t' << escapeLine(t.name) << "\t\n";
        std::ofstream attached(dir / "attachments.tsv", std::ios::binary | std::ios::trunc);
        for (const auto& f : m_attachments)
            attached << f.aid << '\t' << f.articleId << '\t' << escapeLine(f.user) << '\t' << escapeLine(f.path) << '\n';
    }
    std::ofstream out(dir / "articles.tsv", std::ios::binary | std::ios::trunc);
    for (const auto& a : m_articles)
        out << a.id << '\t' << a.cid << '\t' << escapeLine(a.title) << '\t' << escapeLine(a.content) << '\t'
            << escapeLine(a.alias) << '\n';
}

// Categories replace the defaults whenever their file could be read, even an empty one. The other
// records are appended, and the article and tag id counters move past the highest id loaded.
void FakeTwcms::loadState()
{
    if (m_options.stateDir.empty())
        return;
    const std::filesystem::path dir(m_options.stateDir);
    std::vector<FakeCategory> categories;
    const bool haveCategories = forEachRecord(dir / "categories.tsv", [&](const std::vector<std::string>& p) {
        FakeCategory c;
        c.cid = std::atoi(p[0].c_str());
        c.upid = std::atoi(p[1].c_str());
        c.channel = p[2] == "1";
        c.name = p[3];
        c.alias = p.size() > 4 ? p[4] : std::string();
        categories.push_back(c);
    });
    if (haveCategories)
        m_categories = categories;
    forEachRecord(dir / "tags.tsv", [&](const std::vector<std::string>& p) {
        FakeTag t{std::atoi(p[0].c_str()), p[2], std::atoi(p[1].c_str())};
        m_nextTagId = std::max(m_nextTagId, t.tagid + 1);
        m_tags.push_back(t);
    });
    // The file holds aid, articleId, user and path in that order; they are rearranged here into
    // the struct's field order.
    forEachRecord(dir / "attachments.tsv", [&](const std::vector<std::string>& p) {
        m_attachments.push_back({std::atoi(p[0].c_str()), p[3], p[2], std::atoi(p[1].c_str())});
    });
    forEachRecord(dir / "articles.tsv", [&](const std::vector<std::string>& p) {
        FakeArticle a;
        a.id = std::atoi(p[0].c_str());
        a.cid = std::atoi(p[1].c_str());
        a.title = p[2];
        a.content = p[3];
        a.alias = p.size() > 4 ? p[4] : std::string();
        m_nextArticleId = std::max(m_nextArticleId, a.id + 1);
        m_articles.push_back(a);
    });
}

} // namespace sq::fakes
