/*
 * Converts text in a two-byte Chinese encoding to pinyin. pinyinOf reads one character's syllable
 * from a table built once from linked-in data. readLine gives each character of a line its
 * syllable, then overwrites runs that match a multi-character word from a second linked-in table.
 * toPinyin splits text at CRLF, reads each line, and joins the syllables with the separator under
 * the chosen case and initials rules. Both tables are function-local statics whose string views
 * point into the linked-in data or into the word table's own string.
 */
#include "support/Pinyin.h"

#include "support/TextModel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_map>
#include <vector>

// Each table's bytes run from its start symbol up to its end symbol, so the length is end minus
// start.
extern "C" const unsigned char sq_pinyin_table[];
extern "C" const unsigned char sq_pinyin_table_end[];
extern "C" const unsigned char sq_pinyin_words[];
extern "C" const unsigned char sq_pinyin_words_end[];

namespace sq {

namespace {

constexpr unsigned kLeadFirst = 0xB0, kLeadLast = 0xF7, kTrailFirst = 0xA1, kTrailLast = 0xFE;
constexpr std::size_t kTrailCount = kTrailLast - kTrailFirst + 1;
// 72 lead values times 94 trail values give 6768 slots, one per code.
constexpr std::size_t kCodeCount = (kLeadLast - kLeadFirst + 1) * kTrailCount;

// The linked-in table has one line per code of the block, in code order: "B0A1 a\n".
class PinyinTable {
public:
    PinyinTable()
    {
        const std::string_view data(reinterpret_cast<const char*>(sq_pinyin_table),
                                    static_cast<std::size_t>(sq_pinyin_table_end - sq_pinyin_table));
        std::size_t pos = 0;
        // Line i fills slot i in order, so a missing line shifts every later code. A line without
        // a space leaves its slot empty, and reading stops after kCodeCount lines or at the end of
        // the data.
        for (std::size_t i = 0; i < kCodeCount && pos < data.size(); ++i) {
            std::size_t end = data.find('\n', pos);
            if (end == std::string_view::npos)
                end = data.size();
            const std::string_view line = data.substr(pos, end - pos);
            const std::size_t space = line.find(' ');
            if (space != std::string_view::npos)
                m_syllables[i] = line.substr(space + 1);
            pos = end + 1;
        }
    }

    std::string_view at(unsigned char lead, unsigned char trail) const
    {
        if (lead < kLeadFirst || lead > kLeadLast || trail < kTrailFirst || trail > kTrailLast)
            return {};
        // Codes are laid out lead-major: lead 0xB0 trail 0xA1 is slot 0, and lead 0xB1 trail 0xA1
        // is slot 94.
        return m_syllables[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
    }

private:
    std::array<std::string_view, kCodeCount> m_syllables{};
};

const PinyinTable& table()
{
    // A function-local static is built on the first call only, and C++ makes that first
    // initialization thread-safe.
    static const PinyinTable instance;
    return instance;
}

// Words whose characters read differently together (银行 yin hang, 重庆 chong qing). The linked-in
// table has lines "<word in UTF-8> <syllable> <syllable> ...", one syllable per character.
class WordTable {
public:
    WordTable()
    {
        const std::string_view data(reinterpret_cast<const char*>(sq_pinyin_words),
                                    static_cast<std::size_t>(sq_pinyin_words_end - sq_pinyin_words));
        // One conversion for all words: the word column joined by line breaks.
        std::string words;
        std::vector<std::string_view> readings;
        for (std::size_t pos = 0; pos < data.size();) {
            std::size_t end = data.find('\n', pos);
            if (end == std::string_view::npos)
                end = data.size();
            const std::string_view line = data.substr(pos, end - pos);
            pos = end + 1;
            const std::size_t space = line.find(' ');
            if (space == std::string_view::npos)
                continue;
            words.append(line.substr(0, space));
            words += '\n';
            readings.push_back(line.substr(space + 1));
        }
        // Readings pair with the converted words by order. If the converted text holds fewer line
        // breaks than there are readings, the later readings are dropped.
        m_words = fromUtf8(words);
        std::size_t start = 0;
        for (const std::string_view reading : readings) {
            const std::size_t end = m_words.find('\n', start);
            if (end == std::string::npos)
                break;
            const std::string_view word = std::string_view(m_words).substr(start, end - start);
            start = end + 1;
            std::vector<std::string_view> syllables;
            // Using <= splits "yin hang" into yin and hang, and a trailing space yields an empty
            // last syllable.
            for (std::size_t p = 0; p <= reading.size();) {
                std::size_t q = reading.find(' ', p);
                if (q == std::string_view::npos)
                    q = reading.size();
                syllables.push_back(reading.substr(p, q - p));
                p = q + 1;
            }
            // Every character is one double-byte GB2312 character with one syllable.
            if (syllables.size() * 2 != word.size())
                continue;
            // readLine never looks further ahead than the longest stored word.
            m_maxChars = std::max(m_maxChars, syllables.size());
            // For a duplicate word, emplace keeps the first entry.
            m_map.emplace(word, std::move(syllables));
        }
    }

