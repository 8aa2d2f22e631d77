#pragma once
// Keywords and blocks planted in an article: random insertion into the body that keeps HTML tags and
// Latin words whole, items appended at the end of the body, a keyword put into the title, and the tail
// article blocks cut from other articles.

#include "article/ArticleContext.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

// Inserts keywordList's items (each once), or keyword `times` times (once when times <= 0), at random
// character positions of text (a multi-byte character and a CR LF pair are one character each), drawn
// without repetition (a fresh ShuffleBag per call). avoidLatinWords moves an insertion that would land
// after a Latin letter to the nearest space and gives it a trailing space (also when it lands after a
// space), and never splits a Latin word or a number. avoidTags keeps insertions out of tags (quoted
// attribute values included), comments, script and style elements, the head, link elements and
// character references: one that lands inside goes to the nearer edge, without the trailing space.
// With avoidTags, in HTML with block elements an insertion also stays in the text of the blocks (a p,
// heading, list item, cell ...; never between "</p>" and "<p>", never directly in ul, ol, table or
// tr): one that lands outside goes to the nearer such place, without the trailing space. Every
// insertion is made, so the count never changes. An empty text stays empty.
std::string insertIntoText(std::string_view text, bool avoidLatinWords, bool avoidTags, std::string_view keyword,
                           int times, const std::vector<std::string>& keywordList);

// Body keywords (or the article's tags, once each, when the site syncs keywords with tags).
void insertBodyKeywords(ArticleContext& ctx, ArticleDraft& draft);
// Tail keywords or tail blocks after "<br>" at the end of the body. In a body with block elements
// keywords go (with their "<br>") at the end of the last text in a block, and blocks follow the body
// without "<br>".
void insertTailItems(ArticleContext& ctx, ArticleDraft& draft);
// A title keyword before, after or inside the title, with the site's probability.
void insertTitleKeyword(ArticleContext& ctx, ArticleDraft& draft);
// The three above in that order, each when the site switches it on.
void insertKeywords(ArticleContext& ctx, ArticleDraft& draft);

// The block separator as used for splitting: the two characters "\n" stand for CR LF; empty means CR LF.
std::string expandBlockSeparator(std::string_view separator);

// Tail blocks from files and folders (a folder contributes its .htm and .txt files, not recursively):
// each file is decoded, split at the separator, and every piece that is not blank becomes
// "<p>" + two full-width spaces + piece + "</p>", except a piece with block elements of its own, which
// stays as it is.
std::vector<std::string> loadTailBlocks(const std::vector<std::string>& paths, std::string_view separator);

} // namespace sq
