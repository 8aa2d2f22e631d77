// Group update speed as a user meets it. Articles are real-looking Chinese pages of 5-20 KB, shaped
// on the way out (first-line title, paragraphs, built-in keywords, body, tail and title keyword
// insertion, pinyin alias). The fake back ends run in a child process and answer after a set delay
// (0, 20 and 100 ms, as PHP back ends do). Each publisher scenario runs in a process of its own, so
// its CPU time and peak memory are the publisher's alone.
//
// Figures per delay: the publisher's rate, the ideal rate for that delay and concurrency (sites at
// once / (round trips per article x delay), with the round trips the publisher really sent), and the
// rate of a bare libcurl client that sends the same requests per article at the same concurrency.
// Then the publish ledger's share of the publisher's CPU per shaped article: the same articles at
// 0 ms, ledger off and on in alternating rounds (so drifts of a shared machine fall on both). Then
// 1 000 sites with 50 at once (the sites share 50 back ends, each under a path of its own): rate and
// peak memory.
//
// Usage: engine_load_bench [SCALE]   (articles per site are multiplied by SCALE, default 1)

#include "FakeTwcms.h"
#include "app/SiteList.h"
#include "cms/CmsSite.h"
#include "engine/RunController.h"
#include "support/BuiltinDictionary.h"
#include "support/RandomText.h"
#include "support/TextModel.h"

#include <curl/curl.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kBackEnds = 50;
constexpr int kAtOnce = 50;
// Rounds of the ledger's share, each once with and once without the ledger.
constexpr int kLedgerRounds = 4;

double cpuSeconds(const rusage& u)
{
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double selfCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

bool readAll(int fd, void* buf, std::size_t n)
{
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t got = read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* buf, std::size_t n)
{
    return write(fd, buf, n) == static_cast<ssize_t>(n);
}

// --- the fake back ends -----------------------------------------------------------------------------

// Child process: kBackEnds fakes. Commands on the pipe: a delay in ms (>= 0) sets every fake's answer
// delay and clears the request counts (answered with 0); -1 asks for the requests since then.
[[noreturn]] void serveFakes(int toParent, int fromParent)
{
    std::vector<std::unique_ptr<sq::fakes::FakeTwcms>> fakes;
    for (int i = 0; i < kBackEnds; ++i) {
        auto f = std::make_unique<sq::fakes::FakeTwcms>();
        if (!f->start())
            _exit(3);
        const int port = f->port();
        if (!writeAll(toParent, &port, sizeof port))
            _exit(3);
        fakes.push_back(std::move(f));
    }
    int command = 0;
    while (readAll(fromParent, &command, sizeof command)) {
        long answer = 0;
        for (auto& f : fakes) {
            if (command >= 0) {
                f->setSlowAnswerMs(command);
                f->setFault(command > 0 ? sq::fakes::FakeFault::SlowAnswer : sq::fakes::FakeFault::None);
                f->clearRequests();
            } else {
                answer += static_cast<long>(f->requests().size());
            }
        }
        if (!writeAll(toParent, &answer, sizeof answer))
            break;
    }
    for (auto& f : fakes)
        f->stop();
    _exit(0);
}

class BackEnds {
public:
    bool start()
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return false;
        m_child = fork();
        if (m_child == 0) {
            close(up[0]);
            close(down[1]);
            serveFakes(up[1], down[0]);
        }
        close(up[1]);
        close(down[0]);
        m_in = up[0];
        m_out = down[1];
        for (int i = 0; i < kBackEnds; ++i) {
            int port = 0;
            if (!readAll(m_in, &port, sizeof port))
                return false;
            m_ports.push_back(port);
        }
        return true;
    }
    ~BackEnds()
    {
        if (m_out >= 0)
            close(m_out);
        if (m_child > 0)
            waitpid(m_child, nullptr, 0);
    }
    long command(int c)
    {
        long answer = -1;
        if (!writeAll(m_out, &c, sizeof c) || !readAll(m_in, &answer, sizeof answer))
            return -1;
        return answer;
    }
    void setDelay(int ms) { command(ms); }
    long requests() { return command(-1); }
    int port(int i) const { return m_ports[static_cast<std::size_t>(i % kBackEnds)]; }

private:
    pid_t m_child = -1;
    int m_in = -1;
    int m_out = -1;
    std::vector<int> m_ports;
};

// --- articles ------------------------------------------------------------------------------------------

