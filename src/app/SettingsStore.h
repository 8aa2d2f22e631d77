#pragma once
// The keyed INI-style text store that holds every setting of the program, bound to a file.
//
// The text and its byte rules are an IniText (GB18030 text with CR LF line ends, edited in place so
// that every byte the store does not touch survives a save unchanged). This class binds it to a file
// and adds what a program needs around it: the current section of the typed operations, the queue
// that keeps modifications requested during another one in order, side files for byte values
// (SideFiles), the lock against a second copy of the program (FileLock), the atomic writes and
// batches.
//
// Values: text with every CR LF (or lone LF) stored as the three-character separator of textToStored; numbers
// as the shortest decimal text that reads back equal; bools as the two words of boolToStored;
// bytes in side files "inibin/<section>-<key>.ibn" beside the bound file.
//
// Files: every write to disk is atomic (temporary file beside it, fsync, rename, fsync of the
// directory), so a crash leaves the old or the new content. Files are created mode 0600. In
// kept-open mode the bound file is locked (a "<file>.lock" file beside it, flock) while the store
// holds it, so a second copy of the program cannot write it; the file is rewritten after every
// top-level modification, or once at the end of a batch (BatchScope).
//
// Thread safety: every public operation takes the store's own (recursive) lock. selectSection plus
// a typed operation is two calls; threads that share the store use the explicit-section
// operations (writeValue / readValue with the stored* encoders) or hold their own lock around both.

#include "app/EditResult.h"
#include "app/FileLock.h"
#include "app/IniText.h"
#include "app/SideFiles.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

enum class StoreMode : int {
    KeptOpen = 0, // the file is locked and rewritten after every modification
    InMemory = 1, // no lock; only saveFile writes
};

// Outcome of the last open, for the UI to report.
enum class BindResult : int {
    Unbound = 0, // never opened, or closed
    Ok,          // bound (kept-open: file created when missing and locked)
    Locked,      // kept-open: another process holds the file; the store works in memory and never writes it
    Failed,      // the file could not be created, or exists and cannot be read: the store works in memory
                 // and never writes it
};

class SettingsStore {
public:
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // --- binding -----------------------------------------------------------------------------------
    // Releases the lock (and its lock file) and empties the text; the store becomes unbound.
    void close();
    // Writes the whole text to the bound path atomically. False when unbound, when the bind failed,
    // when another process holds the file's lock, or when the write failed.
    bool saveFile();
    // close, remember path, load the file (missing: empty text). Unless inMemoryOnly: create the file
    // when missing, take the lock and return whether that worked. In memory only: true, unless the
    // file exists and cannot be read.
    bool openFile(const std::filesystem::path& path, bool inMemoryOnly);
    // Sets the mode and calls openFile.
    bool open(const std::filesystem::path& path, StoreMode mode);
    // Loads the bound file into the text again. False when unbound or unreadable.
    bool reload();

    BindResult bindResult() const;
    StoreMode mode() const;
    std::filesystem::path path() const;
    // errno of the last write of the file or of a side file that failed (0: none since the store was
    // opened or clearLastError).
    int lastError() const;
    void clearLastError();
    // True while this store holds the lock of its kept-open file.
    bool holdsLock() const;

    // --- raw values -----------------------------------------------------------------------------------
    // now = true: performs the write: Done, or Failed (section or key with CR or LF, or the
    // write-through to the file failed). now = false: queued and the queue is run unless it is
    // already running (Queued).
    EditResult writeValue(std::string_view section, std::string_view key, std::string_view value, bool now = false);
    // The stored value; def when the section or key is missing (defaultWhenEmpty: also when empty).
    std::string readValue(std::string_view section, std::string_view key, std::string_view def = {},
                          bool defaultWhenEmpty = false) const;
    // key empty: deletes the whole section; else the one entry. Done, SectionMissing, KeyMissing,
    // Failed (the write-through failed), or Queued (now = false while the queue runs).
    EditResult deleteEntry(std::string_view section, std::string_view key, bool now = false);
    // Runs queued modifications oldest first; the result of the first one run, QueueEmpty when none was queued.
    EditResult processQueue();
    // 1-based position of the first section header line that starts at a position from..to, or -1.
    long findHeaderBetween(long from, long to) const;
    bool hasSection(std::string_view section) const;
    // The names of the section headers in text order (a header line naming several sections, or a
    // name that occurs twice, is listed as often as it occurs).
    std::vector<std::string> sectionNames() const;

