#include "support/Pinyin.h"

#include "support/TextModel.h"

#include <array>
#include <cstddef>

extern "C" const unsigned char sq_pinyin_table[];
extern "C" const unsigned char sq_pinyin_table_end[];

namespace sq {

namespace {

constexpr unsigned kLeadFirst = 0xB0, kLeadLast = 0xF7, kTrailFirst = 0xA1, kTrailLast = 0xFE;
constexpr std::size_t kTrailCount = kTrailLast - kTrailFirst + 1;
constexpr std::size_t kCodeCount = (kLeadLast - kLeadFirst + 1) * kTrailCount;

// The linked-in table has one line per code of the block, in code order: "B0A1 a\n".
class PinyinTable {
public:
    PinyinTable()
    {
        const std::string_view data(reinterpret_cast<const char*>(sq_pinyin_table),
                                    static_cast<std::size_t>(sq_pinyin_table_end - sq_pinyin_table));
        std::size_t pos = 0;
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
        return m_syllables[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
    }

private:
    std::array<std::string_view, kCodeCount> m_syllables{};
};

const PinyinTable& table()
{
    static const PinyinTable instance;
    return instance;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string_view pinyinOf(std::string_view ch)
{
    if (ch.empty() || charLengthAt(ch, 0) != 2)
        return {};
    return table().at(static_cast<unsigned char>(ch[0]), static_cast<unsigned char>(ch[1]));
}

std::string toPinyin(std::string_view text, int caseMode, bool initialsOnly, std::string_view separator)
{
    std::string out;
    if (caseMode < PinyinFirstCapital || caseMode > PinyinLower)
        return out;
    out.reserve(text.size() * 3);
    bool seenChinese = false;
    std::size_t lineStart = 0;
    while (true) {
        std::size_t lineEnd = text.find("\r\n", lineStart);
        const bool lastLine = lineEnd == std::string_view::npos;
        if (lastLine)
            lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        bool previousConverted = false;
        for (std::size_t i = 0; i < line.size();) {
            const std::size_t len = charLengthAt(line, i);
            const std::string_view ch = line.substr(i, len);
            const std::string_view syllable = pinyinOf(ch);
            if (syllable.empty()) {
                out += ch;
                previousConverted = false;
                i += len;
                continue;
            }
            std::string p(syllable);
            if (caseMode == PinyinEachCapital || (caseMode == PinyinFirstCapital && !seenChinese))
                p[0] = upper(p[0]);
            else if (caseMode == PinyinUpper)
                for (char& c : p)
                    c = upper(c);
            seenChinese = true;
            if (initialsOnly)
                p.resize(1);
            if (i > 0 && !previousConverted)
                out += separator;
            out += p;
            i += len;
            if (i < line.size())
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