// A page of about size bytes: a title line, then paragraphs of dictionary words and common
// characters with some punctuation, a link and an image, in UTF-8 as a Linux editor saves it.
std::string makePage(std::size_t size, std::mt19937& rng)
{
    const auto& words = sq::BuiltinDictionary::instance().entries();
    const std::string_view chars = sq::chineseCharTable(0);
    auto word = [&] {
        return std::string(words[static_cast<std::size_t>(sq::randomBetween(0, int(words.size()) - 1, rng))]);
    };
    auto character = [&] {
        return std::string(chars.substr(
            static_cast<std::size_t>(sq::randomBetween(0, static_cast<int>(chars.size() / 2) - 1, rng)) * 2, 2));
    };
    std::string text = word() + word() + word() + "\r\n";
    while (text.size() < size) {
        text += "<p>";
        const int n = sq::randomBetween(30, 90, rng);
        for (int i = 0; i < n; ++i) {
            text += sq::randomBetween(0, 2, rng) < 2 ? word() : character();
            if (i % 12 == 11)
                text += "，";
        }
        if (sq::randomBetween(0, 5, rng) == 0)
            text += "<a href=\"https://example.com/news/" + std::to_string(text.size()) + ".html\">" + word() + "</a>";
        if (sq::randomBetween(0, 9, rng) == 0)
            text += "<img src=\"/upload/" + std::to_string(text.size()) + ".jpg\" alt=\"" + word() + "\" />";
        text += "。</p>\r\n";
    }
    return sq::toUtf8(text);
}

// Writes perSite pages of 5-20 KB into a folder per site, numbered from 0.
void writeArticles(const fs::path& root, int sites, int perSite)
{
    std::mt19937 rng(7);
    for (int s = 0; s < sites; ++s) {
        const fs::path folder = root / ("site" + std::to_string(s));
        fs::create_directories(folder);
        for (int n = 0; n < perSite; ++n) {
            const auto size = static_cast<std::size_t>(sq::randomBetween(5 * 1024, 20 * 1024, rng));
            std::ofstream(folder / ("a" + std::to_string(n) + ".txt"), std::ios::binary) << makePage(size, rng);
        }
    }
}

// A site as a user sets it up for search engines.
sq::SiteProfile shapedSite(const std::string& domain, const fs::path& folder)
{
    sq::SiteProfile p;
    p.enabled = true;
    p.domain = domain;
    p.user = "admin";
    p.password = "admin888";
    p.adminPath = "admin";
    p.articleDir = sq::fromUtf8(folder.string());
    p.fileFilter = "*.txt";
    p.categoryIds = "2";
    p.firstLineTitle = true;
    p.paragraphTags = true;
    p.keywordMode = 1; // built-in keywords
    p.keywordCountMin = 3;
    p.keywordCountMax = 6;
    p.tagMode = 1;
    p.tagCountMin = 2;
    p.tagCountMax = 4;
    p.authorGroup = "编辑部\r\n本站";
    p.viewsMin = 10;
    p.viewsMax = 500;
    p.aliasMode = 1; // pinyin initials of the title
    p.bodyKeywordInsert = p.bodyKeywordChangeEach = true;
    p.bodyKeywordList = "网站建设\r\n搜索优化\r\n内容营销";
    p.bodyInsertCountMin = 2;
    p.bodyInsertCountMax = 4;
    p.tailKeywordInsert = true;
    p.tailKeywordList = "相关阅读\r\n更多资讯";
    p.tailInsertCountMin = 1;
    p.tailInsertCountMax = 2;
    p.titleKeywordInsert = true;
    p.titleKeywordList = "行业新闻\r\n专题";
    p.titleInsertProbability = 50;
    p.titleInsertPosition = 2;
    p.titleInsertSeparator = "_";
    return p;
}

// --- the publisher --------------------------------------------------------------------------------

struct PublisherResult {
    int published = 0;
    int articles = 0;
    double seconds = 0;
    double cpu = 0; // of the run alone
    double peakRssMb = 0; // of the whole process
    long requests = 0;
    double rate() const { return seconds > 0 ? published / seconds : 0; }
};

