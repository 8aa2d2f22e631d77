/*
 * Checks SettingsStore against its byte rules and its file behaviour. The text tests edit a CR LF
 * buffer in memory and compare each result with FlatStore, a plain reference that rescans one
 * string on every call, so the store's indexed lookups must give the same bytes and answers. Other
 * tests cover reads with defaults, typed encodings, deletion, the edit queue and refusal of names
 * with line breaks. The file tests cover the locking kept-open mode that writes through, the
 * in-memory mode that writes only on saveFile, owner-only permissions, side files for raw bytes,
 * deferred batches, cleanup of leftover temporaries and threads sharing one store.
 */
#include "app/SettingsStore.h"

#include "TempDir.h"
#include "support/TextModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/stat.h>
#include <thread>

using namespace sq;
using sq::test::TempDir;

namespace {

// Reads the whole file in binary mode so CR LF and all other bytes come back unchanged for exact
// comparison.
std::string fileText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the text in binary mode, with no newline translation, replacing any earlier content.
void putFile(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// Keeps only the nine permission bits, so a result such as 0600 compares without the file-type
// bits of st_mode.
unsigned modeOf(const std::filesystem::path& p)
{
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// The byte rules applied to one flat string, searched from the start every time: the store's
// indexed text must behave exactly like this.
struct FlatStore {
    // The whole text; every method below works on it directly and searches it again from scratch,
    // with no index to keep in step.
    std::string buf;

    static constexpr auto npos = std::string::npos;
    // A line begins only at offset 0 or right after CR LF; a lone LF starts no line, so in x, LF,
    // [b] the '[' at offset 2 is no header.
    bool lineStart(std::size_t p) const { return p == 0 || (p >= 2 && buf[p - 2] == '\r' && buf[p - 1] == '\n'); }
    // A header line starts with '[' at a line start, ends with ']' before its CR LF or the end of
    // the text, and is at least two bytes long: "[a]" and "[]" count, "[a]b" and "[odd" do not.
    bool headerLineAt(std::size_t p) const
    {
        if (!lineStart(p) || p >= buf.size() || buf[p] != '[')
            return false;
        std::size_t end = buf.find("\r\n", p);
        if (end == npos)
            end = buf.size();
        return end - p >= 2 && buf[end - 1] == ']';
    }
    // Returns the offset of the first header line starting between from and to, both included, or
    // -1; offsets count from 0.
    long findHeaderBetween(std::size_t from, std::size_t to) const
    {
        for (std::size_t p = from; p <= to && p < buf.size(); ++p)
            if (headerLineAt(p))
                return static_cast<long>(p);
        return -1;
    }
    // Takes the first "[name]" at a line start without checking what follows the ']', so a line
    // "[a]x" also names section a.
    std::size_t locate(const std::string& name) const
    {
        const std::string h = "[" + name + "]";
        std::size_t pos = buf.find(h);
        while (pos != npos && !lineStart(pos))
            pos = buf.find(h, pos + 1);
        return pos;
    }
    // headerEnd is the offset of the header's ']'; the key must follow as CR LF, key, '=' with no
    // header line starting in between. For [a], x=1, [b], k=2 joined by CR LF, key k in a hits at
    // 13 but [b] starts at 10, so npos is returned.
    std::size_t entry(std::size_t header, const std::string& name, const std::string& key) const
    {
        const std::size_t headerEnd = header + name.size() + 1;
        const std::size_t hit = buf.find("\r\n" + key + "=", headerEnd);
        if (hit == npos || findHeaderBetween(headerEnd, hit) != -1)
            return npos;
        return hit;
    }
    // End of the line holding from: the next CR LF, or the end of the text.
    std::size_t lineEnd(std::size_t from) const
    {
        const std::size_t e = buf.find("\r\n", from);
        return e == npos ? buf.size() : e;
    }
    // A missing section is appended at the end, after a CR LF unless the text is empty. A missing
    // key goes right before the next CR LF plus '[', header or not, else at the end; the value
    // then replaces everything up to the line end.
    void write(const std::string& s, const std::string& k, const std::string& v)
    {
        std::size_t h = locate(s);
        if (h == npos) {
            if (!buf.empty())
                buf += "\r\n";
            buf += "[" + s + "]";
            h = locate(s);
        }
        std::size_t hit = entry(h, s, k);
        if (hit == npos) {
            const std::size_t next = buf.find("\r\n[", h + s.size() + 1);
            buf.insert(next == npos ? buf.size() : next, "\r\n" + k + "=");
            // Searched again because the entry only exists after the insertion.
            hit = entry(h, s, k);
        }
        // Value start: past the hit's CR LF, the key and the '='.
        const std::size_t vs = hit + 2 + k.size() + 1;
        buf.replace(vs, lineEnd(vs) - vs, v);
    }
    // An empty key removes the whole section, from its header up to two bytes before the next real
    // header line. The CR LF ending the previous line and the one before the next header both
    // stay; with no later header it cuts to the end.
    EditResult remove(const std::string& s, const std::string& k)
    {
        const std::size_t h = locate(s);
        if (h == npos)
            return EditResult::SectionMissing;
        if (k.empty()) {
            long next = -1;
            for (std::size_t p = h + 1; p < buf.size() && next < 0; ++p)
                if (headerLineAt(p))
                    next = static_cast<long>(p);
            buf.erase(h, next < 0 ? npos : static_cast<std::size_t>(next) - 2 - h);
            return EditResult::Done;
        }
        const std::size_t hit = entry(h, s, k);
        if (hit == npos)
            return EditResult::KeyMissing;
        // Removes the CR LF in front of the key together with its line; the end is searched from
        // hit + 2 so the hit's own CR LF is not taken as the end.
        buf.erase(hit, lineEnd(hit + 2) - hit);
        return EditResult::Done;
    }
    // Same lookup as write and remove; false when the section or the key is absent, with out left
    // untouched.
    bool read(const std::string& s, const std::string& k, std::string& out) const
    {
        const std::size_t h = locate(s);
        if (h == npos)
            return false;
        const std::size_t hit = entry(h, s, k);
        if (hit == npos)
            return false;
        const std::size_t vs = hit + 2 + k.size() + 1;
        out = buf.substr(vs, lineEnd(vs) - vs);
        return true;
    }
};

} // namespace

TEST(SettingsStoreText, ByteRules)
{
    struct Case {
        const char* what;
        std::string before;
        std::string section, key, value;
        std::string after;
    };
    // Each case gives the text before, the section, key and value written, and the exact text that
    // must result.
    const Case cases[] = {
        {"section appended to an empty text", "", "s", "k", "v", "[s]\r\nk=v"},
        {"section appended after CR LF", "x=1", "s", "k", "v", "x=1\r\n[s]\r\nk=v"},
        {"header text inside a value is not a header", "[a]\r\nk=[b]", "b", "k", "2", "[a]\r\nk=[b]\r\n[b]\r\nk=2"},
        {"header after a lone LF is not a header", "x\n[b]", "b", "k", "1", "x\n[b]\r\n[b]\r\nk=1"},
        {"key only in a later section is inserted before it", "[a]\r\nx=1\r\n[b]\r\nk=2", "a", "k", "3",
         "[a]\r\nx=1\r\nk=3\r\n[b]\r\nk=2"},
        {"value replaced in place", "[a]\r\nk=old\r\nz=9", "a", "k", "new", "[a]\r\nk=new\r\nz=9"},
        {"empty value leaves key=", "[a]\r\nk=old", "a", "k", "", "[a]\r\nk="},
        {"a '[' line that is not a header still ends the insertion place", "[a]\r\nx=1\r\n[odd\r\ny=2", "a", "k", "1",
         "[a]\r\nx=1\r\nk=1\r\n[odd\r\ny=2"},
        {"entries after a non-header '[' line still belong to the section", "[a]\r\n[odd\r\nk=1", "a", "k", "2",
         "[a]\r\n[odd\r\nk=2"},
        {"first of two equal headers wins", "[a]\r\nk=1\r\n[a]\r\nk=2", "a", "k", "3", "[a]\r\nk=3\r\n[a]\r\nk=2"},
        {"key prefix of another key is not it", "[a]\r\nkk=1", "a", "k", "2", "[a]\r\nkk=1\r\nk=2"},
        {"blank lines and unknown lines survive", "\r\n; note\r\n[a]\r\n\r\nk=1\r\n\r\n", "a", "k", "22",
         "\r\n; note\r\n[a]\r\n\r\nk=22\r\n\r\n"},
    };
    // Reading back with a non-empty default shows the value, even an empty one, is found and not
    // defaulted.
    for (const Case& c : cases) {
        SettingsStore store;
        store.setBuffer(c.before);
        EXPECT_EQ(store.writeValue(c.section, c.key, c.value, true), EditResult::Done) << c.what;
        EXPECT_EQ(store.buffer(), c.after) << c.what;
        EXPECT_EQ(store.readValue(c.section, c.key, "def"), c.value) << c.what;
    }
}

TEST(SettingsStoreText, ReadsAndDefaults)
{
    SettingsStore store;
    store.setBuffer("[a]\r\nk=[b]\r\nempty=\r\nt=真\r\nf=假\r\nodd=1\r\n[b]\r\nonlyb=1");
    EXPECT_EQ(store.readValue("a", "missing", "def"), "def");
    EXPECT_EQ(store.readValue("nosuch", "k", "def"), "def");
    // A key that only a later section holds is not found in the section asked for.
    EXPECT_EQ(store.readValue("a", "onlyb", "def"), "def");
    // An empty stored value comes back empty unless the last argument is true, which then yields
    // the default.
    EXPECT_EQ(store.readValue("a", "empty", "def"), "");
    EXPECT_EQ(store.readValue("a", "empty", "def", true), "def");
    EXPECT_EQ(store.readValue("b", "k", "def"), "def"); // "[b]" inside a value is no header
    // The typed reads below take no section name and use the one selected here.
    store.selectSection("a");
    EXPECT_TRUE(store.readBool("t", false));
    EXPECT_FALSE(store.readBool("f", true));
    EXPECT_FALSE(store.readBool("odd", true)); // only the true word reads as true
    EXPECT_TRUE(store.readBool("missing", true));
    EXPECT_EQ(store.readText("empty", "def"), "");
}

TEST(SettingsStoreText, Deletion)
{
    SettingsStore store;
    store.setBuffer("[a]\r\nx=1\r\n[b]\r\ny=2\r\n[c]\r\nz=3");
    // Removing b keeps the CR LF before its header and the one before [c], leaving a blank line
    // between a and c.
    EXPECT_EQ(store.deleteEntry("b", {}, true), EditResult::Done);
    EXPECT_EQ(store.buffer(), "[a]\r\nx=1\r\n\r\n[c]\r\nz=3");
    EXPECT_EQ(store.deleteEntry("c", {}, true), EditResult::Done);
    EXPECT_EQ(store.buffer(), "[a]\r\nx=1\r\n\r\n");
    EXPECT_EQ(store.deleteEntry("c", {}, true), EditResult::SectionMissing);
    EXPECT_EQ(store.deleteEntry("a", "nope", true), EditResult::KeyMissing);
    // Removing a key takes its preceding CR LF and its line, leaving the header and the trailing
    // blank line.
    EXPECT_EQ(store.deleteEntry("a", "x", true), EditResult::Done);
    EXPECT_EQ(store.buffer(), "[a]\r\n\r\n");
    EXPECT_EQ(store.deleteEntry("a", {}, true), EditResult::Done);
    EXPECT_EQ(store.buffer(), "");

    store.setBuffer("[a]\r\nx=1\r\n[b]\r\ny=2");
    EXPECT_EQ(store.deleteEntry("a", {}), EditResult::Done); // a header at the very start: nothing in front of it stays
    EXPECT_EQ(store.buffer(), "\r\n[b]\r\ny=2");
}

TEST(SettingsStoreText, TypedEncodings)
{
    SettingsStore store;
    store.selectSection("s");
    // Line breaks are stored as a separator token so the value stays on one line; readText turns
    // them back into CR LF.
    EXPECT_TRUE(store.writeText("list", "one\r\ntwo\r\nthree"));
    EXPECT_EQ(store.readValue("s", "list"), "one┊*┊two┊*┊three");
    EXPECT_EQ(store.readText("list"), "one\r\ntwo\r\nthree");
    // Booleans are stored as two fixed words, not as digits.
    EXPECT_TRUE(store.writeBool("b", true));
    EXPECT_EQ(store.readValue("s", "b"), "真");
    EXPECT_TRUE(store.writeBool("b", false));
    EXPECT_EQ(store.readValue("s", "b"), "假");

    // Each value must read back exactly equal, including 1/3 and 1e-300, so the written form keeps
    // full double precision.
    for (double v : {0.0, 43.0, -7.0, 0.1, 1.0 / 3.0, 1e-300, 123456789.125, 2147483647.0}) {
        ASSERT_TRUE(store.writeNumber("n", v));
        EXPECT_EQ(store.readNumber("n", -1), v) << store.readValue("s", "n");
    }
    store.writeNumber("n", 43);
    // A whole number is written without a fraction part.
    EXPECT_EQ(store.readValue("s", "n"), "43");
    struct {
        const char* stored;
        double value;
    } reads[] = {{"abc", 0}, {"12abc", 12}, {"  -3.5", -3.5}, {"+4", 4}, {"", 0}, {"inf", 0}, {"0x10", 0}};
    for (const auto& r : reads) {
        store.writeValue("s", "n", r.stored);
        EXPECT_EQ(store.readNumber("n", 99), r.value) << r.stored;
    }
    // Only a missing key gives the default.
    EXPECT_EQ(store.readNumber("absent", 99), 99);
}

TEST(SettingsStoreText, QueueAndHeaderSearch)
{
    SettingsStore store;
    // With nothing queued the queue reports QueueEmpty.
    EXPECT_EQ(store.processQueue(), EditResult::QueueEmpty);
    EXPECT_EQ(store.writeValue("a", "k", "1"), EditResult::Done); // queued, then run at once
    EXPECT_EQ(store.processQueue(), EditResult::QueueEmpty);
    store.setBuffer("x=1\r\n[a]b\r\n[c]\r\nk=[d]");
    EXPECT_EQ(store.findHeaderBetween(1, 100), 12); // "[a]b" is no header line; "[c]" starts at 12
    // From 13 on nothing qualifies: "[d]" sits inside a value, not at a line start.
    EXPECT_EQ(store.findHeaderBetween(13, 100), -1);
    // A section or key with a line break can never be found again: refused, nothing written.
    std::string reported;
    store.setProblemReporter([&](const std::string& message, const std::string&) { reported = message; });
    EXPECT_EQ(store.writeValue("bad\r\nname", "k", "1", true), EditResult::Failed);
    EXPECT_FALSE(reported.empty());
    // The refused write leaves the text exactly as it was.
    EXPECT_EQ(store.buffer(), "x=1\r\n[a]b\r\n[c]\r\nk=[d]");
}

// Random edits on odd texts: the indexed store and the flat rules must give the same bytes and the
// same answers after every step.
TEST(SettingsStoreText, MatchesFlatRulesOnRandomEdits)
{
    // Fragments that stress the rules: lone CR and LF, '[' lines that are no headers, brackets and
    // '=' inside names and values.
    const std::vector<std::string> pieces = {"[a]", "[b]", "k=1", "[a]x", "x=[b]", "", "[odd", "[a]b]", "k2=",
                                             "z\r",  "\nq", "=e",  "[[a]", "[x=1]"};
    const std::vector<std::string> sections = {"a", "b", "a]b", "[a", "c", "x="};
    // A key that begins with "[" makes its line begin with "[" too ("[a]=1" even names section "a").
    const std::vector<std::string> keys = {"k", "k2", "[x", "x]", "", "k=1", "z\r", "[a]", "[x=1]"};
    const std::vector<std::string> values = {"",   "1",   "[b]", "v\r\n[a]", "v\r\ny=2", "[a]y",
                                             "]",  "w\r", "\r\n", "]\r\n[x=1]\r\n[b]"};
    std::mt19937 rng(12345);
    auto pick = [&rng](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
    // 400 rounds, each starting from up to seven pieces joined by CR LF and applying 40 random
    // steps.
    for (int round = 0; round < 400; ++round) {
        std::string start;
        const int n = static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i)
            start += (i ? "\r\n" : "") + pick(pieces);
        FlatStore flat{start};
        SettingsStore store;
        store.setBuffer(start);
        for (int step = 0; step < 40; ++step) {
            const std::string s = pick(sections), k = pick(keys), v = pick(values);
            // Out of ten: 0 to 5 write, 6 and 7 delete a key, 8 and 9 delete a whole section.
            const int op = static_cast<int>(rng() % 10);
            std::string trace = "start=" + start + " step=" + std::to_string(step);
            if (op < 6) {
                flat.write(s, k, v);
                // Every write here must succeed; none of the chosen sections or keys holds an LF.
                ASSERT_EQ(store.writeValue(s, k, v, true), EditResult::Done) << trace;
            } else if (op < 8) {
                ASSERT_EQ(store.deleteEntry(s, k, true), flat.remove(s, k)) << trace;
            } else {
                ASSERT_EQ(store.deleteEntry(s, {}, true), flat.remove(s, {})) << trace;
            }
            ASSERT_EQ(store.buffer(), flat.buf) << trace;
            // bufferSize must agree with the text's real length after each edit.
            ASSERT_EQ(store.bufferSize(), flat.buf.size()) << trace;
            for (const std::string& rs : sections)
                for (const std::string& rk : keys) {
                    std::string expected;
                    const bool found = flat.read(rs, rk, expected);
                    // The default "\x01" matches none of the values, so a found value and a
                    // missing key stay distinct.
                    ASSERT_EQ(store.readValue(rs, rk, "\x01"), found ? expected : "\x01") << trace;
                }
            // The store counts positions from 1: its search from 4 to size + 1 covers the same
            // bytes as the flat search from 3 to size, and a hit must be one higher.
            const long headerFlat = flat.findHeaderBetween(3, flat.buf.size());
            ASSERT_EQ(store.findHeaderBetween(4, static_cast<long>(flat.buf.size()) + 1),
                      headerFlat < 0 ? -1 : headerFlat + 1)
                << trace;
        }
    }
}

TEST(SettingsStoreFile, KeptOpenWritesThroughAndLocks)
{
    TempDir dir;
    const auto file = dir / "settings.ini";
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(file, StoreMode::KeptOpen));
        // Ok means this store owns the file and its lock.
        EXPECT_EQ(store.bindResult(), BindResult::Ok);
        EXPECT_TRUE(std::filesystem::exists(file)); // created when missing
        // A newly created file gets owner-only permissions.
        EXPECT_EQ(modeOf(file), 0600u);
        store.selectSection("s");
        EXPECT_TRUE(store.writeBool("b", true));
        EXPECT_EQ(fileText(file), "[s]\r\nb=真"); // on disk after every modification
        EXPECT_EQ(store.deleteEntry("s", "b"), EditResult::Done);
        EXPECT_EQ(fileText(file), "[s]");

        // A second holder (another copy of the program) gets the content but cannot write the file.
        SettingsStore second;
        // open reports false and Locked, yet the current text is still loaded.
        EXPECT_FALSE(second.open(file, StoreMode::KeptOpen));
        EXPECT_EQ(second.bindResult(), BindResult::Locked);
        EXPECT_EQ(second.buffer(), "[s]");
        second.selectSection("s");
        second.writeText("x", "1");
        // Its edits stay in memory; saving is refused.
        EXPECT_FALSE(second.saveFile());
        SettingsStore memory;
        ASSERT_TRUE(memory.open(file, StoreMode::InMemory));
        memory.writeValue("s", "y", "2");
        EXPECT_FALSE(memory.saveFile()); // not while the kept-open owner holds it
        EXPECT_EQ(fileText(file), "[s]");

        // A batch writes once at its end.
        {
            // The batch holds back disk writes until the scope ends, then writes once.
            SettingsStore::BatchScope batch(store);
            store.writeText("a", "1");
            store.writeText("b", "2");
            EXPECT_EQ(fileText(file), "[s]");
        }
        EXPECT_EQ(fileText(file), "[s]\r\na=1\r\nb=2");
    }
    // Released: the lock is gone with its lock file, and a new store can take the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini.lock"));
    // The first store's lock went with it at the end of its scope, so this open succeeds.
    SettingsStore again;
    EXPECT_TRUE(again.open(file, StoreMode::KeptOpen));
    EXPECT_EQ(again.buffer(), "[s]\r\na=1\r\nb=2");
    // Two entries: the settings file and the lock file of this open store; no temporary copies
    // remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2); // file + lock, no temporaries
}

