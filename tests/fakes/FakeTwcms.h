#pragma once
// An in-process stand-in for a TWCMS admin back end, served by cpp-httplib on 127.0.0.1.
// It answers the admin requests the client sends (login, category page, publish, picture upload,
// article index, sitemap, caches, category create/delete, article delete), keeps a small state
// (categories, articles, tags, pictures), records every request byte for byte, and has switches for
// the faults the client must survive. Texts handed to and from this class are UTF-8; on the wire the
// site charset setting decides between UTF-8 and GBK.
//
// What it stores is what the real back end (TWCMS 2.0.3 on MySQL, utf8 tables, sql_mode '') stores:
// - the title as trim(strip_tags(title)) in a char(80) column; author varchar(20), source
//   varchar(150), seo_keywords and seo_description trim(strip_tags()) in varchar(80) / (255), the
//   body trimmed. A too long value is cut to the column's characters silently; a char column
//   gives its value back without trailing spaces.
// - utf8 columns hold at most three bytes a character: every character beyond U+FFFF is stored as
//   "????" (the connection sends the bytes as binary, each byte of the four becomes "?"). A GBK
//   site stores each four-byte GB18030 sequence that way too.
// - the add request checks, in this order: category chosen, title not empty, body of five bytes or
//   more, category exists, alias; then it walks the tags and only then stores the article.
// - tags: the list is trimmed of ", \t\n\r\0\x0B", split on the ASCII comma only, the first five
//   items taken, each trimmed, empty ones skipped. A tag is looked up by its full name (letter case
//   and trailing spaces ignored, utf8_general_ci); a missing one is inserted into the char(10),
//   UNIQUE name column at once (no transaction), i.e. cut to 10 characters. So a second article with
//   the same tag of more than 10 characters misses the lookup and its insert fails: the whole add
//   ends with the exception handler's answer {"kp_error":"[程序异常] : MySQL Query Error: INSERT ...
//   Duplicate entry '<cut name>' for key 'name' File: ... [482]"}, JSON-encoded (\uXXXX, "\/").
// - uploads: a picture upload is recorded as an attachment of the account with article id 0. The
//   next article that account saves takes every such attachment; when it sends an empty pic and
//   one of them is a picture, the first one's "_thumb.jpg" becomes its thumbnail. An add that fails
//   leaves them waiting; the admin has no way to delete them.

#include "LoopbackServer.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace sq::fakes {

struct RecordedRequest {
    std::string method;
    std::string target; // path and query exactly as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // raw bytes
    std::string remoteAddress;

    // First header of that name (letter case ignored), or empty.
    std::string header(const std::string& name) const;
};

enum class FakeFault {
    None,
    SlowAnswer,        // every answer waits slowAnswerMs first
    TimeOut,           // no answer until the server stops (or ten minutes)
    Http500,           // status 500 with an error page
    Garbage,           // status 200 with binary junk
    Truncated,         // the connection drops after the first third of the answer
    ExpiredSession,    // every session cookie is treated as unknown
    NoFormHash,        // the login page lacks the FORM_HASH input (and the login does not check it)
    RemoteImageFailure, // publishing with isremote=1 reports one remote picture that could not be fetched
    GbkUnderUtf8Header, // bodies in GBK (pages declare it in their meta tag) under a "charset=UTF-8" header
    StoreThenDrop       // a publish is stored, then the connection is dropped without any answer
};

struct FakeCategory {
    int cid = 0;
    int upid = 0;
    std::string name; // UTF-8
    bool channel = false; // a channel cannot take articles: its option is disabled
    std::string alias, intro, seoTitle, seoKeywords, seoDescription, cateTpl, showTpl;
};

struct FakeArticle {
    int id = 0;
    int cid = 0;
    std::string title; // UTF-8, like all texts below
    std::string content, alias, tags, author, source, views, seoKeywords, seoDescription, pic;
    std::vector<std::string> flags; // the flag[] values sent, empty ones included
    bool remote = false;
    // A delete naming a category that does not exist removed the article's comments, attachments and
    // tag links and then failed, as the real back end does: the article is left half deleted.
    bool stripped = false;
    std::string user; // the account whose session published it
    std::vector<std::string> attachments; // stored paths of the uploads the article took
};

// A row of the tag table: the name as stored (at most 10 characters) and how many articles use it.
struct FakeTag {
    int tagid = 0;
    std::string name; // UTF-8
    int count = 0;
};

// A picture upload: the account that made it and the article that took it (0: none yet).
struct FakeAttachment {
    int aid = 0;
    std::string path; // "upload/article/YYYYMM/DD/name.jpg"
    std::string user;
    int articleId = 0;
};

// Failed logins per client address and the lock-outs they led to. As the real back end: a wrong
// password counts one for the address; from maxFailedLogins on, every login from it is refused
// ("啊哦，请15分钟之后再试！", before the password is looked at) until lockoutSeconds have passed.
// A fake has a guard of its own; the sites of one shared server share theirs (FakeSharedServer),
// so a lock-out there holds for every site of the server.
struct FakeLoginGuard {
    std::mutex mutex; // guards both maps
    std::map<std::string, int> failed;
    std::map<std::string, std::int64_t> lockedUntil; // seconds since the epoch

    int failedLogins(const std::string& address);
    bool lockedOut(const std::string& address);
};

struct FakeTwcmsOptions {
    std::string user = "admin";
    std::string password = "admin888";
    bool gbk = false;                  // site charset: GBK instead of UTF-8
    std::string formHash = "083d2a4ee6588f55";
    int maxFailedLogins = 8;           // failed logins from one address before the lockout
    int lockoutSeconds = 900;
    std::string stateDir;              // when set, categories and articles are kept in files there
    std::shared_ptr<FakeLoginGuard> loginGuard; // when set, shared with other sites of one server
};

