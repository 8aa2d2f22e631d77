#pragma once
// A fake back end on 127.0.0.1 and a site record pointing at it, for the admin client tests.

#include "FakeTwcms.h"
#include "cms/CmsSite.h"
#include "cms/Publisher.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <string>

namespace sq::testing {

inline std::string readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class CmsFixture : public ::testing::Test {
protected:
    // Credentials are internal texts here; the fake gets them as UTF-8.
    void startFake(const std::string& password = "admin888", bool gbk = false)
    {
        stopFake();
        fakes::FakeTwcmsOptions options;
        options.password = toUtf8(password);
        options.gbk = gbk;
        fake = std::make_unique<fakes::FakeTwcms>(options);
        ASSERT_TRUE(fake->start());
        site = newSite(password, gbk ? 1 : 0);
    }

    void stopFake()
    {
        site.reset();
        if (fake)
            fake->stop();
    }

    std::unique_ptr<CmsSite> newSite(const std::string& password, int encoding)
    {
        auto s = makeSessionSite(fake->host(), "admin", password, encoding, "admin", false);
        s->timeoutLimit = 5;
        return s;
    }

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        runDir = std::filesystem::temp_directory_path() /
                 ("sq-cms-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                  std::to_string(::getpid()));
        std::filesystem::remove_all(runDir);
        std::filesystem::create_directories(runDir);
    }

    void TearDown() override
    {
        site.reset(); // closes its connections, so the fake stops at once
        if (fake)
            fake->stop();
        std::filesystem::remove_all(runDir);
    }

    // The article of the given texts with the metadata of `article`.
    ArticleDraft draftOf(const std::string& title, const std::string& body) const
    {
        ArticleDraft draft = article;
        draft.title = title;
        draft.body = body;
        return draft;
    }
    // Sends draftOf(title, body) through s; answer receives the back end's answer. True when confirmed.
    bool publish(CmsSite& s, const std::string& title, const std::string& body, std::string& answer,
                 PublishOutcome* outcome = nullptr) const
    {
        PublishOutcome local;
        PublishOutcome& out = outcome ? *outcome : local;
        const bool confirmed = publishArticle(s, draftOf(title, body), out) == PublishResult::Confirmed;
        answer = out.answer;
        return confirmed;
    }

    // The metadata (category, alias, tags, author, keywords) of the articles publish() sends.
    ArticleDraft article;
    std::unique_ptr<fakes::FakeTwcms> fake;
    std::unique_ptr<CmsSite> site;
    std::filesystem::path runDir;
};

} // namespace sq::testing
