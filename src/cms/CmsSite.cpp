/*
 * Holds one site's profile and HTTP engine, either borrowed or owned, and routes every admin
 * request through adminRequest. That function builds the URL from the profile, caps the timeout at
 * the site's limit, adds the site's stop flag, and uses the process-wide access mode. Any failure
 * or server note is recorded on the site for takeFailureNotes.
 */
#include "cms/CmsSite.h"

#include "support/Encoding.h"
#include "support/TextHelpers.h"

#include <atomic>
#include <utility>

namespace sq {

namespace {
// One mode shared by every site and thread; it is stored as an int so it can be atomic.
std::atomic<int> g_accessMode{static_cast<int>(AccessMode::Threaded)};
}

CmsSite::CmsSite(SiteProfile& profile, HttpEngine& http) : m_profile(&profile), m_http(&http) {}

// The engine is built from *m_ownedProfile, so m_ownedProfile must be declared before m_ownedHttp:
// members are initialized in declaration order.
CmsSite::CmsSite(SiteProfile profile)
    : m_ownedProfile(std::make_unique<SiteProfile>(std::move(profile))),
      m_ownedHttp(std::make_unique<HttpEngine>(sessionKeyOf(*m_ownedProfile))),
      m_profile(m_ownedProfile.get()), m_http(m_ownedHttp.get())
{
}

CmsSite::~CmsSite() = default;

std::unique_ptr<CmsSite> makeSessionSite(std::string_view domain, std::string_view user, std::string_view password,
                                         int siteEncoding, std::string_view adminPath, bool useHttps)
{
    SiteProfile p;
    p.domain = bareSiteAddress(domain);
    p.user = std::string(user);
    p.password = std::string(password);
    p.siteEncoding = siteEncoding;
    p.adminPath = bareSiteAddress(adminPath);
    p.useHttps = useHttps;
    return std::make_unique<CmsSite>(std::move(p));
}

std::string sessionKeyOf(const SiteProfile& profile)
{
    // Only the domain is lowercased. "Example.com" and "example.com" with the same user share one
    // key, while users differing in case do not.
    return toLowerAscii(profile.domain) + "\n" + profile.user;
}

std::string adminBaseUrl(const SiteProfile& profile)
{
    return std::string(profile.useHttps ? "https" : "http") + "://" + profile.domain + "/" + profile.adminPath;
}

void setAdminAccessMode(AccessMode mode)
{
    g_accessMode.store(static_cast<int>(mode));
}

AccessMode adminAccessMode()
{
    return static_cast<AccessMode>(g_accessMode.load());
}

std::vector<std::string> CmsSite::takeFailureNotes()
{
    std::lock_guard<std::mutex> guard(m_notesMutex);
    // The list is emptied under the lock, so each note is handed out once even with several
    // threads adding notes.
    return std::exchange(m_failureNotes, {});
}

void CmsSite::addFailureNote(std::string note)
{
    std::lock_guard<std::mutex> guard(m_notesMutex);
    m_failureNotes.push_back(std::move(note));
}

HttpAnswer adminRequest(CmsSite& site, std::string_view path, const RequestOptions& options)
{
    const std::string url = adminBaseUrl(site.profile()) + std::string(path);
    RequestOptions sent = options;
    // A limit of 15 turns a requested 30 into 15 and an unset timeout (0) into 15, but leaves a
    // requested 10 as it is.
    if (site.timeoutLimit > 0 && (options.timeoutSeconds <= 0 || options.timeoutSeconds > site.timeoutLimit))
        sent.timeoutSeconds = site.timeoutLimit;
    // A stop flag given in the options takes precedence over the site's.
    if (!sent.stop)
        sent.stop = site.stop;
    HttpAnswer answer = site.http().request(adminAccessMode(), url, sent);
    if (!answer.failureNote.empty())
        site.addFailureNote(answer.failureNote);
    if (!answer.serverNote.empty())
        site.addFailureNote(answer.serverNote);
    return answer;
}

std::string encodeFormValue(std::string_view value, int siteEncoding)
{
    return urlEncodeForm(value, siteEncoding == 0);
}

} // namespace sq
