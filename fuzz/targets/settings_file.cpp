// The settings file's site profiles loaded from any INI text, saved back and loaded again: the
// second load gives the same profiles field by field.

#include "FuzzInput.h"
#include "app/ProfileFields.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"

using namespace sq;
using sq::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    SettingsStore store;
    store.setBuffer(SettingsStore::withCrLf(std::string(in.rest()))); // as a file loads
    SiteList first;
    loadSites(store, first);
    // Large counts are legal but make a round trip too slow for fuzzing; loading them was the test.
    if (first.count() > 32)
        return 0;
    first.currentIndex = first.count() - 1;
    saveSites(store, first);
    SiteList second;
    check(loadSites(store, second) == first.currentIndex, "the current row reads back");
    check(second.count() == first.count(), "the profile count reads back");
    for (int i = 0; i < first.count(); ++i)
        for (const ProfileField& f : profileFields())
            check(fieldText(first.at(i), f) == fieldText(second.at(i), f), "every field reads back");
    return 0;
}
