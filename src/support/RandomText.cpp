/*
 * Draws random ASCII or full-width letters and digits, and random Chinese text from character
 * tables linked into the program as one binary blob. The blob is split once, on first use, into
 * seven newline-separated tables of double-byte characters, which chineseCharTable hands out by
 * type. Every generator has one overload that takes a caller's std::mt19937 for repeatable output
 * and one that builds a fresh clock-seeded engine for each call.
 */
#include "support/RandomText.h"

#include "support/Traditional.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <vector>

// These two symbols bound the linked-in blob, so its byte length is the difference of their
// addresses.
extern "C" const unsigned char sq_char_tables[];
extern "C" const unsigned char sq_char_tables_end[];

namespace sq {

namespace {

constexpr int kTableCount = 7;

// The linked-in file holds one table per line, type 0 first.
const std::array<std::string_view, kTableCount>& tables()
{
    // A function-local static is built once, on the first call, and the language makes that
    // initialisation thread-safe.
    static const std::array<std::string_view, kTableCount> all = [] {
        std::array<std::string_view, kTableCount> t{};
        const std::string_view data(reinterpret_cast<const char*>(sq_char_tables),
                                    static_cast<std::size_t>(sq_char_tables_end - sq_char_tables));
        std::size_t pos = 0;
        // If the blob holds fewer than seven lines, the remaining tables stay empty, so
        // chineseCharTable returns an empty view for them and randomChineseText returns an empty
        // string.
        for (int k = 0; k < kTableCount && pos < data.size(); ++k) {
            std::size_t end = data.find('\n', pos);
            if (end == std::string_view::npos)
                end = data.size();
            t[static_cast<std::size_t>(k)] = data.substr(pos, end - pos);
            // This may step past the end of the data, and the loop condition then stops the split.
            pos = end + 1;
        }
        return t;
    }();
    return all;
}

// Mixes two clock readings with one random_device value, so two calls made close together still
// get different seeds.
std::mt19937 clockSeeded()
{
    std::random_device device;
    std::seed_seq seed{static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
                       static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()), device()};
    return std::mt19937(seed);
}

} // namespace

int randomBetween(int a, int b, std::mt19937& rng)
{
    // Reversed bounds are accepted: randomBetween(5, 2) draws from 2 to 5 inclusive.
    if (a > b)
        std::swap(a, b);
    return std::uniform_int_distribution<int>(a, b)(rng);
}

std::string randomLetters(int count, bool fullWidth, bool noDigits, bool noLower, bool noUpper, std::mt19937& rng)
{
    enum Kind { Digit, Lower, Upper };
    std::vector<Kind> kinds;
    // When all three flags are set, the first branch wins and only upper-case letters are drawn. A
    // kind is chosen first, with equal odds, and then a character within that kind, so with all
    // kinds allowed each digit has a chance of 1/30 and each letter 1/78.
    if (noDigits && noLower)
        kinds = {Upper};
    else if (noDigits && noUpper)
        kinds = {Lower};
    else if (noLower && noUpper)
        kinds = {Digit};
    else if (noDigits)
        kinds = {Lower, Upper};
    else if (noLower)
        kinds = {Upper, Digit};
    else if (noUpper)
        kinds = {Lower, Digit};
    else
        kinds = {Digit, Lower, Upper};

    const int length = count > 0 ? count : 8;
    std::string out;
    out.reserve(static_cast<std::size_t>(length) * (fullWidth ? 2 : 1));
    for (int i = 0; i < length; ++i) {
        const Kind kind = kinds[static_cast<std::size_t>(randomBetween(0, static_cast<int>(kinds.size()) - 1, rng))];
        char c = 0;
        switch (kind) {
        case Digit:
            c = static_cast<char>('0' + randomBetween(0, 9, rng));
            break;
        case Lower:
            c = static_cast<char>('a' + randomBetween(0, 25, rng));
            break;
        case Upper:
            c = static_cast<char>('A' + randomBetween(0, 25, rng));
            break;
        }
        if (fullWidth) {
            // Full-width forms of ASCII 0x21-0x7E sit at GBK A3A1-A3FE.
            out += static_cast<char>(0xA3);
            // Adding 0x80 to the ASCII byte gives the trail byte, so 'A' (0x41) becomes the pair
            // A3 C1.
            out += static_cast<char>(static_cast<unsigned char>(c) + 0x80);
        } else {
            out += c;
        }
    }
    return out;
}

std::string randomLetters(int count, bool fullWidth, bool noDigits, bool noLower, bool noUpper)
{
    std::mt19937 rng = clockSeeded();
    return randomLetters(count, fullWidth, noDigits, noLower, noUpper, rng);
}

std::string_view chineseCharTable(int type)
{
    if (type < 0 || type >= kTableCount)
        return {};
    return tables()[static_cast<std::size_t>(type)];
}

std::string randomChineseText(int count, int type, bool traditional, std::mt19937& rng)
{
    const std::string_view table = chineseCharTable(type);
    // An empty or one-byte table cannot hold a whole character, so nothing is drawn.
    if (table.size() < 2)
        return {};
    // Every entry is one double-byte character: draw the character index, so each is equally likely.
    const int characters = static_cast<int>(table.size() / 2);
    const int length = count > 0 ? count : 8;
    std::string out;
    out.reserve(static_cast<std::size_t>(length) * 2);
    for (int i = 0; i < length; ++i)
        out += table.substr(static_cast<std::size_t>(randomBetween(0, characters - 1, rng)) * 2, 2);
    // The traditional conversion runs once, on the finished string, not per character.
    return traditional ? toTraditional(out) : out;
}

std::string randomChineseText(int count, int type, bool traditional)
{
    std::mt19937 rng = clockSeeded();
    return randomChineseText(count, type, traditional, rng);
}

} // namespace sq
