#pragma once
// What the back end makes of the texts of an article, so that the client sends exactly what will be
// stored and finds the article again by it.
//
// The back end takes the title as trim(strip_tags(title)) and keeps 80 characters of it; tag names
// are char(10), split on the ASCII comma only, at most five. Its columns are utf8 of at most three
// bytes a character: a character beyond U+FFFF (an emoji, a rare CJK character) is stored as "????".
// A GBK site holds only GBK characters, i.e. the one- and two-byte ones of the internal text.
// So before sending, the client drops such characters from the title, tags, author, keywords and
// description (naming what it dropped), and writes them in the body as numeric character
// references, which the site shows as the character.

#include <string>
#include <string_view>

namespace sq {

constexpr long kMaxStoredTitleChars = 80;
constexpr long kMaxTagChars = 10;
constexpr int kMaxTags = 5;

// PHP's trim: spaces, TAB, LF, CR, NUL and vertical tab at both ends.
std::string trimAsPhp(std::string_view text);

// PHP's strip_tags: "<" followed by anything but white space opens a tag that ends at its ">" (a
// ">" inside quotes or behind a nested "<" does not end it); comments, "<?...?>" and "<!...>" go as
// well; an unterminated tag takes the rest of the text. A "<" before white space stays as text.
std::string stripTagsAsPhp(std::string_view text);

// True when the character at text[i] (one internal character) cannot be stored by a site of that
// encoding (siteEncoding 0 = UTF-8: beyond U+FFFF; 1 = GBK: every four-byte character).
bool siteCannotStore(std::string_view text, std::size_t i, int siteEncoding);

// The text without the characters the site cannot store; `dropped`, when given, receives them (appended).
std::string withoutUnstorable(std::string_view text, int siteEncoding, std::string* dropped = nullptr);

// The body with every character the site cannot store written as a hexadecimal character reference
// ("&#x1F3A1;").
std::string bodyForSite(std::string_view body, int siteEncoding);

// The title as the back end stores it when the client sends this: tags stripped, characters the site
// cannot store dropped (into `dropped`), trimmed, cut to 80 characters on a character boundary and
// trimmed again (the column keeps no trailing spaces). Sending the result gives the same text back,
// so the same function serves the form, the ledger, the index search and the address record.
std::string storedTitle(std::string_view title, int siteEncoding = 0, std::string* dropped = nullptr);

// The title a back end of a UTF-8 site stored when it was sent unchanged (as earlier versions of this
// client did): trim(strip_tags()), each character beyond U+FFFF as "????", 80 characters. Used to
// find such articles again.
std::string titleStoredFromRaw(std::string_view title);

// The tag list to send: "，" and "," both separate; each tag trimmed, characters the site cannot
// store dropped (into `dropped`), cut to 10 characters and trimmed again; empty tags and tags equal
// (ASCII letter case ignored, as the tag table compares them) to an earlier one dropped; at most five,
// joined by ",". Every tag sent this way is stored as sent, so no later article meets a cut copy
// of it in the tag table (which the back end answers with a duplicate-entry error).
std::string tagsForSite(std::string_view tags, int siteEncoding = 0, std::string* dropped = nullptr);

} // namespace sq
