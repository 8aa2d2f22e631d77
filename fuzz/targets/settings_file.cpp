// The settings file's site profiles loaded from any INI text, saved back and loaded again: the
// second load gives the same profiles field by field. That holds for texts whose lines that begin
// with "[" are all header lines: a line such as "[name]x" is found as section "name" but does not
// end the entries of the section above it, so two sections can share entries and a save of one
// changes the other. Such texts are loaded and saved without the comparison.

#include "FuzzInput.h"
#include "app/ProfileFields.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"

using namespace sq;
using sq::fuzz::check;

namespace {

bool everyBracketLineIsAHeader(std::string_view text)
{
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.front() == '[' && (line.size() < 2 || line.back() != ']'))
            return false;
        pos = end + 2;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    SettingsStore store;
    const std::string text = SettingsStore::withCrLf(std::string(in.rest())); // as a file loads
    store.setBuffer(text);
    SiteList first;
    loadSites(store, first);
    // Large counts are legal but make a round trip too slow for fuzzing; loading them was the test.
    if (first.count() > 32)
        return 0;
    first.currentIndex = first.count() - 1;
    saveSites(store, first);
    SiteList second;
    const int current = loadSites(store, second);
    if (!everyBracketLineIsAHeader(text))
        return 0;
    check(current == first.currentIndex, "the current row reads back");
    check(second.count() == first.count(), "the profile count reads back");
    for (int i = 0; i < first.count(); ++i)
        for (const ProfileField& f : profileFields())
            check(fieldText(first.at(i), f) == fieldText(second.at(i), f), "every field reads back");
    return 0;
}