TEST(SettingsStoreFile, InMemoryAndReload)
{
    TempDir dir;
    const auto file = dir / "x.ini";
    putFile(file, "[a]\r\nk=1");
    ::chmod(file.c_str(), 0644);
    SettingsStore store;
    ASSERT_TRUE(store.open(file, StoreMode::InMemory));
    store.writeValue("a", "k", "2");
    EXPECT_EQ(fileText(file), "[a]\r\nk=1"); // only saveFile writes
    EXPECT_TRUE(store.saveFile());
    EXPECT_EQ(fileText(file), "[a]\r\nk=2");
    // Saving resets the 0644 set above to owner-only 0600.
    EXPECT_EQ(modeOf(file), 0600u);
    putFile(file, "[a]\r\nk=3");
    // reload replaces the buffer with the file's current content.
    EXPECT_TRUE(store.reload());
    EXPECT_EQ(store.readValue("a", "k"), "3");

    SettingsStore missing;
    // A missing file opens as an empty text and is not created before a save.
    EXPECT_TRUE(missing.open(dir / "none.ini", StoreMode::InMemory));
    EXPECT_EQ(missing.buffer(), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));

    // A file that exists but cannot be read is never overwritten with an empty text.
    const auto unreadable = dir / "unreadable.ini";
    std::filesystem::create_directory(unreadable); // reading a directory fails for every user
    for (StoreMode mode : {StoreMode::InMemory, StoreMode::KeptOpen}) {
        SettingsStore blocked;
        EXPECT_FALSE(blocked.open(unreadable, mode));
        EXPECT_EQ(blocked.bindResult(), BindResult::Failed);
        // Edits still go to memory, but saving fails and the directory stays in place.
        blocked.writeValue("a", "k", "1");
        EXPECT_FALSE(blocked.saveFile());
        EXPECT_TRUE(std::filesystem::is_directory(unreadable));
    }

    SettingsStore unwritable;
    // A missing parent directory makes binding fail, yet the store keeps working in memory.
    EXPECT_FALSE(unwritable.open(dir / "no-such-dir" / "s.ini", StoreMode::KeptOpen));
    EXPECT_EQ(unwritable.bindResult(), BindResult::Failed);
    EXPECT_EQ(unwritable.writeValue("a", "k", "1"), EditResult::Done); // keeps working in memory
    EXPECT_EQ(unwritable.readValue("a", "k"), "1");
}

