#include "cms/Publisher.h"

#include "cms/AliasRules.h"
#include "support/Encoding.h"
#include "support/HtmlScanner.h"
#include "support/RandomText.h"
#include "support/TextHelpers.h"

#include <chrono>
#include <random>

namespace sq {

namespace {

const char* const kBoundaryLine = "------WebKitFormBoundaryAAxBaVCxk2JR6rjH";
const char* const kMultipartType = "multipart/form-data; boundary=----WebKitFormBoundaryAAxBaVCxk2JR6rjH";
const char* const kUploadPath = "/index.php?u=attach-upload_image&type=pic&mid=2";
const char* const kUploadRefererPath = "/index.php?u=article-add&r=1460596744848";
const char* const kAutoSavePath = "/index.php?u=article-auto_save-ajax-1";

std::mt19937 clockSeededRng()
{
    std::random_device device;
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seq{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32), device()};
    return std::mt19937(seq);
}

// The src of the first <img> that has one, or empty.
std::string firstPictureAddress(const std::string& body)
{
    HtmlScanner scanner;
    ElementQuery query;
    query.attrNames = {"src"};
    query.attrValues = {""};
    const std::string img = scanner.findElements(body, "img", query);
    return img.empty() ? std::string() : scanner.attributeValue(img, "src");
}

} // namespace

bool bodyHasPicture(const std::string& body)
{
    for (const char* list : {"<img |.jpg", "<img |.jpeg", "<img |.png", "<img |.gif"}) {
        if (matchListItems(body, list))
            return true;
    }
    return false;
}

bool publishConfirmed(const std::string& answer)
{
    return answer.find("\"发布完成") != std::string::npos;
}

bool aliasRefused(const std::string& answer)
{
    return aliasRefusedAsTaken(answer) || answer.find("别名只能是 英文 数字 _") != std::string::npos;
}

std::string retryAlias(const std::string& alias, std::mt19937& rng)
{
    return aliasWithSuffix(alias, randomLetters(4, false, true, false, true, rng));
}

FormFields articleForm(const SiteProfile& profile, const std::string& title, const std::string& body,
                       const std::string* pic)
{
    std::mt19937 rng = clockSeededRng();
    FormFields form;
    form.add("cid", std::to_string(profile.currentCategoryId));
    form.add("title", title);
    form.add("content", body);
    form.add("alias", profile.articleAlias);
    form.add("tags", profile.articleTags);
    // Like a browser, only a ticked flag is sent.
    const bool flags[] = {profile.flagRecommend, profile.flagHot, profile.flagHeadline, profile.flagFeatured};
    for (int i = 0; i < 4; ++i) {
        if (flags[i])
            form.add("flag[]", std::to_string(i + 1));
    }
    if (profile.flagSlide && bodyHasPicture(body))
        form.add("flag[]", "5");
    form.add("author", profile.articleAuthor);
    form.add("source", profile.source);
    form.add("views", std::to_string(randomBetween(profile.viewsMin, profile.viewsMax, rng)));
    form.add("iscomment", "0");
    form.add("seo_keywords", profile.articleSeoKeywords);
    form.add("seo_description", title);
    form.add("isremote", profile.remoteImagesLocal ? "1" : "");
    if (pic)
        form.add("pic", *pic);
    return form;
}

bool publishArticle(CmsSite& site, const std::string& title, const std::string& body, std::string& answer)
{
    SiteProfile& profile = site.profile();
    if (profile.flagRandom) {
        std::mt19937 rng = clockSeededRng();
        for (bool* flag : {&profile.flagRecommend, &profile.flagHot, &profile.flagHeadline, &profile.flagFeatured,
                           &profile.flagSlide})
            *flag = randomBetween(1, 10, rng) > 5;
    }
    profile.articleAlias = acceptedAlias(profile.articleAlias);
    std::string pic;
    if (profile.autoThumbnail)
        pic = uploadThumbnail(site, firstPictureAddress(body));
    const FormFields form = articleForm(profile, title, body, profile.autoThumbnail ? &pic : nullptr);

    RequestOptions options;
    options.postText = form.encode(profile.siteEncoding, true);
    options.timeoutSeconds = profile.remoteImagesLocal ? 500 : 60;
    answer = adminRequest(site, "/index.php?u=article-add-ajax-1", options).body;
    return publishConfirmed(answer);
}

std::string thumbnailUploadBody(const std::string& pictureBytes, const std::string& fileName)
{
    // The picture goes in last, so bytes inside it are never taken for a placeholder.
    return std::string(kBoundaryLine) + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"" + fileName +
           ".jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" + pictureBytes + "\r\n" + kBoundaryLine + "--";
}

std::string uploadThumbnail(CmsSite& site, const std::string& pictureAddress)
{
    if (pictureAddress.find("://") == std::string::npos)
        return pictureAddress;

    HttpAnswer fetched = site.http().fetchBytes(pictureAddress);
    std::string note = std::move(fetched.failureNote);
    std::string bytes = std::move(fetched.body);
    if (bytes.empty()) {
        fetched = site.http().threadedExchange(pictureAddress, false, "", "", 0, false, site.stop);
        bytes = std::move(fetched.body);
        if (note.empty())
            note = std::move(fetched.failureNote);
    }
    if (bytes.empty() && !note.empty())
        site.addFailureNote(note);

    const std::string base = adminBaseUrl(site.profile());
    RequestOptions upload;
    upload.postBytes = thumbnailUploadBody(bytes, randomLetters(8));
    upload.referer = base + kUploadRefererPath;
    upload.contentType = kMultipartType;
    const std::string answer = adminRequest(site, kUploadPath, upload).body;

    long pos = 1;
    const std::string path = textBetween(answer, "\"", "\");</script>", pos, true, 0, 0, true);

    // The auto-save goes through a short-lived engine of its own; its answer does not matter.
    HttpEngine autoSaveEngine;
    RequestOptions autoSave;
    autoSave.stop = site.stop;
    autoSave.postText = "id=&color=&seo_title=&cid=9&title=&content=&alias=&tags=&intro=&pic=" + urlEncodeForm(path) +
                        "&author=" + urlEncodeForm(site.profile().articleAuthor) +
                        "&source=&views=0&seo_keywords=&seo_description=";
    autoSaveEngine.request(adminAccessMode(), base + kAutoSavePath, autoSave);
    return path;
}

} // namespace sq
