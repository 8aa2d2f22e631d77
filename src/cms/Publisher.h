#pragma once
// Publishing one article through a logged-in site, with the optional thumbnail upload.

#include "cms/CmsSite.h"
#include "cms/FormFields.h"

#include <random>
#include <string>

namespace sq {

// The article form in the back end's field order: cid, title, content, alias, tags, one flag[] per
// flag that is on (1 recommend, 2 hot, 3 headline, 4 featured, 5 slide when the body holds a
// picture), author, source, views, iscomment, seo_keywords, seo_description, isremote, and pic when
// `pic` is given. Reads the profile's settings and the article's metadata fields; views is drawn
// from viewsMin..viewsMax.
FormFields articleForm(const SiteProfile& profile, const std::string& title, const std::string& body,
                       const std::string* pic);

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

// Sends the article. In random-flag mode the five flags are drawn first and stay in the profile.
// The alias keeps only what the back end accepts (letters, digits, "_", at most 50 characters);
// the profile's articleAlias is set to the alias sent.
// `answer` receives the back end's answer text. True when publishConfirmed(answer).
bool publishArticle(CmsSite& site, const std::string& title, const std::string& body, std::string& answer);

// The multipart body of a picture upload with the given file name (without ".jpg").
std::string thumbnailUploadBody(const std::string& pictureBytes, const std::string& fileName);

// Uploads the picture at pictureAddress as the article's thumbnail and returns its site path. An
// address without "://" is already on the site and comes back unchanged (empty stays empty).
std::string uploadThumbnail(CmsSite& site, const std::string& pictureAddress);

} // namespace sq
