/*
 * Adapts the shared text service clients to the pipeline by supplying keys, targets and modes from
 * a settings copy guarded by m_mutex. Each call takes one snapshot through settings(), so a
 * concurrent setSettings cannot mix old and new values within a call. The keyword calls work on
 * copies of the article, while the rewrite calls pass the caller's title and body on so they can
 * be changed.
 */
#include "services/PipelineTextServices.h"

namespace sq {

PipelineTextServices::PipelineTextServices(TextServiceClients& clients) : m_clients(clients)
{
    // Hosts come from the default-constructed settings until the first setSettings.
    m_clients.setHosts(m_settings.hosts);
}

void PipelineTextServices::setSettings(const TextServiceSettings& settings)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_settings = settings;
    }
    // Hosts are set from the argument, outside the lock, so m_clients is not called while m_mutex
    // is held.
    m_clients.setHosts(settings.hosts);
}

TextServiceSettings PipelineTextServices::settings() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_settings;
}

// The pipeline's keyword calls read the article without writing back into it.
std::string PipelineTextServices::baiduKeywords(const std::string& title, const std::string& body, int n,
                                                const TextServiceCall& call)
{
    const TextServiceSettings s = settings();
    // The clients take non-const references, so the article is copied; raw is filled and
    // discarded.
    std::string t = title, b = body, raw;
    return m_clients.baiduKeywords(s.baiduAppId, s.baiduApiKey, s.baiduSecretKey, t, b, n, raw, call, s.baiduTarget);
}

std::string PipelineTextServices::iflytekKeywords(const std::string& title, const std::string& body, int n,
                                                  const TextServiceCall& call)
{
    const TextServiceSettings s = settings();
    std::string t = title, b = body, raw;
    return m_clients.iflytekKeywords(s.iflytekAppId, s.iflytekApiKey, t, b, n, raw, call, s.iflytekTarget);
}

std::string PipelineTextServices::keywords5118(const std::string& title, const std::string& body, int n,
                                               const TextServiceCall& call)
{
    const TextServiceSettings s = settings();
    std::string t = title, b = body, raw;
    return m_clients.keywords5118(s.coreword5118Key, t, b, n, raw, call, s.coreword5118Target);
}

std::string PipelineTextServices::rewrite5118(std::string& title, std::string& body, int rewriteMode,
                                              const TextServiceCall& call)
{
    const TextServiceSettings s = settings();
    std::string raw;
    // Mode 0 selects the swap key, every other mode the rewrite key; the mode itself is passed on
    // too.
    return m_clients.rewrite5118(rewriteMode == 0 ? s.swap5118Key : s.rewrite5118Key, title, body, raw, call,
                                 s.rewriteTitleToo, s.overLimitMode, rewriteMode);
}

std::string PipelineTextServices::rewriteQuenby(std::string& title, std::string& body, const TextServiceCall& call)
{
    const TextServiceSettings s = settings();
    std::string raw;
    // title and body are the caller's own and may come back rewritten.
    return m_clients.rewriteQuenby(s.quenbyKey, s.quenbyVersion, title, body, raw, call, s.rewriteTitleToo,
                                   s.overLimitMode);
}

bool PipelineTextServices::skipOnRewriteFailure() const
{
    // Read through a locked copy like every other setting.
    return settings().skipOnRewriteFailure;
}

} // namespace sq
