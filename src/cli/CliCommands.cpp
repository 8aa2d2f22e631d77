#include "cli/CliCommands.h"

#include "app/CategoryTreeData.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "article/ArticlePipeline.h"
#include "article/RunPools.h"
#include "cli/RunCommand.h"
#include "cms/AdminLogin.h"
#include "cms/CategoryReader.h"
#include "cms/Publisher.h"
#include "cms/SiteMaintenance.h"
#include "support/TextModel.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <random>

namespace sq {

namespace {

const char* const kUsage =
    "usage: sitequill-cli login|categories|publish --dir DIR --site N [FILE...]  or  sitequill-cli run --dir DIR";

struct Arguments {
    std::string command;
    std::filesystem::path dir;
    std::string site; // UTF-8
    std::vector<std::string> files; // UTF-8 paths
};

bool parseArguments(const std::vector<std::string>& args, Arguments& parsed, std::string& problem)
{
    if (args.empty()) {
        problem = kUsage;
        return false;
    }
    parsed.command = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--dir" || a == "--site") {
            if (i + 1 >= args.size()) {
                problem = "missing value after " + a;
                return false;
            }
            if (a == "--dir")
                parsed.dir = std::filesystem::path(args[++i]);
            else
                parsed.site = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            problem = "unknown option " + a;
            return false;
        } else {
            parsed.files.push_back(a);
        }
    }
    if (parsed.command != "login" && parsed.command != "categories" && parsed.command != "publish") {
        problem = "unknown command \"" + parsed.command + "\"; " + kUsage;
        return false;
    }
    if (parsed.dir.empty() || parsed.site.empty()) {
        problem = std::string("--dir and --site are required; ") + kUsage;
        return false;
    }
    if (parsed.command == "publish" && parsed.files.empty()) {
        problem = "publish needs at least one article file";
        return false;
    }
    if (parsed.command != "publish" && !parsed.files.empty()) {
        problem = "unexpected argument " + parsed.files.front();
        return false;
    }
    return true;
}

