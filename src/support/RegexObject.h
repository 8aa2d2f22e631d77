#pragma once
// A regular-expression object with VBScript/JScript semantics, on PCRE2.
//
// Patterns, texts and results are GB18030 byte strings (see TextModel.h). The engine runs on the
// UTF-8 form of the text (PCRE2_UTF, with \uXXXX accepted); \s, \w, \d and \b stay ASCII, as do the
// case rules for them. Match indices are 1-based; "first index" values are 0-based offsets in
// UTF-16 code units, as the COM engine reports them (a character beyond the BMP counts two).
// Compiled patterns are cached process-wide, so creating the same pattern again in a loop is cheap.
// An object belongs to one thread; copies are independent (they share only the compiled pattern).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

class RegexObject {
public:
    RegexObject();
    // Same as create(pattern, ...).
    explicit RegexObject(std::string_view pattern, bool ignoreCase = true, bool multiline = true, bool global = true);
    RegexObject(const RegexObject&);
    RegexObject& operator=(const RegexObject&);
    RegexObject(RegexObject&&) noexcept;
    RegexObject& operator=(RegexObject&&) noexcept;
    ~RegexObject();

    // Sets the pattern and the three switches and compiles the pattern. Returns false when the
    // pattern does not compile; execute then finds nothing and replace returns its text unchanged.
    bool create(std::string_view pattern, bool ignoreCase = true, bool multiline = true, bool global = true);
    // True after a create whose pattern compiled.
    bool isValid() const;
    // The error text of the last failed create (ASCII), empty when it compiled.
    std::string errorText() const;

    // Runs the pattern over text (all matches when global, else the first) and keeps the matches
    // and the text. Returns the number of matches.
    int execute(std::string_view text);
    int matchCount() const;
    // Text of match i (1-based); empty when i is out of range.
    std::string matchText(int i) const;
    // As matchText; firstIndex (when not null) gets the match's 0-based UTF-16 offset, -1 when
    // i is out of range.
    std::string matchTextAt(int i, int* firstIndex) const;
    // Sub-match j (1-based group number) of match i; empty for an unset group or out of range.
    std::string subMatch(int i, int j) const;
    // As subMatch; firstIndex gets the FirstIndex of match i.
    std::string subMatchAt(int i, int j, int* firstIndex) const;
    // Number of sub-matches (capture groups) of match 1; 0 without a match.
    int subMatchCount() const;

    // Replaces the matches in text (all when global, else the first) by replacement, in which
    // $1..$99 stand for groups, $& for the match, $` and $' for the text before and behind it and
    // $$ for a dollar sign; a $n naming no group stays as written. Text outside the matches is
    // returned byte for byte. Does not change the kept matches.
    std::string replace(std::string_view text, std::string_view replacement) const;

    // The current pattern; empty before create.
    std::string pattern() const;

    // Put a backslash before every character of a set (each character walk keeps multi-byte
    // characters whole, so a trail byte is never escaped):
    //   escapeAll:        \ ^ $ + . { } [ ] = ( ) ? * | "
    //   escapeNoBar:      as escapeAll without |          (the bar stays an alternation)
    //   escapeNoParenBar: as escapeNoBar without ( and )  (groups and alternation stay)
    //   escapeWildcard:   \ ^ $ + . { } [ ] = ( ) - "  then * becomes .* and ? becomes .?
    static std::string escapeAll(std::string_view text);
    static std::string escapeNoBar(std::string_view text);
    static std::string escapeNoParenBar(std::string_view text);
    static std::string escapeWildcard(std::string_view text);

    struct Compiled;
    struct Match;

private:
    std::string m_pattern;
    bool m_created = false;
    bool m_global = true;
    std::shared_ptr<const Compiled> m_code;
    std::string m_error;
    std::vector<Match> m_matches;
};

} // namespace sq
