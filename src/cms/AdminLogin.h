#pragma once
// Logging in to a site's admin back end the way a browser does: fetch the login page, take its
// FORM_HASH, post the user name and password with it. The session cookie stays in the site's engine.

#include "cms/CmsSite.h"

#include <filesystem>
#include <string>

namespace sq {

// Name of the file (in the run directory) that receives the answer of the last failed login.
std::string loginFailedFileName();

// One GET and one POST, no retries. True when the answer holds a success marker. On failure the
// answer (its charset declaration changed to gb2312) replaces runDir/登录失败.htm. `answer`, when
// given, receives the back end's answer to the POST. When the site's stop flag is set once the GET
// is over, the credentials are not sent and nothing is written (false).
bool login(CmsSite& site, const std::filesystem::path& runDir, std::string* answer = nullptr);

// What a failed login's answer says, as far as trying again goes.
enum class LoginRefusal {
    Credentials, // the back end refused the user name or password: trying again only counts towards its lock-out
    LockedOut,   // the back end locks this address out after too many wrong passwords (15 minutes)
    Other        // no answer, a gateway's or proxy's page, an expired form...: may be tried again later
};
// The refusal in the answer to the login POST (internal text). The back end answers in JSON
// {"name":"<field>", "message":"..."}: "...请15分钟之后再试！" for a lock-out, "name":"username" or
// "name":"password" for any other refusal of the credentials (an expired form excepted).
LoginRefusal loginRefusalOf(const std::string& answer);

// The login form body: FORM_HASH, username and password, each value percent-encoded in the
// site's charset.
std::string loginFormBody(const std::string& formHash, const SiteProfile& profile);

// Writes text (internal GB18030 bytes) to runDir/name, replacing the file as a whole (one writer at a
// time, the new file renamed over the old); missing folders of runDir are created. name passes
// through safeFileName; at most kMaxAnswerBytes are written. False when the file cannot be written.
bool writeRunFile(const std::filesystem::path& runDir, const std::string& name, const std::string& text);

// The path of runDir/name with the internal-text name converted for the file system.
std::filesystem::path runFilePath(const std::filesystem::path& runDir, const std::string& name);

} // namespace sq
