#pragma once
// Service clients pointed at the fake text services on 127.0.0.1, with a fixed clock and a call that
// records its log lines (site 1).

#include "FakeTextServices.h"

#include "net/ServerGate.h"
#include "services/TextServiceClients.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sq {

class ServiceFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // Many calls go to one dead port in a row: short back-offs let each meet the refusal itself,
        // so its line gives that reason (the pacing of servers is tested on its own).
        GatePolicy quick;
        quick.backoffBaseMs = 20;
        quick.backoffMaxMs = 200;
        processGate().setPolicy(quick);
        ASSERT_TRUE(fake.start());
        clients.setHosts(hostsAt(fake.baseUrl()));
        clients.setClock([] { return std::string("1700000000"); });
    }
    void TearDown() override { processGate().setPolicy(GatePolicy{}); }

    static ServiceHosts hostsAt(const std::string& url) { return {url, url, url, url}; }

    // A call of site 1 whose log lines land in `lines`.
    TextServiceCall logged()
    {
        return {1, [this](std::string line) { lines.push_back(std::move(line)); }, nullptr, {}, nullptr};
    }

    // The one request made to path (the test fails when there is not exactly one).
    fakes::RecordedRequest onlyRequest(const std::string& path)
    {
        const auto all = fake.requestsTo(path);
        EXPECT_EQ(all.size(), 1u) << path;
        return all.empty() ? fakes::RecordedRequest{} : all.front();
    }

    // A port on 127.0.0.1 with nothing listening: every request fails there.
    static std::string closedPortUrl()
    {
        fakes::FakeTextServices gone;
        gone.start();
        const std::string url = gone.baseUrl();
        gone.stop();
        return url;
    }

    fakes::FakeTextServices fake;
    TextServiceClients clients;
    std::vector<std::string> lines;
    std::string raw;
};

// Internal text of UTF-8 and back, for comparing with what the fake saw.
inline std::string u8(const std::string& gb)
{
    return toUtf8(gb);
}

} // namespace sq
