/*
 * Checks address normalisation, the profile field table that drives editing, saving and loading,
 * the form defaults, the shuffle bag and the site list. The field tests walk profileFields() and
 * reach each SiteProfile member only through getField, setField, setFieldText and fieldText, so an
 * entry with a wrong kind, key, control or member fails under that field's name. SettingsStore
 * runs without a file: setBuffer fills it with text, and selectSection must come before
 * saveProfile or loadProfile.
 */
#include "app/ProfileFields.h"
#include "app/SettingsStore.h"
#include "app/ShuffleBag.h"
#include "app/SiteList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

using namespace sq;

TEST(SiteAddress, Normalisation)
{
    // Each case pairs typed input with the expected bare address: the scheme goes whatever its
    // letter case, spaces and tabs go even inside the host, and leading and trailing slashes are
    // trimmed.
    const struct {
        const char* typed;
        const char* bare;
    } cases[] = {
        {"https://www.exa mple.com//", "www.example.com"},
        {"HTTP://a.com/dir/", "a.com/dir"},
        {"/admin/", "admin"},
        {"  //admin  ", "admin"},
        {"a.com//sub//", "a.comsub"}, // every "//" goes, also inside
        {"", ""},
        {"\ta.com\t", "a.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bareSiteAddress(c.typed), c.bare) << c.typed;
}

TEST(ProfileFieldTable, EveryFieldOnceWithItsKind)
{
    const auto& fields = profileFields();
    // The table must hold exactly 70 fields, so adding or removing one means changing this count.
    ASSERT_EQ(fields.size(), 70u);
    std::set<std::string> keys, names;
    std::set<std::string> controls;
    for (const ProfileField& f : fields) {
        EXPECT_TRUE(keys.insert(f.key).second) << f.name;
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_EQ(findProfileField(f.name), &f);
        // The member's type fits the kind.
        switch (f.kind) {
        case FieldKind::Bool:
            EXPECT_TRUE(std::holds_alternative<bool SiteProfile::*>(f.member)) << f.name;
            break;
        case FieldKind::Int:
            EXPECT_TRUE(std::holds_alternative<int SiteProfile::*>(f.member)) << f.name;
            break;
        case FieldKind::Float:
            EXPECT_TRUE(std::holds_alternative<float SiteProfile::*>(f.member)) << f.name;
            break;
        default:
            EXPECT_TRUE(std::holds_alternative<std::string SiteProfile::*>(f.member)) << f.name;
        }
        // Only RowCheck fields have no controls; every other binding names at least one, which
        // lets the next check read controls[0].
        EXPECT_EQ(f.controls.empty(), f.binding == EditorBinding::RowCheck) << f.name;
        // These four bindings must each own their first control; other bindings are not checked
        // for sharing one.
        if (f.binding == EditorBinding::EditBox || f.binding == EditorBinding::CheckBox ||
            f.binding == EditorBinding::ComboIndex || f.binding == EditorBinding::ListButton) {
            EXPECT_TRUE(controls.insert(f.controls[0]).second) << "control bound twice: " << f.name;
        }
    }
    // Distinct members: setting one field changes no other (a copy-paste slip in the table would bind
    // two keys to one member).
    const SiteProfile blank;
    for (const ProfileField& f : fields) {
        SiteProfile probe;
        // The text "7" must move every field away from the blank default, whatever its kind, and
        // leave every other field as it was.
        setFieldText(probe, f, "7");
        EXPECT_NE(getField(probe, f), getField(blank, f)) << f.name;
        for (const ProfileField& other : fields) {
            if (&other != &f) {
                EXPECT_EQ(getField(probe, other), getField(blank, other)) << f.name << " touches " << other.name;
            }
        }
    }
}

TEST(ProfileFieldTable, FormDefaults)
{
    const SiteProfile p = formDefaultProfile();
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.user, "admin");
    // Only the length of the default password is pinned, not its characters.
    EXPECT_EQ(p.password.size(), 10u);
    EXPECT_EQ(p.adminPath, "admin");
    EXPECT_EQ(p.authorGroup, ""); // the back end's "admin"
    EXPECT_EQ(p.source, "");
    EXPECT_EQ(p.viewsMin, 50);
    EXPECT_EQ(p.viewsMax, 150);
    EXPECT_EQ(p.aliasLettersMax, 7);
    EXPECT_EQ(p.fileFilter, "*.*");
    EXPECT_EQ(p.intervalMin, 0.01f);
    EXPECT_EQ(p.intervalMax, 0.03f);
    EXPECT_EQ(p.titleInsertProbability, 43);
    EXPECT_EQ(p.titleInsertSeparator, "：");
    EXPECT_EQ(p.tailBlockSeparator, "分块符");
    // fieldText must print the float as "0.01", not as a longer decimal expansion.
    EXPECT_EQ(fieldText(p, *findProfileField("intervalMin")), "0.01");
    // Drip publishing is off until the user ticks it, so a group update behaves as before.
    EXPECT_FALSE(p.dripEnabled);
    EXPECT_EQ(p.dripWindowStart, "08:00");
    SettingsStore old;
    old.setBuffer("[1]\r\n域名=a.test\r\n");
    old.selectSection("1");
    SiteProfile loaded;
    loaded.dripEnabled = true; // not carried over from the profile loaded before
    // The section holds only the domain key, so loadProfile must give absent keys their defaults
    // rather than keep what the target profile held.
    loadProfile(old, loaded);
    EXPECT_FALSE(loaded.dripEnabled);
}

TEST(ProfileFieldTable, SaveLoadRoundTripOfEveryField)
{
    // Every field gets a value other than its defaults; save and load must give it back unchanged.
    SiteProfile p;
    // The running index gives each field its own value, so a value read back under the wrong key
    // is caught.
    int i = 0;
    for (const ProfileField& f : profileFields()) {
        ++i;
        switch (f.kind) {
        case FieldKind::Bool:
            setField(p, f, true);
            break;
        case FieldKind::Int:
            setField(p, f, -1000 * i);
            break;
        case FieldKind::Float:
            setField(p, f, 0.1f * static_cast<float>(i));
            break;
        case FieldKind::ListText:
            // Multi-line text with CRLF line ends and a trailing CRLF must come back unchanged.
            setField(p, f, "行一\r\n行二 " + std::to_string(i) + "\r\n");
            break;
        default:
            // The value itself contains "=", which the store must keep as part of the value.
            setField(p, f, std::string("值=") + std::to_string(i));
        }
    }
    SettingsStore store;
    store.setBuffer("");
    store.selectSection("s");
    // Without a bound file there is no side directory: the bytes field alone cannot be stored.
    saveProfile(store, p);
    SiteProfile back;
    loadProfile(store, back);
    for (const ProfileField& f : profileFields()) {
        if (f.kind == FieldKind::Bytes)
            continue;
        EXPECT_EQ(getField(back, f), getField(p, f)) << f.name;
    }
}

TEST(ShuffleBag, EveryValueOnceBeforeAnyRepeats)
{
    // The range 3 to 12 is inclusive, ten values, so each round of ten picks must give each value
    // once, and the bag refills for the next round.
    ShuffleBag bag;
    for (int round = 0; round < 5; ++round) {
        std::vector<int> seen;
        for (int i = 0; i < 10; ++i)
            seen.push_back(bag.pick(3, 12));
        std::sort(seen.begin(), seen.end());
        std::vector<int> all(10);
        std::iota(all.begin(), all.end(), 3);
        EXPECT_EQ(seen, all) << "round " << round;
    }
    EXPECT_EQ(bag.pick(7, 7), 7);
    bag.pick(1, 5);
    // reset drops whatever is left of the current draw, so remaining() is zero.
    bag.reset();
    EXPECT_EQ(bag.remaining(), 0u);
    EXPECT_EQ(bag.pick(9, 1), 0); // empty range
}

TEST(SiteListTest, RowsAndCaption)
{
    SiteList list;
    SiteProfile a;
    a.domain = "a.com";
    a.user = "u";
    list.append(a);
    a.domain = "b.com";
    list.append(a);
    // A row shows the domain followed by the user in parentheses.
    EXPECT_EQ(list.at(0).rowText(), "a.com(u)");
    // The caption carries the row count, here 2, in parentheses.
    EXPECT_EQ(list.caption(), "TWCMS网站列表(2)  单击A站点，按住Shift键再单击B站点，可以A到B连续打勾");
    list.swapRows(0, 1);
    EXPECT_EQ(list.at(0).domain, "b.com");
    list.remove(0);
    list.remove(5); // outside: ignored
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0).domain, "a.com");
}
