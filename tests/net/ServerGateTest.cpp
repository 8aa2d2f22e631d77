#include "net/ServerGate.h"

#include "FakeSharedServer.h"
#include "FakeTwcms.h"
#include "net/HttpEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace sq;

namespace {

// A gate on a clock the test moves by hand.
struct ManualGate {
    std::int64_t clock = 1000;
    ServerGate gate{[this] { return clock; }, [](const std::string& host) { return host == "nowhere" ? "" : "10.0.0.1"; },
                    7};
};

TEST(ServerGateTest, AtMostTheLimitOfRequestsPerServer)
{
    ManualGate m;
    m.gate.setLimit(3);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(m.gate.tryEnter("a:80"), 0);
    EXPECT_GT(m.gate.tryEnter("a:80"), 0);
    EXPECT_EQ(m.gate.tryEnter("b:80"), 0); // another server has its own slots
    m.gate.leave("a:80", ServerSignal::Good, m.clock);
    EXPECT_EQ(m.gate.tryEnter("a:80"), 0);
    EXPECT_EQ(m.gate.state("a:80").inFlight, 3);
}

TEST(ServerGateTest, BusyAnswersBackOffExponentiallyAndGoodAnswersRecover)
{
    ManualGate m;
    GatePolicy policy;
    policy.limit = 4;
    policy.backoffBaseMs = 1000;
    policy.recoverAfter = 2;
    m.gate.setPolicy(policy);
    const std::string s = "a:80";

    // Four requests in flight when the server says it is overloaded: the first busy answer slows it
    // down (half to all of the base delay, half the limit); the other three were sent before that
    // and belong to the same episode.
    const std::int64_t sent = m.clock;
    for (int n = 0; n < 4; ++n)
        ASSERT_EQ(m.gate.tryEnter(s), 0);
    m.clock += 10;
    EXPECT_FALSE(m.gate.leave(s, ServerSignal::Busy, sent, 0, "502").empty());
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(m.gate.leave(s, ServerSignal::Busy, sent).empty());
    ServerState st = m.gate.state(s);
    EXPECT_EQ(st.allowed, 2);
    EXPECT_EQ(st.busyStreak, 1);
    const std::int64_t first = st.resumeAtMs - m.clock;
    EXPECT_GE(first, 500);
    EXPECT_LE(first, 1000);
    EXPECT_EQ(m.gate.tryEnter(s), first); // nothing goes before the pause is over

    // The next busy answer of a request sent after the pause doubles it.
    m.clock = st.resumeAtMs;
    ASSERT_EQ(m.gate.tryEnter(s), 0);
    m.gate.leave(s, ServerSignal::Busy, m.clock);
    st = m.gate.state(s);
    EXPECT_GE(st.resumeAtMs - m.clock, 1000);
    EXPECT_LE(st.resumeAtMs - m.clock, 2000);
    EXPECT_EQ(st.allowed, 1);

    // A Retry-After longer than the back-off wins.
    m.clock = st.resumeAtMs;
    ASSERT_EQ(m.gate.tryEnter(s), 0);
    m.gate.leave(s, ServerSignal::Busy, m.clock, 30000, "503");
    EXPECT_EQ(m.gate.state(s).resumeAtMs - m.clock, 30000);

    // Good answers: the streak ends at once, the limit comes back one slot per two good answers.
    m.clock += 30000;
    for (int n = 0; n < 6; ++n) {
        ASSERT_EQ(m.gate.tryEnter(s), 0);
        m.gate.leave(s, ServerSignal::Good, m.clock);
    }
    st = m.gate.state(s);
    EXPECT_EQ(st.busyStreak, 0);
    EXPECT_EQ(st.allowed, 4);
    // A stop or a failure that says nothing of the load changes nothing.
    ASSERT_EQ(m.gate.tryEnter(s), 0);
    EXPECT_TRUE(m.gate.leave(s, ServerSignal::Nothing, m.clock).empty());
    EXPECT_EQ(m.gate.state(s).allowed, 4);
}

// Busy signals without a good answer between them make a streak; a run gives the server up once the
// streak lasts the policy's time. A good answer, or a long silence, ends it.
TEST(ServerGateTest, AStreakOfBusySignalsIsGivenUpAfterItsTime)
{
    ManualGate m;
    GatePolicy policy;
    policy.backoffBaseMs = 1000;
    policy.backoffMaxMs = 4000;
    policy.giveUpAfterMs = 10000;
    m.gate.setPolicy(policy);
    const std::string s = "a:80";
    const auto busyAnswer = [&] {
        m.clock = std::max(m.clock, m.gate.state(s).resumeAtMs);
        ASSERT_EQ(m.gate.tryEnter(s), 0);
        m.gate.leave(s, ServerSignal::Busy, m.clock);
    };
    EXPECT_EQ(m.gate.failingForMs(s), 0);
    busyAnswer();
    EXPECT_EQ(m.gate.state(s).failingSinceMs, m.clock);
    while (m.gate.failingForMs(s) < 10000) {
        EXPECT_FALSE(m.gate.givenUp(s));
        busyAnswer();
    }
    EXPECT_TRUE(m.gate.givenUp(s));

    m.clock = m.gate.state(s).resumeAtMs;
    ASSERT_EQ(m.gate.tryEnter(s), 0);
    m.gate.leave(s, ServerSignal::Good, m.clock);
    EXPECT_EQ(m.gate.failingForMs(s), 0);
    EXPECT_FALSE(m.gate.givenUp(s));

    // Nobody asked the server for two longest back-offs: an old streak says nothing of it now.
    busyAnswer();
    m.clock += 5000;
    busyAnswer();
    EXPECT_EQ(m.gate.failingForMs(s), 5000);
    m.clock += 2 * 4000 + 1;
    EXPECT_EQ(m.gate.failingForMs(s), 0);
    busyAnswer();
    EXPECT_EQ(m.gate.failingForMs(s), 0); // a new streak
}

// A request that may wait a little is held back at once by a longer back-off; a full server's slot
// is waited for whatever the patience.
TEST(ServerGateTest, AnImpatientRequestIsHeldBackByALongBackoff)
{
    ManualGate m;
    m.gate.setLimit(1);
    const std::string s = "a:80";
    EXPECT_EQ(m.gate.enter(s, nullptr, nullptr, 0), GateEntry::Entered);
    m.gate.leave(s, ServerSignal::Busy, m.clock);
    const std::int64_t left = m.gate.state(s).resumeAtMs - m.clock;
    ASSERT_GT(left, 100);
    EXPECT_EQ(m.gate.enter(s, nullptr, nullptr, 100), GateEntry::HeldBack);
    EXPECT_EQ(m.gate.state(s).inFlight, 0);
    m.clock += left;
    EXPECT_EQ(m.gate.enter(s, nullptr, nullptr, 0), GateEntry::Entered);
}

// An engine's request to a server that refused the last one, while it backs off for a minute:
// told at once, marked as never sent, with the wait in its note; a long job's engine waits.
TEST(ServerGateTest, AUsersRequestFailsAtOnceWhileItsServerBacksOff)
{
    fakes::FakeTwcms site;
    ASSERT_TRUE(site.start());
    const std::string url = "http://127.0.0.1:" + std::to_string(site.port()) + "/admin/index.php";
    site.refuseConnections();
    GatePolicy slow;
    slow.backoffBaseMs = 60000;
    slow.backoffMaxMs = 60000;
    processGate().setPolicy(slow);

    HttpEngine engine;
    const HttpAnswer refused = engine.request(AccessMode::Component, url);
    EXPECT_FALSE(refused.received);
    EXPECT_TRUE(refused.notSent);
    EXPECT_FALSE(refused.serverNote.empty());

    const HttpAnswer held = engine.request(AccessMode::Component, url);
    EXPECT_FALSE(held.received);
    EXPECT_TRUE(held.notSent);
    EXPECT_NE(held.failureNote.find("秒内不再向它发请求"), std::string::npos) << held.failureNote;

    HttpEngine patient;
    patient.setBackoffPatience(kWaitOutAnyBackoff);
    std::atomic<bool> waiting{false};
    std::atomic<bool> stop{false};
    patient.setServerWaitFlag(&waiting);
    RequestOptions options;
    options.stop = &stop;
    std::thread t([&] { patient.request(AccessMode::Component, url, options); });
    for (int n = 0; n < 400 && !waiting.load(); ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(waiting.load());
    stop = true;
    t.join();
    processGate().setPolicy(GatePolicy{});
}

TEST(ServerGateTest, RequestsAreGroupedByResolvedAddressOrProxy)
{
    ManualGate m;
    EXPECT_EQ(m.gate.serverOf("http://a.example/admin/index.php?u=x", ""), "10.0.0.1:80");
    EXPECT_EQ(m.gate.serverOf("https://B.example/", ""), "10.0.0.1:443");
    EXPECT_EQ(m.gate.serverOf("c.example:8080/admin", ""), "10.0.0.1:8080");
    EXPECT_EQ(m.gate.serverOf("http://nowhere:81/", ""), "nowhere:81");
    EXPECT_EQ(m.gate.serverOf("http://a.example/", "socks5://127.0.0.1:1080"), "proxy socks5://127.0.0.1:1080");

    ServerGate real;
    EXPECT_EQ(real.serverOf("http://127.0.0.1:9/x", ""), "127.0.0.1:9");
    EXPECT_EQ(real.serverOf("http://site1.localhost:9/x", ""), "127.0.0.1:9");
    EXPECT_EQ(real.serverOf("http://Site2.LOCALHOST:9/x", ""), "127.0.0.1:9");
}

TEST(ServerGateTest, StatusSignals)
{
    const std::map<int, ServerSignal> table = {{200, ServerSignal::Good}, {404, ServerSignal::Good},
                                               {500, ServerSignal::Good}, {429, ServerSignal::Busy},
                                               {502, ServerSignal::Busy}, {503, ServerSignal::Busy},
                                               {504, ServerSignal::Busy}};
    for (const auto& [status, signal] : table)
        EXPECT_EQ(signalOfStatus(status), signal) << status;
}

TEST(ServerGateTest, WaitingIsToldAndEndsWithAStop)
{
    ServerGate gate;
    gate.setLimit(1);
    ASSERT_EQ(gate.enter("a:80", nullptr, nullptr), GateEntry::Entered);
    std::atomic<bool> stop{false};
    std::atomic<bool> waiting{false};
    std::atomic<GateEntry> entered{GateEntry::Entered};
    std::thread t([&] { entered = gate.enter("a:80", &stop, &waiting); });
    for (int n = 0; n < 200 && !waiting.load(); ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(waiting.load());
    stop = true;
    t.join();
    EXPECT_EQ(entered.load(), GateEntry::Stopped);
    EXPECT_FALSE(waiting.load());
}

// Many engines, one small server: every request passes the process gate, so the server never has
// more requests than its workers and its gateway never turns one away, and all are answered.
TEST(ServerGateTest, EnginesKeepASharedServerWithinItsWorkers)
{
    fakes::FakeSharedServerOptions options;
    options.workers = 4;
    options.backlog = 2;
    options.workMs = 20;
    fakes::FakeSharedServer server(options);
    for (int n = 0; n < 10; ++n)
        server.addSite("site" + std::to_string(n) + ".localhost");
    ASSERT_TRUE(server.start());
    HttpEngine::setServerLimit(4);

    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int n = 0; n < 30; ++n)
        clients.emplace_back([&, n] {
            HttpEngine engine;
            const std::string url = "http://" + server.domainOf("site" + std::to_string(n % 10) + ".localhost") +
                                    "/admin/index.php?u=index-login";
            for (int k = 0; k < 3; ++k)
                answered += engine.request(AccessMode::Component, url).status == 200 ? 1 : 0;
        });
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(answered.load(), 90);
    EXPECT_EQ(server.badGatewayAnswers(), 0);
    EXPECT_LE(server.peakBusyWorkers(), 4);
}

} // namespace