// One group update in a child process: sites sites, atOnce at a time, perSite articles each, with the
// publish ledger unless told otherwise. With more sites than back ends, sites share back ends under
// paths of their own.
PublisherResult runPublisher(BackEnds& backEnds, const fs::path& root, int sites, int perSite, int delayMs,
                             bool ledger = true, const std::string& tag = {})
{
    PublisherResult result;
    result.articles = sites * perSite;
    const fs::path dir = root / ("run-" + std::to_string(sites) + "-" + std::to_string(delayMs) + tag);
    writeArticles(dir / "articles", sites, perSite);
    backEnds.setDelay(delayMs);

    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFd[0]);
        sq::SiteList list;
        for (int s = 0; s < sites; ++s) {
            std::string domain = "127.0.0.1:" + std::to_string(backEnds.port(s));
            if (sites > kBackEnds)
                domain += "/s" + std::to_string(s);
            list.append(shapedSite(domain, dir / "articles" / ("site" + std::to_string(s))));
        }
        sq::setAdminAccessMode(sq::AccessMode::Component);
        sq::RunOptionValues values;
        values.independentMode = true;
        values.concurrentSites = kAtOnce;
        values.cycleIntervalSeconds = 0;
        sq::RunOptions options(values);
        // SQ_BENCH_LOG=1 prints the run's log lines (to look into a run that published nothing).
        struct LogSink : sq::NullRunSink {
            bool print = std::getenv("SQ_BENCH_LOG") != nullptr;
            void logLine(const std::string& time, const std::string& label, const std::string& message) override
            {
                if (print)
                    std::fprintf(stderr, "%s\t%s\t%s\n", time.c_str(), sq::toUtf8(label).c_str(), sq::toUtf8(message).c_str());
            }
        } sink;
        sq::RunController controller(list, nullptr, dir, options, sink);
        controller.setLedgerEnabled(ledger);
        const double cpu0 = selfCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const int published = controller.run(false).publishedTotal;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = selfCpuSeconds() - cpu0;
        const bool ok = writeAll(pipeFd[1], &published, sizeof published) && writeAll(pipeFd[1], &seconds, sizeof seconds) &&
                        writeAll(pipeFd[1], &cpu, sizeof cpu);
        _exit(ok ? 0 : 1);
    }
    close(pipeFd[1]);
    const bool got = readAll(pipeFd[0], &result.published, sizeof result.published) &&
                     readAll(pipeFd[0], &result.seconds, sizeof result.seconds) &&
                     readAll(pipeFd[0], &result.cpu, sizeof result.cpu);
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    result.requests = backEnds.requests();
    if (!std::getenv("SQ_BENCH_LOG"))
        fs::remove_all(dir);
    if (!got)
        std::fprintf(stderr, "publisher run failed (%d sites, %d ms)\n", sites, delayMs);
    if (result.published != result.articles)
        std::fprintf(stderr, "published %d of %d articles (%d sites, %d ms)\n", result.published, result.articles,
                     sites, delayMs);
    return result;
}

// --- the bare libcurl client ---------------------------------------------------------------------------