    // The syllables of word, or nullptr when it is not in the table.
    const std::vector<std::string_view>* find(std::string_view word) const
    {
        const auto it = m_map.find(word);
        return it == m_map.end() ? nullptr : &it->second;
    }
    std::size_t maxChars() const { return m_maxChars; }

private:
    // The map keys view this string, so it must not change after the constructor fills the map.
    std::string m_words; // GB18030 words, each followed by a line break; the keys point into it
    std::unordered_map<std::string_view, std::vector<std::string_view>> m_map;
    std::size_t m_maxChars = 0;
};

const WordTable& words()
{
    static const WordTable instance;
    return instance;
}

// The reading of every character of a line: the longest table word that starts at a character wins,
// then the character's own reading. Empty for characters without pinyin.
struct LineReadings {
    std::vector<std::size_t> starts; // byte offset of each character, plus the line's length
    std::vector<std::string_view> syllables;
};

LineReadings readLine(std::string_view line)
{
    LineReadings r;
    for (std::size_t i = 0; i < line.size(); i += charLengthAt(line, i)) {
        r.starts.push_back(i);
        r.syllables.push_back(pinyinOf(line.substr(i, charLengthAt(line, i))));
    }
    r.starts.push_back(line.size());
    const WordTable& table = words();
    const std::size_t n = r.syllables.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t run = 0; // characters with a pinyin from i on, as far as a word can reach
        // The run counts consecutive characters that have a reading, capped at maxChars. A word
        // never spans a character without pinyin.
        while (i + run < n && run < table.maxChars() && !r.syllables[i + run].empty())
            ++run;
        std::size_t matched = 0;
        // Lengths are tried from the longest down to 2; with a run of 3 it tries three characters,
        // then two. Only characters with a syllable are counted, and those are two bytes each. A
        // stored word passed the two-bytes-per-syllable check, so the copy writes exactly len
        // syllables.
        for (std::size_t len = run; len >= 2 && !matched; --len) {
            const std::string_view word = line.substr(r.starts[i], r.starts[i + len] - r.starts[i]);
            if (const auto* syllables = table.find(word)) {
                std::copy(syllables->begin(), syllables->end(), r.syllables.begin() + static_cast<long>(i));
                matched = len;
            }
        }
        // A matched word is skipped whole, so matches never overlap. An unmatched character keeps
        // its own reading and the scan moves on by one.
        i += matched ? matched : 1;
    }
    return r;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string_view pinyinOf(std::string_view ch)
{
    // Only characters two bytes long are looked up; every other character gets an empty reading.
    if (ch.empty() || charLengthAt(ch, 0) != 2)
        return {};
    return table().at(static_cast<unsigned char>(ch[0]), static_cast<unsigned char>(ch[1]));
}

std::string toPinyin(std::string_view text, int caseMode, bool initialsOnly, std::string_view separator)
{
    std::string out;
    // A caseMode outside PinyinFirstCapital..PinyinLower returns an empty string.
    if (caseMode < PinyinFirstCapital || caseMode > PinyinLower)
        return out;
    out.reserve(text.size() * 3);
    bool seenChinese = false;
    std::size_t lineStart = 0;
    while (true) {
        // Lines are split only at "\r\n" and rejoined with it. A lone '\n' stays inside the line
        // and is copied unchanged.
        std::size_t lineEnd = text.find("\r\n", lineStart);
        const bool lastLine = lineEnd == std::string_view::npos;
        if (lastLine)
            lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        const LineReadings readings = readLine(line);
        bool previousConverted = false;
        for (std::size_t k = 0; k + 1 < readings.starts.size(); ++k) {
            const std::size_t i = readings.starts[k];
            const std::size_t len = readings.starts[k + 1] - i;
            const std::string_view ch = line.substr(i, len);
            const std::string_view syllable = readings.syllables[k];
            if (syllable.empty()) {
                out += ch;
                previousConverted = false;
                continue;
            }
            std::string p(syllable);
            // PinyinFirstCapital capitalizes only the first Chinese character of the whole text,
            // since seenChinese carries across lines. PinyinLower leaves the syllable as the table
            // has it.
            if (caseMode == PinyinEachCapital || (caseMode == PinyinFirstCapital && !seenChinese))
                p[0] = upper(p[0]);
            else if (caseMode == PinyinUpper)
                for (char& c : p)
                    c = upper(c);
            seenChinese = true;
            // Initials are cut after casing, so "Zhong" becomes "Z"; the syllable is never empty
            // here.
            if (initialsOnly)
                p.resize(1);
            // With separator " ", "a中文b" becomes "a zhong wen b". No separator goes between two
            // converted characters twice, and a lone "中" gives just "zhong".
            if (i > 0 && !previousConverted)
                out += separator;
            out += p;
            if (i + len < line.size())
                out += separator;
            previousConverted = true;
        }
        if (lastLine)
            break;
        out += "\r\n";
        lineStart = lineEnd + 2;
    }
    return out;
}

} // namespace sq
