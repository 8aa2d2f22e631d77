#pragma once
// The one description of the 70 persisted fields of a site profile. Save, load and the profile
// editor (show and read) all loop over this table; nothing else lists the fields.
//
// Texts in the table (keys, control names, text defaults) are GB18030 like every core text; Qt code
// converts them with toQ.

#include "app/SiteProfile.h"

#include <string>
#include <variant>
#include <vector>

namespace sq {

class SettingsStore;

enum class FieldKind : int {
    Bool,     // stored as the bool words
    Int,      // 32-bit integer stored as a number
    Float,    // single-precision value stored as a number
    Text,     // one-line text
    ListText, // multi-line list text (or a list file's path)
    Bytes,    // side file
};

// How the profile editor shows and reads the field.
enum class EditorBinding : int {
    RowCheck,      // the site list row's check mark (no editor control)
    EditBox,       // text of the edit box controls[0] (numbers as decimal text)
    CheckBox,      // check box controls[0]
    ComboIndex,    // selected index of the drop-down combo box controls[0]
    RadioGroup,    // controls[i] checked <=> value i (one of them)
    ListButton,    // the list text held by the button controls[0]
    TreeContent,   // the whole content of the tree controls[0] (category-tree bytes)
    TreeTicks,     // derived from the tree's ticks (joinCategoryIds of tickedCategoryIds)
    TreeSelection, // the selected node index of the tree
};

using FieldMember = std::variant<bool SiteProfile::*, int SiteProfile::*, float SiteProfile::*,
                                 std::string SiteProfile::*>;
using FieldValue = std::variant<bool, int, float, std::string>;

struct ProfileField {
    const char* name; // the member's name (ASCII)
    FieldMember member;
    std::string key; // settings key in the profile's section
    FieldKind kind;
    bool carriedOver;       // a missing key keeps the value of the profile loaded before
    FieldValue loadDefault; // a missing key's value when not carried over
    FieldValue formDefault; // the editor's value in a fresh window
    EditorBinding binding;
    std::vector<std::string> controls; // editor control names (empty for RowCheck)
    bool bareAddress = false;          // read from the editor through bareSiteAddress
};

// The 70 fields in the order their keys are written.
const std::vector<ProfileField>& profileFields();
// The field whose member name is name (ASCII), or nullptr.
const ProfileField* findProfileField(std::string_view name);

FieldValue getField(const SiteProfile& profile, const ProfileField& field);
// Sets the member; a value of another type is converted (numbers, bools, decimal text).
void setField(SiteProfile& profile, const ProfileField& field, const FieldValue& value);
// The value as the editor's text: decimal numbers (shortest form for floats), bools as "0"/"1",
// texts as they are.
std::string fieldText(const SiteProfile& profile, const ProfileField& field);
// Sets the member from editor text: numbers by decimal reading (non-numbers read as 0).
void setFieldText(SiteProfile& profile, const ProfileField& field, std::string_view text);

// A record with every field at its form default (enabled = true: new rows start checked).
SiteProfile formDefaultProfile();

// Writes every field into the store's current section in table order.
void saveProfile(SettingsStore& store, const SiteProfile& profile);
// Reads every field from the store's current section into the working record: missing keys keep
// the record's value when carried over, else take their load default; an empty admin path becomes
// "admin".
void loadProfile(SettingsStore& store, SiteProfile& working);

// Decimal reading of an integer setting: the leading number of text, truncated, clamped to 32 bits.
int toInt32(double value);

} // namespace sq
