#include "cms/AdminLogin.h"

#include "app/AtomicFile.h"
#include "cms/LoginJournal.h"
#include "support/HtmlScanner.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <algorithm>
#include <mutex>

namespace sq {

std::string loginFailedFileName()
{
    return "登录失败.htm";
}

std::filesystem::path runFilePath(const std::filesystem::path& runDir, const std::string& name)
{
    return runDir / std::filesystem::path(toUtf8(safeFileName(name)));
}

bool writeRunFile(const std::filesystem::path& runDir, const std::string& name, const std::string& text)
{
    // Whole files from one writer at a time: two sites failing at once never interleave their pages,
    // and a reader (the failure viewer) never sees half a page.
    static std::mutex writers;
    std::lock_guard<std::mutex> guard(writers);
    std::error_code ec;
    std::filesystem::create_directories(runDir, ec);
    const std::string_view bounded(text.data(), std::min(text.size(), kMaxAnswerBytes));
    return writeFileAtomically(runFilePath(runDir, name), bounded);
}

std::string loginFormBody(const std::string& formHash, const SiteProfile& profile)
{
    const int enc = profile.siteEncoding;
    return "FORM_HASH=" + encodeFormValue(formHash, enc) + "&username=" + encodeFormValue(profile.user, enc) +
           "&password=" + encodeFormValue(profile.password, enc);
}

LoginRefusal loginRefusalOf(const std::string& answer)
{
    const auto has = [&](const char* text) { return answer.find(text) != std::string::npos; };
    if (has("分钟之后再试") || has("次数太多"))
        return LoginRefusal::LockedOut;
    // Only the back end's own JSON speaks of the credentials; a page in between (a gateway, a proxy)
    // says nothing about them.
    const bool backEndJson = has("\"message\"") && has("\"name\"");
    if (backEndJson && !has("表单") && (has("\"name\":\"password\"") || has("\"name\":\"username\"")))
        return LoginRefusal::Credentials;
    return LoginRefusal::Other;
}

bool login(CmsSite& site, const std::filesystem::path& runDir, std::string* answerOut)
{
    const std::string path = "/index.php?u=index-login";
    RequestOptions get;
    get.timeoutSeconds = 30;
    const std::string page = adminRequest(site, path, get).body;
    // Stopped: the credentials are not sent, and no failure page is written.
    if (site.stop && site.stop->load())
        return false;

    HtmlScanner scanner;
    ElementQuery query;
    query.attrNames = {"name"};
    query.attrValues = {"FORM_HASH"};
    const std::string input = scanner.findElements(page, "input", query);
    site.formHash = input.empty() ? std::string() : scanner.attributeValue(input, "value");

    RequestOptions post;
    post.postText = loginFormBody(site.formHash, site.profile());
    post.responseCharset = site.profile().siteEncoding == 0 ? 2 : 1;
    post.timeoutSeconds = 30;
    const std::string answer = adminRequest(site, path, post).body;
    if (answerOut)
        *answerOut = answer;

    const bool ok = matchListItems(answer, "登录成功！|<script>top.location=", true);
    if (const std::string trouble = noteLogin(runDir, site.profile(), ok, answer); !trouble.empty())
        site.addFailureNote(trouble);
    if (ok)
        return true;
    writeRunFile(runDir, loginFailedFileName(), forceGb2312Charset(answer));
    return false;
}

} // namespace sq