std::size_t collect(char* data, std::size_t size, std::size_t n, void* out)
{
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Per site: the login page and the login, then per article the publish post (a form of the same
// size as the publisher's) and the article index, on one keep-alive connection with its cookies.
void rawSite(int port, int perSite, const std::vector<std::string>& bodies, std::atomic<int>& done)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return;
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/admin/index.php?u=";
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    std::string answer;
    const std::string confirmed = sq::toUtf8("发布完成");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    auto get = [&](const std::string& url) {
        answer.clear();
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        return curl_easy_perform(curl) == CURLE_OK;
    };
    auto post = [&](const std::string& url, const std::string& body) {
        answer.clear();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        return curl_easy_perform(curl) == CURLE_OK;
    };
    bool ok = get(base + "index-login") &&
              post(base + "index-login", "FORM_HASH=083d2a4ee6588f55&username=admin&password=admin888");
    for (int n = 0; ok && n < perSite; ++n) {
        // Every article gets an alias of its own, as the back end refuses one that is taken.
        const std::string alias = "raw" + std::to_string(port) + "x" + std::to_string(n);
        ok = post(base + "article-add-ajax-1", bodies[static_cast<std::size_t>(n) % bodies.size()] + alias) &&
             answer.find(confirmed) != std::string::npos && get(base + "article-index&r=1");
        if (ok)
            done.fetch_add(1);
    }
    curl_easy_cleanup(curl);
}

// Publish forms: a shaped-size page, URL-encoded as the publisher sends it.
std::vector<std::string> rawBodies()
{
    std::mt19937 rng(11);
    std::vector<std::string> bodies;
    CURL* curl = curl_easy_init();
    for (int i = 0; i < 8; ++i) {
        const std::string page = makePage(static_cast<std::size_t>(sq::randomBetween(5 * 1024, 20 * 1024, rng)), rng);
        char* escaped = curl_easy_escape(curl, page.data(), static_cast<int>(page.size()));
        bodies.push_back("cid=2&title=%E6%96%87%E7%AB%A0" + std::to_string(i) + "&content=" + escaped +
                         "&tags=a%2Cb&author=%E4%BD%9C%E8%80%85&source=&views=10&iscomment=0"
                         "&seo_keywords=a%2Cb%2Cc&seo_description=&isremote=0&alias=");
        curl_free(escaped);
    }
    curl_easy_cleanup(curl);
    return bodies;
}

double rawRate(BackEnds& backEnds, int perSite, int delayMs, const std::vector<std::string>& bodies)
{
    backEnds.setDelay(delayMs);
    std::atomic<int> done{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int s = 0; s < kAtOnce; ++s)
        threads.emplace_back(rawSite, backEnds.port(s), perSite, std::cref(bodies), std::ref(done));
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (done.load() != kAtOnce * perSite)
        std::fprintf(stderr, "raw client: %d of %d articles (%d ms)\n", done.load(), kAtOnce * perSite, delayMs);
    return done.load() / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int scale = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const fs::path root = fs::temp_directory_path() / ("sq-engine-load-" + std::to_string(getpid()));
    const std::vector<std::string> bodies = rawBodies();

    struct Delay {
        int ms;
        int perSite;
    };
    for (const Delay d : {Delay{0, 20}, Delay{20, 20}, Delay{100, 6}}) {
        const int perSite = d.perSite * scale;
        // Fresh back ends for every scenario: aliases taken in an earlier one would be refused.
        BackEnds backEnds;
        if (!backEnds.start()) {
            std::fprintf(stderr, "fake back ends did not start\n");
            return 1;
        }
        const PublisherResult pub = runPublisher(backEnds, root, kAtOnce, perSite, d.ms);
        const double raw = rawRate(backEnds, perSite, d.ms, bodies);
        const std::string tag = std::to_string(d.ms) + "ms";
        const double roundTrips = pub.published ? static_cast<double>(pub.requests) / pub.published : 0;
        std::printf("BENCH engine.rate%s %.1f /s\n", tag.c_str(), pub.rate());
        std::printf("BENCH engine.rawRate%s %.1f /s\n", tag.c_str(), raw);
        std::printf("BENCH engine.rawRatio%s %.2f x\n", tag.c_str(), raw > 0 ? pub.rate() / raw : 0);
        std::printf("BENCH engine.roundTrips%s %.2f /article\n", tag.c_str(), roundTrips);
        if (d.ms > 0) {
            const double ideal = kAtOnce / (roundTrips * d.ms / 1000.0);
            std::printf("BENCH engine.idealRate%s %.1f /s\n", tag.c_str(), ideal);
            std::printf("BENCH engine.idealRatio%s %.2f x\n", tag.c_str(), pub.rate() / ideal);
        } else {
            std::printf("BENCH engine.cpuPerShapedArticle %.3f ms\n",
                        pub.published ? pub.cpu * 1000.0 / pub.published : 0.0);
            std::printf("BENCH engine.peakRss50 %.1f MB\n", pub.peakRssMb);
        }
        std::fflush(stdout);
    }

    // The ledger's share: fresh back ends for every run, as the same titles give the same aliases.
    PublisherResult on, off;
    for (int round = 0; round < kLedgerRounds; ++round) {
        const bool ledgerFirst = round % 2 == 0;
        for (const bool ledger : {ledgerFirst, !ledgerFirst}) {
            BackEnds backEnds;
            if (!backEnds.start()) {
                std::fprintf(stderr, "fake back ends did not start\n");
                return 1;
            }
            const PublisherResult r = runPublisher(backEnds, root, kAtOnce, 20 * scale, 0, ledger,
                                                   (ledger ? "-on" : "-off") + std::to_string(round));
            PublisherResult& sum = ledger ? on : off;
            sum.published += r.published;
            sum.cpu += r.cpu;
        }
    }
    const double cpuOn = on.published ? on.cpu * 1000.0 / on.published : 0.0;
    const double cpuOff = off.published ? off.cpu * 1000.0 / off.published : 0.0;
    std::printf("BENCH ledger.cpuPerShapedArticle %.3f ms\n", cpuOn - cpuOff);
    std::printf("BENCH ledger.cpuShareShaped %.1f %%\n", cpuOn > 0 ? 100.0 * (cpuOn - cpuOff) / cpuOn : 0.0);
    std::fflush(stdout);

    BackEnds backEnds;
    if (!backEnds.start()) {
        std::fprintf(stderr, "fake back ends did not start\n");
        return 1;
    }
    const PublisherResult many = runPublisher(backEnds, root, 1000, 3 * scale, 20);
    std::printf("BENCH engine.rate1000 %.1f /s\n", many.rate());
    std::printf("BENCH engine.peakRss1000 %.1f MB\n", many.peakRssMb);
    fs::remove_all(root);
    curl_global_cleanup();
    return 0;
}
