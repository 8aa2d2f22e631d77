/*
 * Runs one service chosen in a ServiceSelection and names the folder its results go to.
 * runSelectedService puts the selection's own addresses in force for this thread with a
 * ScopedCallHosts. Inside that scope, runChosen sends the call to the matching TextServiceClients
 * method, always with write-back and no word limit. Afterwards, raw becomes the failure reason,
 * but only when the result is empty.
 */
#include "services/SelectedService.h"

namespace sq {

namespace {

// The keyword calls pass 0 as maxWords, which means no limit, and true for writeBack, so title and
// body get either the words or the failure reason. The client fills raw, and a failed call leaves
// its reason there.
std::string runChosen(TextServiceClients& clients, const ServiceSelection& selection, std::string& title,
                      std::string& body, const TextServiceCall& call, std::string& raw)
{
    const TextServiceSettings& v = selection.values;
    switch (selection.choice) {
    case ServiceChoice::BaiduKeywords:
        return clients.baiduKeywords(v.baiduAppId, v.baiduApiKey, v.baiduSecretKey, title, body, 0, raw, call,
                                     v.baiduTarget, true);
    case ServiceChoice::IflytekKeywords:
        return clients.iflytekKeywords(v.iflytekAppId, v.iflytekApiKey, title, body, 0, raw, call, v.iflytekTarget,
                                       true);
    case ServiceChoice::Keywords5118:
        return clients.keywords5118(v.coreword5118Key, title, body, 0, raw, call, v.coreword5118Target, true);
    case ServiceChoice::Rewrite:
        // Only rewriteType 2 selects Quenby. Any other value goes to rewrite5118 as its
        // rewriteMode. Both take selection.rewriteKey, not the key fields of the settings.
        if (selection.rewriteType == 2)
            return clients.rewriteQuenby(selection.rewriteKey, v.quenbyVersion, title, body, raw, call,
                                         v.rewriteTitleToo, v.overLimitMode);
        return clients.rewrite5118(selection.rewriteKey, title, body, raw, call, v.rewriteTitleToo, v.overLimitMode,
                                   selection.rewriteType);
    }
    // Reached only for a choice outside the four enumerators, which gives an empty result with raw
    // untouched.
    return {};
}

} // namespace

std::string runSelectedService(TextServiceClients& clients, const ServiceSelection& selection, std::string& title,
                               std::string& body, const TextServiceCall& call, std::string* failure)
{
    std::string raw;
    std::string result;
    {
        // The window's addresses serve this call only; a run in progress keeps the loaded ones.
        const ScopedCallHosts hosts(clients, selection.values.hosts);
        // The block ends the host override before failure is filled, so later calls on this thread
        // use the clients' set addresses again.
        result = runChosen(clients, selection, title, body, call, raw);
    }
    // On success the client cleared raw, but failure is still set explicitly to the empty text so
    // that an earlier value is not left behind.
    if (failure)
        *failure = result.empty() ? raw : std::string();
    return result;
}

std::string serviceFolderName(ServiceChoice choice)
{
    switch (choice) {
    case ServiceChoice::BaiduKeywords:
        return "百度分词";
    case ServiceChoice::IflytekKeywords:
        return "讯飞分词";
    case ServiceChoice::Keywords5118:
        return "5118分词";
    case ServiceChoice::Rewrite:
        // Both rewrite services, and any value outside the enum, share the folder name below.
        break;
    }
    return "5118智能原创";
}

} // namespace sq
