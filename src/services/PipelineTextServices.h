#pragma once
// The text services as the article pipeline sees them: the clients driven with the loaded
// TextServiceSettings. The front end replaces the settings whenever they are loaded again; a call
// under way keeps the copy it started with.

#include "article/TextServices.h"
#include "services/TextServiceClients.h"
#include "services/TextServiceSettings.h"

#include <mutex>

namespace sq {

class PipelineTextServices : public TextServices {
public:
    // clients must outlive this object.
    explicit PipelineTextServices(TextServiceClients& clients);

    // Takes new settings (thread-safe) and hands their host addresses to the clients.
    void setSettings(const TextServiceSettings& settings);
    TextServiceSettings settings() const;

    std::string baiduKeywords(const std::string& title, const std::string& body, int n,
                              const TextServiceCall& call) override;
    std::string iflytekKeywords(const std::string& title, const std::string& body, int n,
                                const TextServiceCall& call) override;
    std::string keywords5118(const std::string& title, const std::string& body, int n,
                             const TextServiceCall& call) override;
    std::string rewrite5118(std::string& title, std::string& body, int rewriteMode,
                            const TextServiceCall& call) override;
    std::string rewriteQuenby(std::string& title, std::string& body, const TextServiceCall& call) override;
    bool skipOnRewriteFailure() const override;

private:
    TextServiceClients& m_clients;
    mutable std::mutex m_mutex;
    TextServiceSettings m_settings;
};

} // namespace sq
