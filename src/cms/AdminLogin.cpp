#include "cms/AdminLogin.h"

#include "support/HtmlScanner.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <fstream>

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
    std::error_code ec;
    std::filesystem::create_directories(runDir, ec);
    std::ofstream out(runFilePath(runDir, name), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

std::string loginFormBody(const std::string& formHash, const SiteProfile& profile)
{
    const int enc = profile.siteEncoding;
    return "FORM_HASH=" + encodeFormValue(formHash, enc) + "&username=" + encodeFormValue(profile.user, enc) +
           "&password=" + encodeFormValue(profile.password, enc);
}

bool login(CmsSite& site, const std::filesystem::path& runDir, std::string* answerOut)
{
    const std::string path = "/index.php?u=index-login";
    RequestOptions get;
    get.timeoutSeconds = 30;
    const std::string page = adminRequest(site, path, get);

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
    const std::string answer = adminRequest(site, path, post);
    if (answerOut)
        *answerOut = answer;

    if (matchListItems(answer, "登录成功！|<script>top.location=", true))
        return true;
    writeRunFile(runDir, loginFailedFileName(), forceGb2312Charset(answer));
    return false;
}

} // namespace sq
