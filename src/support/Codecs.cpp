#include "support/Codecs.h"

#include "support/Encoding.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace sq {
namespace {

struct Entity {
    const char* name;
    std::uint32_t codePoint;
};

// The character entity references of HTML 4.01, sorted by name (byte order) for binary search.
// nbsp is a plain space here.
constexpr Entity kEntities[] = {
    {"AElig", 198}, {"Aacute", 193}, {"Acirc", 194}, {"Agrave", 192}, {"Alpha", 913}, {"Aring", 197},
    {"Atilde", 195}, {"Auml", 196}, {"Beta", 914}, {"Ccedil", 199}, {"Chi", 935}, {"Dagger", 8225}, {"Delta", 916},
    {"ETH", 208}, {"Eacute", 201}, {"Ecirc", 202}, {"Egrave", 200}, {"Epsilon", 917}, {"Eta", 919}, {"Euml", 203},
    {"Gamma", 915}, {"Iacute", 205}, {"Icirc", 206}, {"Igrave", 204}, {"Iota", 921}, {"Iuml", 207}, {"Kappa", 922},
    {"Lambda", 923}, {"Mu", 924}, {"Ntilde", 209}, {"Nu", 925}, {"OElig", 338}, {"Oacute", 211}, {"Ocirc", 212},
    {"Ograve", 210}, {"Omega", 937}, {"Omicron", 927}, {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214}, {"Phi", 934},
    {"Pi", 928}, {"Prime", 8243}, {"Psi", 936}, {"Rho", 929}, {"Scaron", 352}, {"Sigma", 931}, {"THORN", 222},
    {"Tau", 932}, {"Theta", 920}, {"Uacute", 218}, {"Ucirc", 219}, {"Ugrave", 217}, {"Upsilon", 933}, {"Uuml", 220},
    {"Xi", 926}, {"Yacute", 221}, {"Yuml", 376}, {"Zeta", 918}, {"aacute", 225}, {"acirc", 226}, {"acute", 180},
    {"aelig", 230}, {"agrave", 224}, {"alefsym", 8501}, {"alpha", 945}, {"amp", 38}, {"and", 8743}, {"ang", 8736},
    {"aring", 229}, {"asymp", 8776}, {"atilde", 227}, {"auml", 228}, {"bdquo", 8222}, {"beta", 946}, {"brvbar", 166},
    {"bull", 8226}, {"cap", 8745}, {"ccedil", 231}, {"cedil", 184}, {"cent", 162}, {"chi", 967}, {"circ", 710},
    {"clubs", 9827}, {"cong", 8773}, {"copy", 169}, {"crarr", 8629}, {"cup", 8746}, {"curren", 164}, {"dArr", 8659},
    {"dagger", 8224}, {"darr", 8595}, {"deg", 176}, {"delta", 948}, {"diams", 9830}, {"divide", 247},
    {"eacute", 233}, {"ecirc", 234}, {"egrave", 232}, {"empty", 8709}, {"emsp", 8195}, {"ensp", 8194},
    {"epsilon", 949}, {"equiv", 8801}, {"eta", 951}, {"eth", 240}, {"euml", 235}, {"euro", 8364}, {"exist", 8707},
    {"fnof", 402}, {"forall", 8704}, {"frac12", 189}, {"frac14", 188}, {"frac34", 190}, {"frasl", 8260},
    {"gamma", 947}, {"ge", 8805}, {"gt", 62}, {"hArr", 8660}, {"harr", 8596}, {"hearts", 9829}, {"hellip", 8230},
    {"iacute", 237}, {"icirc", 238}, {"iexcl", 161}, {"igrave", 236}, {"image", 8465}, {"infin", 8734},
    {"int", 8747}, {"iota", 953}, {"iquest", 191}, {"isin", 8712}, {"iuml", 239}, {"kappa", 954}, {"lArr", 8656},
    {"lambda", 955}, {"lang", 9001}, {"laquo", 171}, {"larr", 8592}, {"lceil", 8968}, {"ldquo", 8220}, {"le", 8804},
    {"lfloor", 8970}, {"lowast", 8727}, {"loz", 9674}, {"lrm", 8206}, {"lsaquo", 8249}, {"lsquo", 8216}, {"lt", 60},
    {"macr", 175}, {"mdash", 8212}, {"micro", 181}, {"middot", 183}, {"minus", 8722}, {"mu", 956}, {"nabla", 8711},
    {"nbsp", 32}, {"ndash", 8211}, {"ne", 8800}, {"ni", 8715}, {"not", 172}, {"notin", 8713}, {"nsub", 8836},
    {"ntilde", 241}, {"nu", 957}, {"oacute", 243}, {"ocirc", 244}, {"oelig", 339}, {"ograve", 242}, {"oline", 8254},
    {"omega", 969}, {"omicron", 959}, {"oplus", 8853}, {"or", 8744}, {"ordf", 170}, {"ordm", 186}, {"oslash", 248},
    {"otilde", 245}, {"otimes", 8855}, {"ouml", 246}, {"para", 182}, {"part", 8706}, {"permil", 8240},
    {"perp", 8869}, {"phi", 966}, {"pi", 960}, {"piv", 982}, {"plusmn", 177}, {"pound", 163}, {"prime", 8242},
    {"prod", 8719}, {"prop", 8733}, {"psi", 968}, {"quot", 34}, {"rArr", 8658}, {"radic", 8730}, {"rang", 9002},
    {"raquo", 187}, {"rarr", 8594}, {"rceil", 8969}, {"rdquo", 8221}, {"real", 8476}, {"reg", 174}, {"rfloor", 8971},
    {"rho", 961}, {"rlm", 8207}, {"rsaquo", 8250}, {"rsquo", 8217}, {"sbquo", 8218}, {"scaron", 353}, {"sdot", 8901},
    {"sect", 167}, {"shy", 173}, {"sigma", 963}, {"sigmaf", 962}, {"sim", 8764}, {"spades", 9824}, {"sub", 8834},
    {"sube", 8838}, {"sum", 8721}, {"sup", 8835}, {"sup1", 185}, {"sup2", 178}, {"sup3", 179}, {"supe", 8839},
    {"szlig", 223}, {"tau", 964}, {"there4", 8756}, {"theta", 952}, {"thetasym", 977}, {"thinsp", 8201},
    {"thorn", 254}, {"tilde", 732}, {"times", 215}, {"trade", 8482}, {"uArr", 8657}, {"uacute", 250}, {"uarr", 8593},
    {"ucirc", 251}, {"ugrave", 249}, {"uml", 168}, {"upsih", 978}, {"upsilon", 965}, {"uuml", 252}, {"weierp", 8472},
    {"xi", 958}, {"yacute", 253}, {"yen", 165}, {"yuml", 255}, {"zeta", 950}, {"zwj", 8205}, {"zwnj", 8204},
};

// Binary search, so the table must stay in byte order or lookups miss; names are case-sensitive,
// so "Alpha" and "alpha" give different code points, and 0, which no entry holds, means unknown.
std::uint32_t entityCodePoint(std::string_view name)
{
    const auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                                     [](const Entity& e, std::string_view n) { return std::string_view(e.name) < n; });
    return (it != std::end(kEntities) && name == it->name) ? it->codePoint : 0;
}