// The row of the site named by position (1-based), domain or "domain(user)"; -1 when none.
int findSite(const SiteList& list, const std::string& nameUtf8)
{
    const bool numeric = !nameUtf8.empty() && std::all_of(nameUtf8.begin(), nameUtf8.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
    if (numeric) {
        const long n = nameUtf8.size() > 9 ? 0 : std::stol(nameUtf8);
        return list.valid(static_cast<int>(n) - 1) ? static_cast<int>(n) - 1 : -1;
    }
    const std::string name = fromUtf8(nameUtf8);
    for (int i = 0; i < list.count(); ++i) {
        if (list.at(i).rowText() == name || list.at(i).domain == name)
            return i;
    }
    return -1;
}

// One line of text for the terminal: internal text to UTF-8, line breaks flattened, cut short.
std::string oneLine(const std::string& text, std::size_t maxBytes = 300)
{
    std::string s = toUtf8(text);
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    if (s.size() > maxBytes) {
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut; // never split a UTF-8 character
        s = s.substr(0, cut) + "...";
    }
    return s;
}

class CliRun {
public:
    CliRun(const Arguments& args, std::ostream& out, std::ostream& err) : m_args(args), m_out(out), m_err(err) {}

    int run()
    {
        if (!std::filesystem::is_directory(m_args.dir))
            return fail("no such directory: " + m_args.dir.string());
        const auto settings = settingsFilePath(m_args.dir);
        if (!std::filesystem::exists(settings))
            return fail("no settings file in " + m_args.dir.string());
        SettingsStore store;
        if (!store.open(settings, StoreMode::InMemory))
            return fail("cannot read " + settings.string());
        loadSites(store, m_list);
        const int row = findSite(m_list, m_args.site);
        if (row < 0)
            return fail("no site \"" + m_args.site + "\" among the " + std::to_string(m_list.count()) +
                        " sites of the settings file");
        m_row = row;
        m_profile = &m_list.at(row);
        m_site = std::make_unique<CmsSite>(*m_profile, m_http);
        m_label = toUtf8(m_profile->rowText());

        if (m_args.command == "login")
            return commandLogin();
        if (m_args.command == "categories")
            return commandCategories();
        return commandPublish();
    }

private:
    int fail(const std::string& reason)
    {
        m_err << "sitequill-cli: " << reason << "\n";
        return 1;
    }

    // Logs in, trying up to `tries` times.
    bool logIn(int tries)
    {
        for (int i = 0; i < tries; ++i) {
            if (login(*m_site, m_args.dir))
                return true;
        }
        return false;
    }

    int loginFailure()
    {
        return fail("login to " + m_label + " failed; the back end's answer is in " +
                    runFilePath(m_args.dir, loginFailedFileName()).string());
    }

    int commandLogin()
    {
        if (!logIn(1))
            return loginFailure();
        m_out << "logged in: " << m_label << "\n";
        return 0;
    }

    int commandCategories()
    {
        if (!logIn(2))
            return loginFailure();
        std::vector<CategoryEntry> entries;
        for (int attempt = 0; attempt < 3 && entries.empty(); ++attempt)
            entries = readCategories(*m_site);
        if (entries.empty())
            return fail("no categories read from " + m_label);
        for (const auto& e : entries) {
            m_out << std::string(static_cast<std::size_t>(std::max(0, e.level - 1)) * 2, ' ') << toUtf8(e.name) << " ["
                  << e.cid << "]" << (e.disabled ? " (disabled)" : "") << "\n";
        }
        return 0;
    }

    int commandPublish()
    {
        if (!logIn(3))
            return loginFailure();
        // The article pipeline as a run prepares it: the site's lists loaded, its ticked categories
        // drawn. Titles come from the file names (custom title lists belong to a group update), and
        // no outside text service is connected here.
        SiteProfile& p = *m_profile;
        p.customTitles = false;
        RunPools pools;
        const std::pair<const std::string*, ListSettingRun*> lists[] = {
            {&p.keywordGroup, &p.keywordGroupRun},       {&p.tagGroup, &p.tagGroupRun},
            {&p.authorGroup, &p.authorGroupRun},         {&p.bodyKeywordList, &p.bodyKeywordRun},
            {&p.tailKeywordList, &p.tailKeywordRun},     {&p.titleKeywordList, &p.titleKeywordRun}};
        for (const auto& [text, run] : lists)
            loadListSetting(*text, *run, pools);
        p.categoryIdList = parseCategoryIds(p.categoryIds);
        std::mt19937 rng(std::random_device{}());
        ArticleContext ctx{p, m_row + 1, rng, pools, nullptr,
                           [this](std::string line) { m_out << "note: " << oneLine(line) << "\n"; }, nullptr, {}};

        ArticleAddressBook addresses(m_args.dir);
        int failures = 0;
        for (const std::string& file : m_args.files) {
            const std::string path = fromUtf8(file);
            if (!std::filesystem::is_regular_file(std::filesystem::path(file))) {
                m_err << "sitequill-cli: no such file: " << file << "\n";
                ++failures;
                continue;
            }
            p.currentCategoryId = 0;
            ArticleDraft draft;
            if (prepareArticle(ctx, path, draft) != PrepareOutcome::Ready) {
                m_err << "sitequill-cli: " << file << ": not published: the article is empty or was skipped\n";
                ++failures;
                continue;
            }
            if (p.currentCategoryId <= 0) {
                m_err << "sitequill-cli: " << file << ": no category: tick one for the site or mark the file name "
                      << "with [#id#]\n";
                ++failures;
                continue;
            }
            std::string answer;
            if (!publishArticle(*m_site, draft.title, draft.body, answer)) {
                m_err << "sitequill-cli: " << file << ": not published; back end answer: "
                      << (answer.empty() ? std::string("(none)") : oneLine(answer)) << "\n";
                ++failures;
                continue;
            }
            std::string index;
            recordArticleAddress(index, *m_site, addresses, draft.title);
            m_out << "published: " << toUtf8(draft.title) << " [" << p.currentCategoryId << "]\n";
        }
        if (failures > 0)
            return fail(std::to_string(failures) + " of " + std::to_string(m_args.files.size()) +
                        " articles not published");
        return 0;
    }

    const Arguments& m_args;
    std::ostream& m_out;
    std::ostream& m_err;
    SiteList m_list;
    int m_row = -1;
    SiteProfile* m_profile = nullptr;
    HttpEngine m_http;
    std::unique_ptr<CmsSite> m_site;
    std::string m_label;
};

} // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty() && args[0] == "run")
        return runGroupUpdateCommand(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    Arguments parsed;
    std::string problem;
    if (!parseArguments(args, parsed, problem)) {
        err << "sitequill-cli: " << problem << "\n";
        return 2;
    }
    CliRun run(parsed, out, err);
    return run.run();
}

} // namespace sq
