// SettingsStore bound to a file of arbitrary content, then a sequence of writes, deletes and side-file
// writes taken from the input, a save and a reload: what was written reads back, the saved file
// holds exactly the store's text, and a second store loads it to the same text.

#include "FuzzInput.h"
#include "app/SettingsStore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace sq;
using sq::fuzz::check;
namespace fs = std::filesystem;

namespace {

// A folder of this process under TMPDIR, removed at exit (kept alive to the end on purpose).
const fs::path& workDir()
{
    static const fs::path* const dir = [] {
        auto* d = new fs::path(fs::temp_directory_path() / ("sq-fuzz-store-" + std::to_string(getpid())));
        fs::create_directories(*d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(workDir(), ec);
        });
        return d;
    }();
    return *dir;
}

std::string fileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool plainName(std::string_view s)
{
    return !s.empty() && s.find_first_of("\r\n") == std::string_view::npos && s.front() != '[';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const std::uint8_t ops = in.byte();
    const bool keptOpen = ops & 0x80;
    const std::string content(in.field());

    const fs::path dir = workDir();
    fs::remove_all(dir / "inibin");
    const fs::path file = dir / "settings.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
    }

    SettingsStore store;
    check(store.open(file, keptOpen ? StoreMode::KeptOpen : StoreMode::InMemory), "the file binds");
    // Lines ended by LF alone load with CR LF; nothing else changes.
    check(store.buffer() == SettingsStore::withCrLf(content), "the store holds the file's text");

    for (int i = 0; i < (ops & 7) && !in.empty(); ++i) {
        const std::uint8_t kind = in.byte() % 4;
        const std::string section(in.field());
        const std::string key(in.field());
        const std::string value(in.field());
        switch (kind) {
        case 0: {
            const EditResult r = store.writeValue(section, key, value, true);
            const bool plain = plainName(section) && plainName(key) && key.find('=') == std::string::npos &&
                               value.find_first_of("\r\n") == std::string::npos;
            if (plain) {
                check(r == EditResult::Done, "a plain write succeeds");
                check(store.readValue(section, key) == value, "a written value reads back");
            }
            break;
        }
        case 1:
            store.deleteEntry(section, key, true);
            break;
        case 2:
            store.deleteEntry(section, {}, true);
            break;
        case 3: {
            store.selectSection(section);
            const bool written = store.writeBytes(key, value);
            if (written && !value.empty())
                check(store.readBytes(key) == value, "side-file bytes read back");
            break;
        }
        }
    }

    check(store.saveFile(), "the store saves its file");
    const std::string saved = store.buffer();
    check(fileText(file) == saved, "the file holds the store's text");
    store.close();

    SettingsStore again;
    check(again.open(file, StoreMode::InMemory), "the saved file binds again");
    check(again.buffer() == saved, "the saved file loads to the same text");
    return 0;
}