// The common names and their texts, replaced in this order (&amp; first).
constexpr std::array<std::pair<const char*, const char*>, 40> kCommonEntities{{
    {"&amp;", "&"},      {"&ndash;", "–"},  {"&mdash;", "—"}, {"&ldquo;", "“"},  {"&rdquo;", "”"},
    {"&nbsp;", " "},     {"&lt;", "<"},     {"&gt;", ">"},    {"&quot;", "\""},  {"&times;", "×"},
    {"&divide;", "÷"},   {"&middot;", "·"}, {"&hellip;", "…"}, {"&lsquo;", "‘"}, {"&rsquo;", "’"},
    {"&permil;", "‰"},   {"&prime;", "′"},  {"&Prime;", "″"}, {"&larr;", "←"},   {"&uarr;", "↑"},
    {"&rarr;", "→"},     {"&darr;", "↓"},   {"&radic;", "√"}, {"&prop;", "∝"},   {"&infin;", "∞"},
    {"&ang;", "∠"},      {"&and;", "∧"},    {"&or;", "∨"},    {"&cap;", "∩"},    {"&cup;", "∪"},
    {"&int;", "∫"},      {"&there4;", "∴"}, {"&sim;", "～"},  {"&asymp;", "≈"},  {"&ne;", "≠"},
    {"&equiv;", "≡"},    {"&le;", "≤"},     {"&ge;", "≥"},    {"&oplus;", "⊕"},  {"&perp;", "⊥"},
}};

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Value of a numeric character reference body ("20013", "x4E2D"), or 0 when it is not a well-formed
// number or lies beyond Unicode.
std::uint32_t numericReference(std::string_view body)
{
    // A leading x or X selects hex: "x4E2D" gives 0x4E2D, the same as "20013"; "x" alone leaves an
    // empty body and gives 0.
    const bool hex = !body.empty() && (body[0] == 'x' || body[0] == 'X');
    if (hex)
        body.remove_prefix(1);
    if (body.empty())
        return 0;
    std::uint32_t value = 0;
    for (const char c : body) {
        const int d = hex ? hexValue(c) : ((c >= '0' && c <= '9') ? c - '0' : -1);
        if (d < 0)
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        // Checking after every digit keeps the value within 0x10FFFF, so it cannot overflow 32
        // bits; a reference whose value is 0 also gives 0 and is left undecoded by callers.
        if (value > 0x10FFFF)
            return 0;
    }
    return value;
}

} // namespace

