/*
 * Maps each persisted field of SiteProfile to its settings key through one table that is built
 * once. It also converts values among the member types, the FieldValue alternatives and stored
 * text. getField and setField reach a member through the row's member pointer with std::visit, and
 * setField turns whatever alternative it gets into the member's type: text numbers follow
 * SettingsStore's stored-number rules, and floats use their shortest decimal. saveProfile and
 * loadProfile walk the rows in table order against a SettingsStore, and loadProfile falls back to
 * the profile's current value or to the row's load default. formDefaultProfile applies every row's
 * form default to a fresh profile.
 */
#include "app/ProfileFields.h"

#include "app/SettingsStore.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sq {

namespace {

using B = EditorBinding;
using K = FieldKind;

// One row per persisted field, in the order the keys are written.
//   member, key, kind, carried over, load default, form default, editor binding, controls
std::vector<ProfileField> buildTable()
{
    // Text rows use this as their empty default. It holds the std::string alternative, which
    // loadProfile takes with std::get<std::string> for string members.
    const FieldValue noText = std::string();
    std::vector<ProfileField> t;
    // Each add appends one row in call order, so this order is the order profileFields lists,
    // saveProfile writes and loadProfile reads. The trailing bare flag defaults to false; only the
    // domain and adminPath rows pass true.
    auto add = [&t](const char* name, FieldMember member, const char* key, K kind, bool carried, FieldValue load,
                    FieldValue form, B binding, std::vector<std::string> controls, bool bare = false) {
        t.push_back({name, member, key, kind, carried, std::move(load), std::move(form), binding, std::move(controls),
                     bare});
    };
    // When a carried-over row (fifth argument true) has no key on load, the working profile's
    // value stays. The other rows fall back to the load default. Here the load default is false,
    // while a new form starts ticked.
    add("enabled", &SiteProfile::enabled, "启用", K::Bool, true, false, true, B::RowCheck, {});
    add("user", &SiteProfile::user, "用户", K::Text, true, noText, std::string("admin"), B::EditBox, {"编辑框用户"});
    add("password", &SiteProfile::password, "密码", K::Text, true, noText, std::string("qwertyuiop"), B::EditBox,
        {"编辑框密码"});
    add("domain", &SiteProfile::domain, "域名", K::Text, true, noText, std::string("www.example.com"), B::EditBox,
        {"编辑框域名"}, true);
    add("siteEncoding", &SiteProfile::siteEncoding, "编码", K::Int, true, 0, 0, B::ComboIndex, {"组合框编码"});
    add("adminPath", &SiteProfile::adminPath, "后台", K::Text, true, noText, std::string("admin"), B::EditBox,
        {"编辑框后台"}, true);
    add("useHttps", &SiteProfile::useHttps, "HTTPS", K::Bool, true, false, false, B::CheckBox, {"选择框https"});
    // ListText rows are stored with writeText, like plain Text rows. Only the Bytes kind switches
    // saveProfile and loadProfile to writeBytes and readBytes.
    add("keywordGroup", &SiteProfile::keywordGroup, "关键词数据", K::ListText, false, noText, noText, B::ListButton,
        {"按钮输入关键词组"});
    add("keywordCountMin", &SiteProfile::keywordCountMin, "关键词数1", K::Int, false, 0, 2, B::EditBox,
        {"编辑框关键词数1"});
    add("keywordCountMax", &SiteProfile::keywordCountMax, "关键词数2", K::Int, false, 0, 5, B::EditBox,
        {"编辑框关键词数2"});
    // Load and form default agree here (2), so a profile loaded without this key matches a new
    // form.
    add("keywordMode", &SiteProfile::keywordMode, "关键词方式", K::Int, false, 2, 2, B::ComboIndex,
        {"组合框关键词方式"});
    add("tagGroup", &SiteProfile::tagGroup, "标签数据", K::ListText, false, noText, noText, B::ListButton,
        {"按钮输入标签组"});
    add("tagCountMin", &SiteProfile::tagCountMin, "标签数1", K::Int, false, 0, 2, B::EditBox, {"编辑框标签数1"});
    add("tagCountMax", &SiteProfile::tagCountMax, "标签数2", K::Int, false, 0, 5, B::EditBox, {"编辑框标签数2"});
    add("tagMode", &SiteProfile::tagMode, "标签方式", K::Int, false, 1, 1, B::ComboIndex, {"组合框标签方式"});
    // A new profile sends no source and the author "admin" (what an empty author list publishes) until
    // the user sets them. Loading never uses these form defaults, so saved profiles keep their values.
    add("authorGroup", &SiteProfile::authorGroup, "作者数据", K::ListText, true, noText, noText, B::EditBox,
        {"编辑框作者组"});
    add("source", &SiteProfile::source, "来源", K::Text, true, noText, noText, B::EditBox, {"编辑框来源"});
    add("viewsMin", &SiteProfile::viewsMin, "浏览数1", K::Int, true, 0, 50, B::EditBox, {"编辑框浏览数1"});
    add("viewsMax", &SiteProfile::viewsMax, "浏览数2", K::Int, true, 0, 150, B::EditBox, {"编辑框浏览数2"});
    add("flagRecommend", &SiteProfile::flagRecommend, "推荐", K::Bool, false, false, false, B::CheckBox,
        {"选择框推荐"});
    add("flagHot", &SiteProfile::flagHot, "热点", K::Bool, false, false, false, B::CheckBox, {"选择框热点"});
    add("flagFeatured", &SiteProfile::flagFeatured, "精选", K::Bool, false, false, false, B::CheckBox,
        {"选择框精选"});
    add("flagSlide", &SiteProfile::flagSlide, "幻灯", K::Bool, false, false, false, B::CheckBox, {"选择框幻灯"});
    add("flagRandom", &SiteProfile::flagRandom, "随机", K::Bool, false, false, false, B::CheckBox, {"选择框随机"});
    add("flagHeadline", &SiteProfile::flagHeadline, "头条", K::Bool, false, false, false, B::CheckBox,
        {"选择框头条"});
    add("remoteImagesLocal", &SiteProfile::remoteImagesLocal, "远程图片本地化", K::Bool, true, false, false,
        B::CheckBox, {"选择框远程图片本地化"});
    add("autoThumbnail", &SiteProfile::autoThumbnail, "自动缩略图", K::Bool, true, false, false, B::CheckBox,
        {"选择框自动缩略图"});
    // One int field is bound to three radio controls; the table keeps a single value for them, in
    // aliasMode.
    add("aliasMode", &SiteProfile::aliasMode, "文件名", K::Int, true, 0, 0, B::RadioGroup,
        {"单选框默认地址", "单选框标题首拼", "单选框随机字母"});
    add("aliasLettersMin", &SiteProfile::aliasLettersMin, "字母数1", K::Int, true, 0, 3, B::EditBox,
        {"编辑框字母数1"});
    add("aliasLettersMax", &SiteProfile::aliasLettersMax, "字母数2", K::Int, true, 0, 7, B::EditBox,
        {"编辑框字母数2"});
    // All three category rows name the same control, each with its own binding: the tree content
    // as bytes, the ticked ids as text and the selection as an int.
    add("categoryTree", &SiteProfile::categoryTree, "分类数据", K::Bytes, false, noText, noText, B::TreeContent,
        {"树型框"});
    add("categoryIds", &SiteProfile::categoryIds, "分类ID", K::Text, false, noText, noText, B::TreeTicks, {"树型框"});
    add("categorySelection", &SiteProfile::categorySelection, "分类选择项", K::Int, false, 0, 0, B::TreeSelection,
        {"树型框"});
    // The Windows form default "C:\\..." becomes the same folder name at the file-system root.
    add("articleDir", &SiteProfile::articleDir, "文章目录", K::Text, false, noText,
        std::string("/用于更新的文章所在目录"), B::EditBox, {"编辑框文章目录"});
    add("fileEncoding", &SiteProfile::fileEncoding, "文件编码", K::Int, false, 0, 0, B::ComboIndex,
        {"组合框文件编码"});
    add("fileFilter", &SiteProfile::fileFilter, "文件过滤", K::Text, false, noText, std::string("*.*"), B::EditBox,
        {"编辑框文件过滤"});
    add("updateCount", &SiteProfile::updateCount, "更新数量", K::Int, false, 0, 0, B::EditBox, {"编辑框更新数量"});
    // Float rows give float alternatives for both defaults, because loadProfile reads them with
    // std::get<float>. A new form offers 0.01 to 0.03.
    add("intervalMin", &SiteProfile::intervalMin, "每篇间隔1", K::Float, false, 0.0f, 0.01f, B::EditBox,
        {"编辑框更新间隔1"});
    add("intervalMax", &SiteProfile::intervalMax, "每篇间隔2", K::Float, false, 0.0f, 0.03f, B::EditBox,
        {"编辑框更新间隔2"});
    add("deleteUpdated", &SiteProfile::deleteUpdated, "删除已更新文章", K::Bool, false, false, false, B::CheckBox,
        {"选择框删除已更新文章"});
    add("firstLineTitle", &SiteProfile::firstLineTitle, "首行标题", K::Bool, false, false, false, B::CheckBox,
        {"选择框首行标题"});
    add("paragraphTags", &SiteProfile::paragraphTags, "段落标签", K::Bool, false, false, false, B::CheckBox,
        {"选择框段落标签"});
    add("rewriteType", &SiteProfile::rewriteType, "伪原创类型", K::Int, false, 0, 0, B::ComboIndex,
        {"组合框伪原创类型"});
    add("customTitles", &SiteProfile::customTitles, "指定标题", K::Bool, false, false, false, B::CheckBox,
        {"选择框指定标题"});
    add("customTitleList", &SiteProfile::customTitleList, "指定标题数据", K::ListText, false, noText, noText,
        B::ListButton, {"按钮输入标题列表"});
    add("customTitlesInOrder", &SiteProfile::customTitlesInOrder, "指定标题顺序调用", K::Bool, false, false, false,
        B::CheckBox, {"选择框按顺序调用"});
    add("customTitlesDeleteUsed", &SiteProfile::customTitlesDeleteUsed, "指定标题删除", K::Bool, false, false,
        false, B::CheckBox, {"选择框删除标题"});
    add("bodyKeywordInsert", &SiteProfile::bodyKeywordInsert, "关键词插入", K::Bool, false, false, false,
        B::CheckBox, {"选择框随机插入关键词"});
    add("bodyKeywordList", &SiteProfile::bodyKeywordList, "关键词插入数据", K::ListText, false, noText, noText,
        B::ListButton, {"按钮输入关键词列表"});
    add("bodyInsertCountMin", &SiteProfile::bodyInsertCountMin, "关键词插入次数1", K::Int, false, 0, 2, B::EditBox,
        {"编辑框插入次数1"});
    add("bodyInsertCountMax", &SiteProfile::bodyInsertCountMax, "关键词插入次数2", K::Int, false, 0, 3, B::EditBox,
        {"编辑框插入次数2"});
    add("bodyKeywordChangeEach", &SiteProfile::bodyKeywordChangeEach, "关键词插入换词", K::Bool, false, false,
        false, B::CheckBox, {"选择框每次换词"});
    add("keywordTagSync", &SiteProfile::keywordTagSync, "关键词与标签同步", K::Bool, false, false, false,
        B::CheckBox, {"选择框关键词与标签同步"});
    add("tailKeywordInsert", &SiteProfile::tailKeywordInsert, "尾部关键词插入", K::Bool, false, false, false,
        B::CheckBox, {"选择框尾部插入关键词"});
    add("tailKeywordList", &SiteProfile::tailKeywordList, "尾部关键词插入数据", K::ListText, false, noText, noText,
        B::ListButton, {"按钮输入尾部关键词列表"});
    add("tailInsertCountMin", &SiteProfile::tailInsertCountMin, "尾部关键词插入次数1", K::Int, false, 0, 2,
        B::EditBox, {"编辑框尾部插入次数1"});
    add("tailInsertCountMax", &SiteProfile::tailInsertCountMax, "尾部关键词插入次数2", K::Int, false, 0, 3,
        B::EditBox, {"编辑框尾部插入次数2"});
    add("tailKeywordChangeEach", &SiteProfile::tailKeywordChangeEach, "尾部关键词插入换词", K::Bool, false, false,
        false, B::CheckBox, {"选择框尾部每次换词"});
    add("tailArticleBlock", &SiteProfile::tailArticleBlock, "尾部调用文章块", K::Bool, false, false, false,
        B::CheckBox, {"选择框尾部调用文章块"});
    add("tailBlockSeparator", &SiteProfile::tailBlockSeparator, "尾部分块符", K::Text, false,
        std::string("分块符"), std::string("分块符"), B::EditBox, {"编辑框尾部分块符"});
    add("titleKeywordInsert", &SiteProfile::titleKeywordInsert, "标题关键词插入", K::Bool, false, false, false,
        B::CheckBox, {"选择框标题插入关键词"});
    add("titleKeywordList", &SiteProfile::titleKeywordList, "标题关键词插入数据", K::ListText, false, noText,
        noText, B::ListButton, {"按钮输入标题关键词列表"});
    add("titleInsertProbability", &SiteProfile::titleInsertProbability, "标题关键词插入概率", K::Int, false, 43, 43,
        B::EditBox, {"编辑框插入概率"});
    add("titleInsertPosition", &SiteProfile::titleInsertPosition, "标题关键词插入方式", K::Int, false, 0, 0,
        B::ComboIndex, {"组合框标题插入方式"});
    add("titleInsertSeparator", &SiteProfile::titleInsertSeparator, "标题关键词插入间隔", K::Text, false,
        std::string("："), std::string("："), B::EditBox, {"编辑框标题插入分隔符"});
    // Drip publishing is off unless ticked; the quota and window a new profile offers.
    add("dripEnabled", &SiteProfile::dripEnabled, "滴灌发布", K::Bool, false, false, false, B::CheckBox,
        {"选择框滴灌发布"});
    // Most non-carried int rows load 0, but here the load default equals the form default. A
    // profile without these keys therefore loads 3 to 6 and the 08:00 to 22:30 window rather than
    // zeros and empty text.
    add("dripQuotaMin", &SiteProfile::dripQuotaMin, "滴灌每日数1", K::Int, false, 3, 3, B::EditBox,
        {"编辑框滴灌每日数1"});
    add("dripQuotaMax", &SiteProfile::dripQuotaMax, "滴灌每日数2", K::Int, false, 6, 6, B::EditBox,
        {"编辑框滴灌每日数2"});
    add("dripWindowStart", &SiteProfile::dripWindowStart, "滴灌时段1", K::Text, false, std::string("08:00"),
        std::string("08:00"), B::EditBox, {"编辑框滴灌时段1"});
    add("dripWindowEnd", &SiteProfile::dripWindowEnd, "滴灌时段2", K::Text, false, std::string("22:30"),
        std::string("22:30"), B::EditBox, {"编辑框滴灌时段2"});
    return t;
}

// Flattens any alternative to a double. A bool becomes 1 or 0, an int or float is widened, and
// text goes through SettingsStore::storedToNumber, so its parsing rules decide what a string is
// worth.
double numberOf(const FieldValue& v)
{
    if (const bool* b = std::get_if<bool>(&v))
        return *b ? 1 : 0;
    if (const int* i = std::get_if<int>(&v))
        return *i;
    if (const float* f = std::get_if<float>(&v))
        return *f;
    return SettingsStore::storedToNumber(std::get<std::string>(v));
}

// The shortest decimal text of a single-precision value ("0.01", not the widened double's digits),
// so the number reads back as the same float.
std::string floatText(float value)
{
    // std::to_chars with no precision writes the shortest form that reads back as the same float.
    // 64 bytes is far more than any such form needs, so result.ptr marks the end of the digits.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

} // namespace

const std::vector<ProfileField>& profileFields()
{
    // Built on the first call only. C++ runs a function-local static's initialization once, even
    // with concurrent first callers. Every later call returns the same vector, so row pointers
    // from findProfileField stay valid.
    static const std::vector<ProfileField> table = buildTable();
    return table;
}

const ProfileField* findProfileField(std::string_view name)
{
    // A linear search over the member names, not the stored keys. The first row with that name
    // wins, and an unknown name gives nullptr.
    for (const ProfileField& f : profileFields())
        if (name == f.name)
            return &f;
    return nullptr;
}

int toInt32(double value)
{
    // NaN has no integer value, so it becomes 0. Otherwise the fraction is cut toward zero and the
    // result is clamped to the int range: 2.9 gives 2, -2.9 gives -2, and 3e9 gives 2147483647.
    if (std::isnan(value))
        return 0;
    value = std::trunc(value);
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

FieldValue getField(const SiteProfile& profile, const ProfileField& field)
{
    // The lambda is instantiated for every member-pointer type in the variant. Reading
    // profile.*member yields that member's type, which selects the matching FieldValue
    // alternative.
    return std::visit([&profile](auto member) -> FieldValue { return profile.*member; }, field.member);
}

void setField(SiteProfile& profile, const ProfileField& field, const FieldValue& value)
{
    std::visit(
        [&](auto member) {
            using T = std::decay_t<decltype(profile.*member)>;
            // For string members, text is copied as it stands, a float gets its shortest decimal,
            // and a bool or int goes through numberOf and then SettingsStore::numberToStored.
            if constexpr (std::is_same_v<T, std::string>) {
                if (const std::string* s = std::get_if<std::string>(&value))
                    profile.*member = *s;
                else if (const float* f = std::get_if<float>(&value))
                    profile.*member = floatText(*f);
                else
                    profile.*member = SettingsStore::numberToStored(numberOf(value));
            } else if constexpr (std::is_same_v<T, bool>) {
                // Text for a bool member is true when storedToBool accepts it or when it reads as
                // a nonzero number, so either spelling of true sets it.
                if (const std::string* s = std::get_if<std::string>(&value))
                    profile.*member = SettingsStore::storedToBool(*s) || numberOf(value) != 0;
                else
                    profile.*member = numberOf(value) != 0;
            } else if constexpr (std::is_same_v<T, float>) {
                // Any alternative, text included, is narrowed from its double value through
                // numberOf.
                profile.*member = static_cast<float>(numberOf(value));
            } else {
                // The remaining member type is int. Its double is truncated and clamped by
                // toInt32, so "7.8" as text gives 7.
                profile.*member = toInt32(numberOf(value));
            }
        },
        field.member);
}

std::string fieldText(const SiteProfile& profile, const ProfileField& field)
{
    const FieldValue v = getField(profile, field);
    // Renders the value in the form setFieldText reads back: text unchanged, a bool as 1 or 0, a
    // float in its shortest digits, an int in decimal.
    if (const std::string* s = std::get_if<std::string>(&v))
        return *s;
    if (const bool* b = std::get_if<bool>(&v))
        return *b ? "1" : "0";
    if (const float* f = std::get_if<float>(&v))
        return floatText(*f);
    return std::to_string(std::get<int>(v));
}

void setFieldText(SiteProfile& profile, const ProfileField& field, std::string_view text)
{
    // Wrapping the text as the string alternative routes it through setField's text conversions
    // for the member's type.
    setField(profile, field, std::string(text));
}

SiteProfile formDefaultProfile()
{
    // Starts from SiteProfile's own initial values. Each table row then overwrites its member with
    // the form default, converted by setField, so a member without a row keeps its initial value.
    SiteProfile p;
    for (const ProfileField& f : profileFields())
        setField(p, f, f.formDefault);
    return p;
}

void saveProfile(SettingsStore& store, const SiteProfile& profile)
{
    // Writes one key per row in table order, and the writer is chosen by the member's C++ type.
    // String members use writeBytes for the Bytes kind and writeText for every other kind.
    for (const ProfileField& f : profileFields()) {
        std::visit(
            [&](auto member) {
                const auto& value = profile.*member;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>)
                    store.writeBool(f.key, value);
                else if constexpr (std::is_same_v<T, int>)
                    store.writeNumber(f.key, value);
                else if constexpr (std::is_same_v<T, float>)
                    // The float's own shortest digits, so it reads back as the same float.
                    store.writeNumber(f.key, SettingsStore::storedToNumber(floatText(value)));
                else if (f.kind == K::Bytes)
                    store.writeBytes(f.key, value);
                else
                    store.writeText(f.key, value);
            },
            f.member);
    }
}

void loadProfile(SettingsStore& store, SiteProfile& working)
{
    for (const ProfileField& f : profileFields()) {
        std::visit(
            [&](auto member) {
                auto& value = working.*member;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>) {
                    // For a carried-over row, the current working value is the default for a
                    // missing key, so loading into a filled profile keeps it. Otherwise the row's
                    // load default is used; enabled, for example, loads false.
                    value = store.readBool(f.key, f.carriedOver ? value : std::get<bool>(f.loadDefault));
                } else if constexpr (std::is_same_v<T, int>) {
                    // std::get needs loadDefault to hold exactly the member's alternative, and
                    // each int row supplies an int. The default is widened to double for
                    // readNumber, and the result comes back through toInt32.
                    const double def = f.carriedOver ? value : std::get<int>(f.loadDefault);
                    value = toInt32(store.readNumber(f.key, def));
                } else if constexpr (std::is_same_v<T, float>) {
                    const double def = f.carriedOver ? value : std::get<float>(f.loadDefault);
                    // The stored double is narrowed to float. A number saveProfile wrote from
                    // floatText's shortest digits narrows back to the same float.
                    value = static_cast<float>(store.readNumber(f.key, def));
                } else {
                    // The default for a string row is the string alternative; when the row is
                    // carried over, a view of the current working text is passed instead.
                    const std::string& def = std::get<std::string>(f.loadDefault);
                    if (f.kind == K::Bytes)
                        value = store.readBytes(f.key, f.carriedOver ? std::string_view(value) : def);
                    else
                        value = store.readText(f.key, f.carriedOver ? std::string_view(value) : def);
                }
            },
            f.member);
    }
    // After all rows are read, an empty admin path becomes admin. This covers a key stored empty
    // and, for this carried-over row, a missing key over an empty working value.
    if (working.adminPath.empty())
        working.adminPath = "admin";
}

} // namespace sq
