#pragma once
// What the article step tests share: a site with its run context, a recording log, fake text services,
// and a scratch folder whose files are named and filled by internal (GB18030) text.

#include "article/ArticleContext.h"
#include "article/RunPools.h"
#include "support/TextModel.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace sq::test {

struct SiteFixture {
    SiteProfile site;
    RunPools pools;
    std::mt19937 rng{12345};
    std::vector<std::string> lines;
    ArticleContext ctx{site, 0, rng, pools, nullptr, [this](std::string m) { lines.push_back(std::move(m)); }, nullptr, {}};

    // Loads an inline list setting (items joined by CR LF) into run.
    void list(ListSettingRun& run, const std::vector<std::string>& items)
    {
        std::string text;
        for (const auto& item : items)
            text += (text.empty() ? "" : "\r\n") + item;
        loadListSetting(text, run, pools);
    }
};

// Answers fixed texts and records what it was asked.
class FakeTextServices : public TextServices {
public:
    std::string keywordAnswer = "kw1,kw2";
    std::string rewriteAnswer = "ok"; // empty: the rewriting fails
    bool skip = false;
    std::vector<std::string> calls;

    std::string baiduKeywords(const std::string& title, const std::string&, int n, const TextServiceCall& call) override
    {
        return record("baidu", title, n, call);
    }
    std::string iflytekKeywords(const std::string& title, const std::string&, int n, const TextServiceCall& call) override
    {
        return record("iflytek", title, n, call);
    }
    std::string keywords5118(const std::string& title, const std::string&, int n, const TextServiceCall& call) override
    {
        return record("5118", title, n, call);
    }
    std::string rewrite5118(std::string& title, std::string& body, int mode, const TextServiceCall&) override
    {
        calls.push_back("rewrite5118 mode " + std::to_string(mode));
        return rewrite(title, body);
    }
    std::string rewriteQuenby(std::string& title, std::string& body, const TextServiceCall&) override
    {
        calls.push_back("quenby");
        return rewrite(title, body);
    }
    bool skipOnRewriteFailure() const override { return skip; }

private:
    std::string record(const std::string& what, const std::string& title, int n, const TextServiceCall& call)
    {
        calls.push_back(what + " " + title + " " + std::to_string(n));
        call.write(what + " for site " + std::to_string(call.siteIndex));
        return keywordAnswer;
    }
    std::string rewrite(std::string& title, std::string& body)
    {
        if (rewriteAnswer.empty())
            return {};
        title = "R" + title;
        body = "R" + body;
        return rewriteAnswer;
    }
};

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sq-shape-XXXXXX").string();
        m_path = mkdtemp(tmpl.data());
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Writes content (internal text) as GBK bytes; returns the file's path as internal text.
    std::string file(const std::string& name, const std::string& content) const
    {
        std::ofstream(std::filesystem::path(m_path) / toUtf8(name), std::ios::binary) << content;
        return path() + "/" + name;
    }
    std::string folder(const std::string& name) const
    {
        std::filesystem::create_directory(std::filesystem::path(m_path) / toUtf8(name));
        return path() + "/" + name;
    }
    std::string path() const { return fromUtf8(m_path); }

private:
    std::string m_path;
};

} // namespace sq::test