// Byte by byte, & < > and " become entities while the single quote and every other byte pass
// unchanged: "a<b" gives "a&lt;b".
std::string escapeHtmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string decodeHtmlEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    std::size_t semicolon = 0; // the next ";" at or after the current "&", found once per stretch
    bool haveSemicolon = false;
    // Each "&" is tried against the nearest ";" behind it; an unknown token leaves the "&" as text
    // and the scan moves to the next "&". Example "&&lt;": the first "&" gives token "&lt",
    // unknown, the second gives "lt", so the output is "&<".
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        // The cached ";" is reused while it still lies after amp, so text with many "&" and few
        // ";" is not searched again from each "&".
        if (!haveSemicolon || semicolon < amp) {
            semicolon = text.find(';', amp);
            haveSemicolon = true;
            if (semicolon == std::string_view::npos)
                break; // no ";" behind any further "&"
        }
        const std::string_view token = text.substr(amp + 1, semicolon - amp - 1);
        // "&;", "&#;" and one-letter tokens such as "&a;" are skipped without a lookup; no entity
        // name is that short.
        if (token.size() < 2)
            continue;
        const std::uint32_t cp = token[0] == '#' ? numericReference(token.substr(1)) : entityCodePoint(token);
        if (cp == 0)
            continue;
        out.append(text.substr(done, amp - done));
        out.append(codePointToGbk(cp));
        done = semicolon + 1;
        amp = semicolon; // the scan goes on behind the ";"
    }
    out.append(text.substr(done));
    return out;
}

std::string decodeCommonEntities(std::string_view text, bool namedOnly)
{
    std::string work(text);
    if (work.find('&') == std::string::npos)
        return work;
    // Each name is replaced across the whole text before the next is tried, so each works on the
    // output of those before it; an absent name costs one search.
    for (const auto& [name, replacement] : kCommonEntities) {
        if (work.find(name) != std::string::npos)
            work = replaceAll(work, name, replacement);
    }
    if (namedOnly)
        return work;

    std::string out;
    out.reserve(work.size());
    std::size_t done = 0;
    // Numeric references such as "&#20013;" or "&#x4E2D;" are decoded after the names; once no ";"
    // follows, the scan ends, and a body numericReference rejects stays as written.
    for (std::size_t at = work.find("&#"); at != std::string::npos; at = work.find("&#", at + 1)) {
        const std::size_t semicolon = work.find(';', at + 2);
        if (semicolon == std::string::npos)
            break;
        const std::uint32_t cp = numericReference(std::string_view(work).substr(at + 2, semicolon - at - 2));
        if (cp == 0)
            continue;
        out.append(work, done, at - done);
        out.append(codePointToGbk(cp));
        done = semicolon + 1;
        at = semicolon;
    }
    out.append(work, done);
    return out;
}