// A handler of every request of a server: the raw body comes as the third argument.
using FakeServe = std::function<void(const httplib::Request&, httplib::Response&, std::string body)>;
// Routes every GET and POST of the server to serve, with the raw bytes of form and multipart bodies.
void routeEveryRequest(httplib::Server& server, FakeServe serve);

class FakeTwcms {
public:
    explicit FakeTwcms(FakeTwcmsOptions options = {});
    ~FakeTwcms();
    FakeTwcms(const FakeTwcms&) = delete;
    FakeTwcms& operator=(const FakeTwcms&) = delete;

    // Listens on 127.0.0.1 (port 0 = any free port). False when the port cannot be bound, also
    // when another fake or program already listens on it.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }
    // "127.0.0.1:<port>": what a site record takes as its domain.
    std::string host() const;

    // Connection refused: stops listening, keeping the port number; resume() listens on it again.
    void refuseConnections();
    bool resume();

    void setFault(FakeFault fault);
    FakeFault fault() const;
    void setSlowAnswerMs(int ms);
    void setGbk(bool gbk);
    // The only account becomes user/password; sessions of other accounts end.
    void setCredentials(const std::string& user, const std::string& password);
    // One more account that may log in (each session belongs to the account that logged in).
    void addUser(const std::string& user, const std::string& password);
    void expireSessions();
    void clearLockout();
    void setRecording(bool on);

    std::vector<RecordedRequest> requests() const;
    // The last recorded request whose target contains the text, or an empty record.
    RecordedRequest lastRequest(const std::string& targetPart) const;
    std::size_t countRequests(const std::string& targetPart) const;
    void clearRequests();

    std::vector<FakeCategory> categories() const;
    void setCategories(std::vector<FakeCategory> categories);
    std::vector<FakeArticle> articles() const;
    // Adds an article directly (as if published earlier); returns its id.
    int addArticle(int cid, const std::string& title, const std::string& alias = {});
    // Bytes received by the picture upload, by stored path ("upload/article/...").
    std::map<std::string, std::string> uploads() const;
    // The uploads in the order they came, with the article each is attached to.
    std::vector<FakeAttachment> attachments() const;
    std::vector<FakeTag> tags() const;
    // Serves the bytes at the path (e.g. "/pics/a.jpg") to anyone, no login needed.
    void serveFile(const std::string& path, std::string bytes, const std::string& contentType);

    // The category drop-down of the article page, as served (UTF-8).
    std::string categorySelectHtml() const;

    // Answers one request as this site (what its own server does; a shared server calls it for the
    // sites it hosts).
    void serve(const httplib::Request& hreq, httplib::Response& res, std::string body);

private:
    struct Reply {
        int status = 200;
        std::string body; // UTF-8 (converted to the wire charset by handle) unless raw
        std::string contentType;
        std::string setCookie;
        bool raw = false; // body already in wire bytes
        bool drop = false; // close the connection instead of answering
    };

    Reply handle(const RecordedRequest& req); // takes the lock; the reply comes back in wire bytes
    Reply route(const RecordedRequest& req);  // with the lock held
    Reply handleLogin(const RecordedRequest& req, bool isPost);
    Reply handlePublish(const std::map<std::string, std::vector<std::string>>& form, const std::string& user);
    // The longest alias the back end keeps; a longer one is cut.
    static constexpr std::size_t kAliasLimit = 50;
    // The tag walk of an add: the stored names in order, or the failure answer in `failure`.
    std::vector<std::string> storeTags(const std::string& sent, Reply& failure);
    Reply handleUpload(const RecordedRequest& req, const std::string& user);
    Reply handleCreateCategory(const std::map<std::string, std::vector<std::string>>& form);
    // Deletes the first record that matches and confirms with done; missing when there is none.
    template <typename List, typename Pred>
    Reply eraseRecord(List& list, Pred matches, const char* missing, const char* done);
    // One page (20 rows, newest first) of the admin article list; a page past the last shows the last.
    Reply articleIndexPage(int page) const;
    // The back end's check of an alias against its rules and the site's other aliases: the refusal
    // text, or empty when the alias may be used.
    std::string aliasRefusal(const std::string& alias) const;
    Reply articleAddPage() const;
    std::map<std::string, std::vector<std::string>> parseForm(const std::string& body) const;
    // The account of the request's session cookie, or empty when it has none that is known.
    std::string sessionUser(const RecordedRequest& req) const;
    std::string wireCharset() const;
    std::string toWire(const std::string& utf8) const;
    std::string fromWire(const std::string& wire) const;
    std::string charsetName() const;
    void saveState() const;
    void loadState();
    void waitInterruptibly(int ms);
    bool listenOn(int port);

    FakeTwcmsOptions m_options;
    LoopbackServer m_http;
    int m_port = 0;

    mutable std::mutex m_mutex; // guards everything below
    FakeFault m_fault = FakeFault::None;
    int m_slowAnswerMs = 300;
    bool m_recording = true;
    std::vector<RecordedRequest> m_requests;
    std::map<std::string, std::string> m_users;    // user -> password
    std::map<std::string, std::string> m_sessions; // session token -> user
    std::shared_ptr<FakeLoginGuard> m_loginGuard;
    std::vector<FakeCategory> m_categories;
    std::vector<FakeArticle> m_articles;
    int m_nextArticleId = 1;
    std::map<std::string, std::string> m_uploads;
    std::vector<FakeAttachment> m_attachments;
    std::vector<FakeTag> m_tags;
    int m_nextTagId = 1;
    std::map<std::string, std::pair<std::string, std::string>> m_files;

    std::mutex m_waitMutex;
    std::condition_variable m_waitCv;
    bool m_stopping = false;
};

} // namespace sq::fakes
