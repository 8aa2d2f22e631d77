/*
 * Builds and sends a back end's article form, and uploads a thumbnail when the profile asks for
 * one. publishArticle checks the draft with refusalBeforeSending, gets a thumbnail through
 * thumbnailFor and uploadThumbnail, builds the fields with articleForm, and posts them through
 * adminRequest. It then reads the answer with publishResultOf. A PublishOutcome passed back in for
 * a retry carries the uploaded picture path and the dropped-character note across attempts, so
 * neither is produced twice.
 */
#include "cms/Publisher.h"

#include "cms/AliasRules.h"
#include "cms/StoredText.h"
#include "support/Encoding.h"
#include "support/HtmlScanner.h"
#include "support/RandomText.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <chrono>
#include <random>

namespace sq {

namespace {

// This is the multipart delimiter: "--" followed by the boundary parameter given in
// kMultipartType. The body must use this longer form.
const char* const kBoundaryLine = "------WebKitFormBoundaryAAxBaVCxk2JR6rjH";
const char* const kMultipartType = "multipart/form-data; boundary=----WebKitFormBoundaryAAxBaVCxk2JR6rjH";
const char* const kUploadPath = "/index.php?u=attach-upload_image&type=pic&mid=2";
const char* const kUploadRefererPath = "/index.php?u=article-add&r=1460596744848";
const char* const kAutoSavePath = "/index.php?u=article-auto_save-ajax-1";

// Seeds from both halves of the steady clock's tick count plus one random_device value, so
// generators made in quick succession still differ.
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

// Entries with no characters are skipped. For example, {A,"x"},{B,""},{C,"y"} gives the prefix
// followed by A“x”，C“y”.
std::string droppedCharactersNote(const std::vector<std::pair<std::string, std::string>>& fieldsAndCharacters)
{
    std::string parts;
    for (const auto& [field, characters] : fieldsAndCharacters) {
        if (!characters.empty())
            parts += (parts.empty() ? "" : "，") + field + "“" + characters + "”";
    }
    return parts.empty() ? parts : "去掉了站点存不下的字符：" + parts;
}

FormFields articleForm(const SiteProfile& profile, const ArticleDraft& draft, const std::string* pic,
                       std::string* droppedNote)
{
    // Drawn anew on every call, so each attempt sends a fresh views count.
    std::mt19937 rng = clockSeededRng();
    const int encoding = profile.siteEncoding;
    // The order is fixed: 0 title, 1 tags, 2 author, 3 keywords. Pointers into these strings are
    // handed out below, and the vector is never resized.
    std::vector<std::pair<std::string, std::string>> dropped = {{"标题", {}}, {"标签", {}}, {"作者", {}}, {"关键词", {}}};
    const std::string sentTitle = storedTitle(draft.title, encoding, &dropped[0].second);
    FormFields form;
    form.add("cid", std::to_string(draft.categoryId));
    form.add("title", sentTitle);
    form.add("content", bodyForSite(draft.body, encoding));
    form.add("alias", acceptedAlias(draft.alias));
    form.add("tags", tagsForSite(draft.tags, encoding, &dropped[1].second));
    // Like a browser, only a ticked flag is sent.
    const bool flags[] = {profile.flagRecommend, profile.flagHot, profile.flagHeadline, profile.flagFeatured};
    for (int i = 0; i < 4; ++i) {
        if (flags[i])
            form.add("flag[]", std::to_string(i + 1));
    }
    if (profile.flagSlide && bodyHasPicture(draft.body))
        form.add("flag[]", "5");
    form.add("author", withoutUnstorable(draft.author, encoding, &dropped[2].second));
    form.add("source", profile.source);
    form.add("views", std::to_string(randomBetween(profile.viewsMin, profile.viewsMax, rng)));
    form.add("iscomment", "0");
    form.add("seo_keywords", withoutUnstorable(draft.seoKeywords, encoding, &dropped[3].second));
    form.add("seo_description", sentTitle);
    // The value is empty when off. publishArticle encodes with includeEmpty, so "isremote=" is
    // still sent.
    form.add("isremote", profile.remoteImagesLocal ? "1" : "");
    if (pic)
        form.add("pic", pic->empty() ? std::string(kNoPicturePath) : *pic);
    if (droppedNote)
        *droppedNote = droppedCharactersNote(dropped);
    return form;
}

std::string refusalBeforeSending(const SiteProfile& profile, const ArticleDraft& draft)
{
    if (draft.categoryId <= 0)
        return "没有选择分类";
    if (storedTitle(draft.title, profile.siteEncoding).empty())
        return "标题为空";
    // The back end counts the bytes of the trimmed body as it receives them.
    const std::string sent = trimAsPhp(bodyForSite(draft.body, profile.siteEncoding));
    // A UTF-8 site counts UTF-8 bytes. Any other encoding counts the bytes of the converted text
    // as they stand.
    if ((profile.siteEncoding == 0 ? toUtf8(sent) : sent).size() < 5)
        return "内容太短";
    return {};
}

bool answerLost(PublishResult result)
{
    return result == PublishResult::NoAnswer || result == PublishResult::NotBackEndAnswer;
}

PublishResult publishResultOf(const HttpAnswer& answer)
{
    // Checked first, so a confirmation counts even inside a 5xx answer or a wrapped page.
    if (publishConfirmed(answer.body))
        return PublishResult::Confirmed;
    // Only the engine's notSent mark, or a 503 or 429, proves the request never reached the back
    // end.
    if ((!answer.received && answer.notSent) || (answer.received && (answer.status == 503 || answer.status == 429)))
        return PublishResult::NotSent;
    const std::string text = trimAsPhp(answer.body);
    if (!answer.received || text.empty())
        return PublishResult::NoAnswer;
    // For example, a 200 holding an HTML page, or a 502 holding JSON, is NotBackEndAnswer. A 200
    // with a braced, unconfirmed body is Refused.
    if (answer.status >= 500 || text.front() != '{' || text.back() != '}')
        return PublishResult::NotBackEndAnswer;
    return PublishResult::Refused;
}

namespace {

void drawRandomFlags(SiteProfile& profile)
{
    std::mt19937 rng = clockSeededRng();
    // Each flag is on when a draw from 1 to 10 is above 5. The results are written into the
    // profile and stay there for later articles.
    for (bool* flag :
         {&profile.flagRecommend, &profile.flagHot, &profile.flagHeadline, &profile.flagFeatured, &profile.flagSlide})
        *flag = randomBetween(1, 10, rng) > 5;
}

// The thumbnail is uploaded before the article, and the back end keeps an upload whose article it
// then refuses (attachment id 0) until the account's next saved article takes it. So nothing is
// uploaded for an article that is sure to be refused, and a retry sends the upload it has.
std::string thumbnailFor(CmsSite& site, const ArticleDraft& draft, PublishOutcome& out)
{
    // A draft refused before sending gets no upload. It returns whatever an earlier attempt
    // uploaded, often empty, which articleForm turns into kNoPicturePath.
    if (!out.uploadedPic.empty() || !out.refusedBeforeSending.empty())
        return out.uploadedPic;
    const std::string address = firstPictureAddress(draft.body);
    const std::string pic = uploadThumbnail(site, address, draft.author);
    // Only a remote address leads to a real upload. A site path comes back unchanged and is not
    // recorded, so it never counts as an unattached upload.
    if (address.find("://") != std::string::npos)
        out.uploadedPic = pic;
    return pic;
}

} // namespace

PublishResult publishArticle(CmsSite& site, const ArticleDraft& draft, PublishOutcome& out)
{
    SiteProfile& profile = site.profile();
    if (profile.flagRandom)
        drawRandomFlags(profile);
    out.refusedBeforeSending = refusalBeforeSending(profile, draft);
    const std::string pic = profile.autoThumbnail ? thumbnailFor(site, draft, out) : std::string();

    // articleForm rewrites droppedNote on every attempt. The note goes to the site's failure notes
    // only when the outcome had none before, so alias retries don't repeat it.
    const bool firstNote = out.droppedNote.empty();
    const FormFields form = articleForm(profile, draft, profile.autoThumbnail ? &pic : nullptr, &out.droppedNote);
    out.sentTitle = storedTitle(draft.title, profile.siteEncoding);
    if (firstNote && !out.droppedNote.empty())
        site.addFailureNote(out.droppedNote);

    RequestOptions options;
    // includeEmpty sends every field, empty ones too, in articleForm's order.
    options.postText = form.encode(profile.siteEncoding, true);
    // The longer time-out applies when the back end is asked to localise remote pictures within
    // the same request.
    options.timeoutSeconds = profile.remoteImagesLocal ? 500 : 60;
    const HttpAnswer answer = adminRequest(site, "/index.php?u=article-add-ajax-1", options);
    out.answer = answer.body;
    const PublishResult result = publishResultOf(answer);
    // Recomputed on each attempt, so a retry that gets confirmed clears it.
    out.unattachedUpload = result != PublishResult::Confirmed && !out.uploadedPic.empty();
    out.result = result;
    return result;
}

std::string thumbnailUploadBody(const std::string& pictureBytes, const std::string& fileName)
{
    // The picture goes in last, so bytes inside it are never taken for a placeholder.
    return std::string(kBoundaryLine) + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"" + fileName +
           ".jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" + pictureBytes + "\r\n" + kBoundaryLine + "--";
}

std::string uploadThumbnail(CmsSite& site, const std::string& pictureAddress, const std::string& author)
{
    if (pictureAddress.find("://") == std::string::npos)
        return pictureAddress;

    HttpAnswer fetched = site.http().fetchBytes(pictureAddress);
    std::string note = std::move(fetched.failureNote);
    std::string bytes = std::move(fetched.body);
    // The second fetch goes through the threaded exchange. The first attempt's failure note is
    // kept when there is one, since it names the earlier cause.
    if (bytes.empty()) {
        fetched = site.http().threadedExchange(pictureAddress, false, "", "", 0, false, site.stop);
        bytes = std::move(fetched.body);
        if (note.empty())
            note = std::move(fetched.failureNote);
    }
    if (bytes.empty()) {
        // Nothing to upload: an empty file would only leave a broken attachment on the site.
        site.addFailureNote(note.empty() ? "缩略图取不到，没有上传：" + pictureAddress : note);
        return {};
    }

    const std::string base = adminBaseUrl(site.profile());
    RequestOptions upload;
    upload.postBytes = thumbnailUploadBody(bytes, randomLetters(8));
    upload.referer = base + kUploadRefererPath;
    upload.contentType = kMultipartType;
    // The upload names the admin add-article page as its referer.
    const std::string answer = adminRequest(site, kUploadPath, upload).body;

    long pos = 1;
    // The site path is cut from the answer's script between a quote and "\");</script>". It is
    // returned and used as the auto-save's pic whatever textBetween yields.
    const std::string path = textBetween(answer, "\"", "\");</script>", pos, true, 0, 0, true);

    // The auto-save goes through a short-lived engine of its own; its answer does not matter.
    HttpEngine autoSaveEngine;
    // This request uses the current access mode and the site's stop flag, but not the site's
    // engine or timeoutLimit. Its values go through urlEncodeForm, not the site-charset
    // encodeFormValue.
    RequestOptions autoSave;
    autoSave.stop = site.stop;
    autoSave.postText = "id=&color=&seo_title=&cid=9&title=&content=&alias=&tags=&intro=&pic=" + urlEncodeForm(path) +
                        "&author=" + urlEncodeForm(author) +
                        "&source=&views=0&seo_keywords=&seo_description=";
    autoSaveEngine.request(adminAccessMode(), base + kAutoSavePath, autoSave);
    return path;
}

} // namespace sq