    // --- typed values in the current section ----------------------------------------------------------
    void selectSection(std::string_view name);
    std::string currentSection() const;
    // Writes return true when the write was done at once, false when it failed or was queued.
    bool writeText(std::string_view key, std::string_view value);
    std::string readText(std::string_view key, std::string_view def = {}) const;
    bool writeNumber(std::string_view key, double value);
    double readNumber(std::string_view key, double def = 0) const;
    bool writeBool(std::string_view key, bool value);
    bool readBool(std::string_view key, bool def = false) const;
    // Side file of the current section and key; def when it is missing or empty. An empty value
    // removes the side file. Writes are atomic; a write of unchanged content touches nothing.
    std::string readBytes(std::string_view key, std::string_view def = {}) const;
    bool writeBytes(std::string_view key, std::string_view value);
    // The side file of section and key ("" when unbound).
    std::filesystem::path sideFilePath(std::string_view section, std::string_view key) const;
    // The folder of the side files: "inibin" beside the bound file unless set here (an exported file
    // keeps its side files in a folder of its own). Set it after open; an empty path restores the default.
    void setSideFolder(const std::filesystem::path& folder);
    std::filesystem::path sideFolder() const;

    // --- encodings (shared with code that writes through writeValue / readValue) ------------------------
    static std::string textToStored(std::string_view text);   // CR LF and lone LF -> separator
    static std::string storedToText(std::string_view stored); // separator -> CR LF
    static std::string numberToStored(double value);          // shortest round-trip decimal text
    static double storedToNumber(std::string_view stored);    // leading decimal number, else 0
    static std::string boolToStored(bool value);
    static bool storedToBool(std::string_view stored); // true exactly for the "true" word

    // --- whole text ---------------------------------------------------------------------------------
    // The text as it is (and as the file holds it after a write).
    std::string buffer() const;
    std::size_t bufferSize() const;
    // Replaces the text (no write-through); for tests and for loading a text not from a file.
    void setBuffer(std::string_view text);
    // Text read from a file with lines ended by LF alone (saved on this platform) gets CR LF; lone CR
    // and CR LF stay as they are (IniText::withCrLf).
    static std::string withCrLf(std::string text);

    // --- batches ---------------------------------------------------------------------------------------
    // Between beginBatch and the matching endBatch, kept-open mode writes the file (and syncs the
    // side files) once at the end instead of after every modification. Nested batches count.
    void beginBatch();
    bool endBatch(); // false when the final write failed
    class BatchScope {
    public:
        explicit BatchScope(SettingsStore& store) : m_store(store) { m_store.beginBatch(); }
        ~BatchScope() { m_store.endBatch(); }
        BatchScope(const BatchScope&) = delete;
        BatchScope& operator=(const BatchScope&) = delete;

    private:
        SettingsStore& m_store;
    };

    // The give-up case of a write (message and the whole text) goes here; by default nowhere.
    using ProblemReporter = std::function<void(const std::string& message, const std::string& text)>;
    void setProblemReporter(ProblemReporter reporter);

private:
    struct QueueItem {
        bool erase = false; // false: write value; true: delete section or key
        std::string section, key, value;
    };

    EditResult writeNow(std::string_view section, std::string_view key, std::string_view value);
    EditResult deleteNow(std::string_view section, std::string_view key);
    EditResult runOrQueue(QueueItem item);
    void loadFile(std::string text); // the text of the bound file, as read
    bool modified(); // write-through after a top-level modification; false when that failed
    bool writeFileNow();
    void noteError(); // keeps errno as the last error
    BindResult acquireLock(); // of the bound file

    mutable std::recursive_mutex m_mutex;
    IniText m_text;

    std::filesystem::path m_path;
    int m_lastError = 0;
    SideFiles m_side{m_lastError};
    StoreMode m_mode = StoreMode::InMemory;
    BindResult m_bind = BindResult::Unbound;
    FileLock m_lock;
    std::string m_section;
    std::deque<QueueItem> m_queue;
    bool m_busy = false;
    int m_batchDepth = 0;
    bool m_pendingWrite = false;
    ProblemReporter m_reporter;
};

} // namespace sq
