#pragma once
// The admin-session view of a site: its profile's login fields, the HTTP engine that carries the
// back end's session cookie, and the FORM_HASH of the last login page. Every admin request of a
// site goes through its CmsSite.

#include "app/SiteProfile.h"
#include "net/HttpEngine.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

class CmsSite {
public:
    // Borrows a stored profile and the engine that keeps its session for a whole run.
    CmsSite(SiteProfile& profile, HttpEngine& http);
    // A temporary record (interactive and batch tools): owns its profile and an engine on the
    // site's session (sessionKeyOf), so a login it makes is the site's login.
    explicit CmsSite(SiteProfile profile);
    ~CmsSite();
    CmsSite(const CmsSite&) = delete;
    CmsSite& operator=(const CmsSite&) = delete;

    SiteProfile& profile() { return *m_profile; }
    const SiteProfile& profile() const { return *m_profile; }
    HttpEngine& http() { return *m_http; }

    // The FORM_HASH value of the last login page (run-time only, never sent again).
    std::string formHash;
    // When above 0, no admin request of this site waits longer than this many seconds (a request
    // without its own time-out included). Lets a caller bound a whole operation, e.g. in tests.
    double timeoutLimit = 0;
    // When set, every admin request of this site ends with "" as soon as the flag turns true, also
    // in the middle of a transfer (a stop click, the program quitting).
    const std::atomic<bool>* stop = nullptr;

    // The reasons worth telling the user why requests of this site failed since the last call (an
    // answer past the size limit), one line each; the list is emptied.
    std::vector<std::string> takeFailureNotes();
    void addFailureNote(std::string note);

private:
    std::mutex m_notesMutex;
    std::vector<std::string> m_failureNotes;
    std::unique_ptr<SiteProfile> m_ownedProfile;
    std::unique_ptr<HttpEngine> m_ownedHttp;
    SiteProfile* m_profile;
    HttpEngine* m_http;
};

// A temporary site record built from the editor's texts: domain and admin path go through
// bareSiteAddress, every other field stays empty. (The editor reads its controls; this builds.)
std::unique_ptr<CmsSite> makeSessionSite(std::string_view domain, std::string_view user, std::string_view password,
                                         int siteEncoding, std::string_view adminPath, bool useHttps);

// The session key of a site identity: the domain (letter case ignored, as host names are) and the
// user. Every engine of a site is made with it, so a site keeps one login whatever asks for it.
std::string sessionKeyOf(const SiteProfile& profile);

// "http" ("https" when useHttps) + "://" + domain + "/" + adminPath. Every admin request address is
// this base followed by a path beginning "/index.php?u=".
std::string adminBaseUrl(const SiteProfile& profile);

// The transport every admin request uses, read at the moment of the request. The main window keeps
// it current from its access-mode combo; default: the threaded transport.
void setAdminAccessMode(AccessMode mode);
AccessMode adminAccessMode();

// One admin request: the admin base + path, through the site's engine, under the current mode. A
// failure note (why no answer came) and a server note (its server was slowed down) are also added
// to the site's failure notes.
HttpAnswer adminRequest(CmsSite& site, std::string_view path, const RequestOptions& options = {});

// Percent-encoding of a form value in the site's charset (UTF-8 bytes for siteEncoding 0, GBK
// bytes for 1).
std::string encodeFormValue(std::string_view value, int siteEncoding);

} // namespace sq