// A lone LF is a line break once the file is loaded again, so what is written with one reads back
// the same after a save and a load: names with one are refused, texts keep their line.
TEST(SettingsStoreFile, LoneLineFeedsReadBackTheSameAfterALoad)
{
    TempDir dir;
    const auto file = dir / "x.ini";
    SettingsStore store;
    ASSERT_TRUE(store.open(file, StoreMode::InMemory));
    // Section and key names with a lone LF are refused, since after a reload the LF would split
    // their line.
    EXPECT_EQ(store.writeValue("a\nb", "k", "1", true), EditResult::Failed);
    EXPECT_EQ(store.writeValue("a", "k\nx", "1", true), EditResult::Failed);
    store.selectSection("a");
    // A text with a lone LF is accepted and comes back with CR LF after the reload.
    EXPECT_TRUE(store.writeText("text", "line 1\nline 2"));
    // A raw value with an LF is written as given; after the reload w=2 is a key of its own.
    EXPECT_EQ(store.writeValue("a", "raw", "v\nw=2", true), EditResult::Done);
    ASSERT_TRUE(store.saveFile());
    // The fresh store must load exactly these bytes.
    const std::string saved = store.buffer();

    SettingsStore again;
    ASSERT_TRUE(again.open(file, StoreMode::InMemory));
    EXPECT_EQ(again.buffer(), saved);
    again.selectSection("a");
    EXPECT_EQ(again.readText("text"), "line 1\r\nline 2");
    // Both stores hold the same text, so the raw value reads alike in each.
    EXPECT_EQ(again.readValue("a", "raw"), store.readValue("a", "raw"));
    EXPECT_EQ(again.readValue("a", "w"), "2");
}