std::string jsonEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // Characters longer than one byte are copied whole, so their bytes are never read as quotes or
    // line breaks; CR LF, a lone CR and a lone LF all become the two characters \n.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = charLengthAt(text, i);
        if (len > 1) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        const char c = text[i++];
        switch (c) {
        case '\r':
            if (i < text.size() && text[i] == '\n')
                ++i;
            out.append("\\n");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '"':
            out.append("\\\"");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '/':
            out.append("\\/");
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string jsonUnescape(std::string_view text, bool unicodeOnly)
{
    // Four hex digits behind "\u" at offset i, or -1.
    const auto unitAt = [&](std::size_t i) -> long {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
            return -1;
        long v = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const int d = hexValue(text[k]);
            if (d < 0)
                return -1;
            v = v * 16 + d;
        }
        return v;
    };

    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t bs = text.find('\\', i);
        if (bs == std::string_view::npos || bs + 1 >= text.size()) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, bs - i));
        const char next = text[bs + 1];
        i = bs + 2;
        if (next == 'u') {
            const long unit = unitAt(bs);
            if (unit <= 0) {
                out.push_back('\\');
                i = bs + 1;
                continue;
            }
            std::uint32_t cp = static_cast<std::uint32_t>(unit);
            i = bs + 6;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                const long low = unitAt(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                    i += 6;
                }
            }
            out.append(codePointToGbk(cp));
            continue;
        }
        if (next == '\\') {
            out.append("\\\\"); // an escaped backslash stays as it is and escapes nothing
            continue;
        }
        // With unicodeOnly, \", \/, \n and \t stay as written; otherwise \n becomes CR LF,
        // reversing jsonEscape's line-break handling.
        if (!unicodeOnly) {
            if (next == '"' || next == '/') {
                out.push_back(next);
                continue;
            }
            if (next == 'n') {
                out.append("\r\n");
                continue;
            }
            if (next == 't') {
                out.push_back('\t');
                continue;
            }
        }
        // Any other escape, such as \r or \b, keeps its backslash, and the scan resumes right
        // after it so the next character is copied as text.
        out.push_back('\\');
        i = bs + 1;
    }
    return out;
}

// Every byte adds one digit: letters count 10 to 35 in either case, other non-digits count 0, and
// digits are not checked against base; the sum wraps in 64-bit unsigned arithmetic. Example: "ff"
// in base 16 gives 255.
long long parseIntBase(std::string_view text, int base)
{
    unsigned long long value = 0;
    for (const char ch : text) {
        int d = 0;
        if (ch >= 'A' && ch <= 'Z')
            d = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'z')
            d = ch - 'a' + 10;
        else if (ch >= '0' && ch <= '9')
            d = ch - '0';
        value = value * static_cast<unsigned long long>(base) + static_cast<unsigned long long>(d);
    }
    return static_cast<long long>(value);
}

// Unlike parseIntBase with base 16, bytes outside 0-9, a-f and A-F count as 0: "1g" gives 16.
long long hexToInt(std::string_view text)
{
    unsigned long long value = 0;
    for (const char ch : text)
        value = value * 16 + static_cast<unsigned long long>(std::max(hexValue(ch), 0));
    return static_cast<long long>(value);
}

// One-shot MD5 through EVP_Digest, returning "" when it fails; middle16 keeps hex characters 8 to
// 23, the digest's bytes 4 to 11.
std::string md5Hex(std::string_view bytes, bool upperCase, bool middle16)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1 || size != 16)
        return {};
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0x0F]);
    }
    return middle16 ? out.substr(8, 16) : out;
}

std::string epochSecondsText()
{
    return epochSecondsText(std::chrono::system_clock::now());
}

std::string epochSecondsText(std::chrono::system_clock::time_point time)
{
    // floor rounds toward negative infinity, so a time 1.5 s before the epoch gives "-2" rather
    // than "-1".
    return std::to_string(std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count());
}

} // namespace sq
