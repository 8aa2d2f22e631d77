#pragma once
// Title and body shaping of one article: custom titles from the site's title pool, the body taken out
// of an article file, the first line, paragraph tags, and rewriting through a text service.

#include "article/ArticleContext.h"

#include <string>
#include <string_view>

namespace sq {

enum class CustomTitleResult {
    Taken,   // draft.title, customTitle and customTitleEntry are set
    UsedUp,  // every title was used ("used up" is logged); the site finishes
    Stopped, // the run or the site was asked to stop; the site finishes
};

// Takes the next custom title that is not marked used: in list order or from the site's title bag.
// With used titles deleted the entry is marked "{#}" under the shared lock (read and mark are one
// step, so two sites sharing one pool never take the same title).
CustomTitleResult takeCustomTitle(ArticleContext& ctx, ArticleDraft& draft);

// After a failed publication: the title taken for the draft becomes free again (when used titles are
// deleted). Takes the shared lock itself unless the caller already holds it (lockHeld).
void giveBackCustomTitle(ArticleContext& ctx, const ArticleDraft& draft, bool lockHeld = false);

// The titles of a pool not marked used, joined by CR LF (what is saved when a site finishes).
std::string unusedTitles(const TitlePool& pool);

// The text a site title falls back to when it is empty.
std::string untitledTitle();

// The body of an article's text: the first style block (whole) in front of the inner content of the
// first body element, or of the whole text when there is no body element.
std::string shapeBody(std::string_view text);

// readArticleFile with the site's file encoding, then shapeBody.
std::string readArticleBody(std::string_view path, int fileEncoding);

// The first line of a body that holds visible text: its tags, comments, script and style elements and
// head content removed, its ends trimmed of spaces, tabs, full-width spaces and "&nbsp;" (a line with
// nothing else is blank). The rest is the body after that line, everything up to and including it
// removed except whole style and script elements, which stay in front. No such line: both empty.
struct FirstLineSplit {
    std::string firstLine;
    std::string rest;
};
FirstLineSplit splitFirstLine(std::string_view body);

// Every non-empty CR LF line that is text becomes "<p>" + line + "</p>" + CR LF; empty lines are
// dropped (inside a pre element they stay). In a body without markup every line is text. A line that
// holds a block element's tag, lies inside a paragraph, heading, pre, list or table structure, comment
// or script, or holds markup but no visible text (a lone image, "<br>") stays as it is with its own
// line end, so existing HTML is never wrapped again; inline markup ("<a>", "<strong>", an image
// followed by text) does not stop a line from being text. The rules in detail are in the source.
std::string addParagraphTags(std::string_view body);

// The first-line step of the site (when its keyword or tag mode uses the first line, or the first line
// is the title) followed by paragraph tags when the site asks for them.
void applyFirstLineAndParagraphs(ArticleContext& ctx, ArticleDraft& draft);

// Rewrites title and body with the site's rewriting type. Returns false when the article is to be
// skipped (rewriting failed and the services say to skip); the two skip lines are logged then.
bool rewriteArticle(ArticleContext& ctx, ArticleDraft& draft);

} // namespace sq
