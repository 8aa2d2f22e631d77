#include "net/HttpEngine.h"

namespace sq {

// Transfers are not wired yet: every operation fails with an empty result for now.
struct HttpEngine::Impl {};

HttpEngine::HttpEngine() : m_impl(std::make_unique<Impl>()) {}
HttpEngine::~HttpEngine() = default;

std::string HttpEngine::request(AccessMode, const std::string&, const RequestOptions&) { return {}; }
std::string HttpEngine::requestThreaded(const std::string&, const RequestOptions&) { return {}; }
std::string HttpEngine::fetchBytes(const std::string&) { return {}; }
ExchangeResult HttpEngine::threadedExchange(const std::string&, bool, const std::string&, const std::string&, double,
                                            bool, const std::atomic<bool>*)
{
    return {};
}
void HttpEngine::reset() {}
void HttpEngine::setEventPump(std::function<void()>) {}
void HttpEngine::setCaFile(const std::string&) {}
void HttpEngine::clearSharedCookies() {}

} // namespace sq
