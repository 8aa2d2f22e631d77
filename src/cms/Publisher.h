#pragma once
// Publishing one article through a logged-in site, with the optional thumbnail upload.

#include "article/ArticleDraft.h"
#include "cms/CmsSite.h"
#include "cms/FormFields.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sq {

// The picture path an article without a thumbnail of its own sends as its pic when the site makes
// thumbnails ("自动缩略图": only then does this program upload pictures). The back end makes the
// first unattached upload of the account the thumbnail of an article whose pic is empty (an upload
// left by an article it refused); it keeps a pic that is not empty. This is the back end's own
// "no picture" file, the one its pages show for an empty pic, so the article looks as it would
// without a thumbnail and never shows another article's picture. (The price: with remote pictures
// localised and no thumbnail of its own, the back end no longer makes the first localised picture
// the thumbnail; it could not tell that picture from a waiting upload of another article.)
constexpr const char* kNoPicturePath = "static/img/nopic.gif";

// The article form in the back end's field order: cid, title, content, alias, tags, one flag[] per
// flag that is on (1 recommend, 2 hot, 3 headline, 4 featured, 5 slide when the body holds a
// picture), author, source, views, iscomment, seo_keywords, seo_description, isremote, and pic when
// `pic` is given. Reads the
// profile's settings and the draft (texts and metadata); views is drawn from viewsMin..viewsMax.
// The texts go as the back end will store them (StoredText.h): the title as storedTitle (also the
// description), the tags through tagsForSite, characters the site cannot store dropped from author
// and keywords and written as references in the body. pic is *pic, or kNoPicturePath when it is
// empty. `droppedNote`, when given, receives droppedCharactersNote of what was dropped.
// The alias goes as acceptedAlias(draft.alias).
FormFields articleForm(const SiteProfile& profile, const ArticleDraft& draft, const std::string* pic,
                       std::string* droppedNote = nullptr);

// One line naming the characters dropped from each field ("标题", "标签", ...), empty when none.
std::string droppedCharactersNote(const std::vector<std::pair<std::string, std::string>>& fieldsAndCharacters);

// Why the back end will refuse the article, as far as the client can tell before sending: no
// category, a title that is empty once stored, a body under the back end's five bytes. Empty when
// nothing is wrong.
std::string refusalBeforeSending(const SiteProfile& profile, const ArticleDraft& draft);

// True when the body (letter case ignored) holds "<img " together with a .jpg, .jpeg, .png or .gif.
bool bodyHasPicture(const std::string& body);

// True when the back end confirmed the publication: the answer holds "\"发布完成" (also when a
// remark follows inside the message, e.g. that remote pictures could not be fetched).
bool publishConfirmed(const std::string& answer);

// True when the back end refused the article because of its alias and stored nothing: the alias is
// used by another article or by a category, holds characters other than letters, digits and "_",
// or is one of the back end's reserved words.
bool aliasRefused(const std::string& answer);
// The alias for another try after such a refusal: "_" and four random lower-case letters behind it,
// all within the back end's 50 characters.
std::string retryAlias(const std::string& alias, std::mt19937& rng);

// How one add request ended, as far as the client can tell.
enum class PublishResult {
    Confirmed,       // the back end stored the article (publishConfirmed)
    Refused,         // the back end's own JSON answer without the confirmation: it stored nothing
    NoAnswer,        // nothing came (time-out, cut connection) or an empty answer: it may hold the article
    NotBackEndAnswer, // a 5xx, or a page that is not the back end's JSON (a gateway's or proxy's error
                      // page): the back end may have stored the article before the page replaced its answer
    NotSent           // it never reached the back end: the connection was refused, the engine held it back
                      // while the server recovers, or the web server turned it away (503, 429)
};

// What one publication did besides its answer: for the caller's log, and carried from one attempt of
// an article to the next (alias retries included), so an article never uploads its thumbnail twice.
struct PublishOutcome {
    // The back end's answer to the add request, as received (empty when none came).
    std::string answer;
    // In and out: the site path of the thumbnail an earlier attempt of this article uploaded. An
    // attempt finding it set sends it as pic instead of uploading again; an attempt that uploads sets it.
    std::string uploadedPic;
    // The title as sent and stored (storedTitle): what the site lists and the index search finds.
    std::string sentTitle;
    // droppedCharactersNote of this article's texts; empty when nothing was dropped.
    std::string droppedNote;
    // refusalBeforeSending of the article. When set, no thumbnail is uploaded; the article still goes
    // out, so the answer carries the back end's own reason (it stores nothing for these refusals).
    std::string refusedBeforeSending;
    // True when the back end did not confirm the article although its thumbnail was uploaded: unless a
    // later attempt of the same article (with this outcome) publishes it, the site now holds an
    // unattached picture which the back end attaches to the next article this account saves (as an
    // attachment only: every article sends a pic of its own, see kNoPicturePath). With an empty answer
    // the article may have been stored after all, and the picture with it.
    bool unattachedUpload = false;
    // What the last attempt came to.
    PublishResult result = PublishResult::NoAnswer;
};

// NoAnswer and NotBackEndAnswer: only the site's article index can tell whether the article is there.
// (A 502 is one of them: a gateway gives it also when the worker died in the middle of the request.)
bool answerLost(PublishResult result);

// What an answer of the add request means (see PublishResult). The back end answers every add with a
// JSON object ({"err":..,"msg":..}, or {"kp_error":..} from its exception handler).
PublishResult publishResultOf(const HttpAnswer& answer);

// Sends the article of the draft, reading nothing else but the profile's settings (in random-flag
// mode the five flags are drawn first and stay in the profile). The alias goes as
// acceptedAlias(draft.alias). With autoThumbnail the body's first picture is uploaded as the
// thumbnail, but only when refusalBeforeSending finds nothing and outcome holds no upload of an
// earlier attempt. When characters were dropped, the note goes to the site's failure notes once per
// outcome. outcome.answer receives the back end's answer text.
PublishResult publishArticle(CmsSite& site, const ArticleDraft& draft, PublishOutcome& outcome);

// The multipart body of a picture upload with the given file name (without ".jpg").
std::string thumbnailUploadBody(const std::string& pictureBytes, const std::string& fileName);

// Uploads the picture at pictureAddress as the article's thumbnail and returns its site path. An
// address without "://" is already on the site and comes back unchanged (empty stays empty). A
// picture that cannot be fetched is not uploaded (empty, with a failure note). The author goes with
// the back end's auto-save that follows an upload, as the admin page sends it.
std::string uploadThumbnail(CmsSite& site, const std::string& pictureAddress, const std::string& author = {});

} // namespace sq
