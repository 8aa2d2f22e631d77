#pragma once
// One run of the service chosen in the text-service window, with the window's current values (not
// the loaded settings), its service addresses included: always with write-back, no log lines and no
// word limit.

#include "services/TextServiceClients.h"
#include "services/TextServiceSettings.h"

#include <string>

namespace sq {

enum class ServiceChoice { BaiduKeywords, IflytekKeywords, Keywords5118, Rewrite };

struct ServiceSelection {
    ServiceChoice choice = ServiceChoice::BaiduKeywords;
    int rewriteType = 0;        // 0 5118 word replacement, 1 5118 rewriting, 2 Quenby
    std::string rewriteKey;     // the key of the selected rewriting type
    TextServiceSettings values; // credentials, targets, version, withTitle, over-limit mode, addresses
};

// The result text of the service; title and body hold what it wrote back. When the result is empty,
// *failure (when given) receives why: the text the client's failure line ends with, never empty.
std::string runSelectedService(TextServiceClients& clients, const ServiceSelection& selection, std::string& title,
                               std::string& body, const TextServiceCall& call = {}, std::string* failure = nullptr);

// The sub-folder that folder processing writes the service's results to.
std::string serviceFolderName(ServiceChoice choice);

} // namespace sq