TEST(SettingsStoreFile, SideFiles)
{
    TempDir dir;
    SettingsStore store;
    ASSERT_TRUE(store.open(dir / "s.ini", StoreMode::KeptOpen));
    store.selectSection("站点序号_1");
    // No side file yet, so the default is returned.
    EXPECT_EQ(store.readBytes("分类数据", "def"), "def");
    const std::string bytes("\0\x01\xff\r\nbin", 8);
    // Bytes with NUL, 0xff and CR LF go to a file of their own, not into the text.
    EXPECT_TRUE(store.writeBytes("分类数据", bytes));
    // The file name is the UTF-8 form of section + "-" + key.
    const auto side = dir.path() / "inibin" / (toUtf8("站点序号_1-分类数据") + ".ibn");
    EXPECT_EQ(store.sideFilePath("站点序号_1", "分类数据"), side);
    EXPECT_EQ(fileText(side), bytes);
    // Side files are owner-only, and the side directory is 0700.
    EXPECT_EQ(modeOf(side), 0600u);
    EXPECT_EQ(modeOf(dir.path() / "inibin"), 0700u);
    EXPECT_EQ(store.readBytes("分类数据"), bytes);
    EXPECT_EQ(store.buffer(), ""); // bytes never go into the text
    // Writing empty bytes makes later reads give the default.
    EXPECT_TRUE(store.writeBytes("分类数据", ""));
    EXPECT_EQ(store.readBytes("分类数据", "def"), "def");
    EXPECT_FALSE(store.writeBytes("../escape", "x")); // a name never leaves the side directory

    // In a batch the files are replaced at its end; reads in between see the batch's own writes.
    {
        SettingsStore::BatchScope batch(store);
        EXPECT_TRUE(store.writeBytes("k", "first"));
        EXPECT_TRUE(store.writeBytes("k", "second"));
        EXPECT_EQ(store.readBytes("k"), "second");
        EXPECT_TRUE(store.writeBytes("gone", "x"));
        EXPECT_TRUE(store.writeBytes("gone", ""));
        // Nothing reaches disk before the batch ends; the read above is answered from the batch.
        EXPECT_FALSE(std::filesystem::exists(store.sideFilePath("站点序号_1", "k")));
    }
    EXPECT_EQ(fileText(store.sideFilePath("站点序号_1", "k")), "second");
    EXPECT_FALSE(std::filesystem::exists(store.sideFilePath("站点序号_1", "gone")));

    // Temporaries that a killed writer left beside the file and in the side directory go at the next open.
    putFile(dir.path() / "inibin" / ".a.ibn.tmp-1-2", "half");
    // Named like the temporaries a killed save leaves, beside the settings file and in the side
    // directory.
    putFile(dir.path() / ".s.ini.tmp-1-2", "half");
    // Closing releases the lock so the next open takes the file again and clears the leftovers.
    store.close();
    ASSERT_TRUE(store.open(dir / "s.ini", StoreMode::KeptOpen));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "inibin" / ".a.ibn.tmp-1-2"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".s.ini.tmp-1-2"));
}

// Site workers write into their own sections while the interface thread reads: every write lands.
TEST(SettingsStoreText, ConcurrentWritersAndReaders)
{
    SettingsStore store;
    store.setBuffer("[shared]\r\nx=1");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&store, t] {
            const std::string section = "site" + std::to_string(t);
            for (int i = 0; i < 300; ++i)
                store.writeValue(section, "k" + std::to_string(i % 50), std::to_string(i));
        });
    // The reader checks that the shared section is never disturbed by the writers' edits.
    threads.emplace_back([&store] {
        for (int i = 0; i < 2000; ++i)
            EXPECT_EQ(store.readValue("shared", "x"), "1");
    });
    for (auto& t : threads)
        t.join();
    // After the joins every section must hold each key's last write.
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 50; ++k)
            EXPECT_EQ(store.readValue("site" + std::to_string(t), "k" + std::to_string(k)), std::to_string(250 + k));
}
