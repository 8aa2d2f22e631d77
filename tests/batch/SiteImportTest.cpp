#include "batch/SiteImport.h"
#include "batch/BatchScope.h"

#include <gtest/gtest.h>

#include <map>

namespace sq {
namespace {

// The values a line sets, by profile field name, as text ("1"/"0" for check boxes).
std::map<std::string, std::string> valuesOf(std::string_view line)
{
    std::map<std::string, std::string> out;
    for (const ImportValue& v : parseImportLine(line)) {
        std::string text;
        if (const auto* s = std::get_if<std::string>(&v.value))
            text = *s;
        else if (const auto* b = std::get_if<bool>(&v.value))
            text = *b ? "1" : "0";
        else
            text = std::to_string(std::get<int>(v.value));
        out[v.field->name] = text;
    }
    return out;
}

TEST(SiteImportTest, FieldsSetTheirControlsAndEmptyOnesInherit)
{
    using M = std::map<std::string, std::string>;
    EXPECT_EQ(valuesOf("a.test"), (M{{"domain", "a.test"}}));
    EXPECT_EQ(valuesOf(""), (M{{"domain", ""}})); // the domain is set even when empty
    EXPECT_EQ(valuesOf("a.test||pw|1||真"),
              (M{{"domain", "a.test"}, {"password", "pw"}, {"siteEncoding", "1"}, {"useHttps", "1"}}));
    const M full = valuesOf("d|u|p|1|adm|假|/art|*.txt|2|9|0.5|1.5|真|假|真|3|真|2|4|21:00|01:30|extra|more");
    EXPECT_EQ(full.size(), 21u); // fields after the 21st are ignored
    EXPECT_EQ(full.at("useHttps"), "0");
    EXPECT_EQ(full.at("intervalMin"), "0.5");
    EXPECT_EQ(full.at("deleteUpdated"), "1");
    EXPECT_EQ(full.at("firstLineTitle"), "0");
    EXPECT_EQ(full.at("rewriteType"), "3");
    // The drip settings travel with the line: switch, daily quota and the window (here across midnight).
    EXPECT_EQ(full.at("dripEnabled"), "1");
    EXPECT_EQ(full.at("dripQuotaMax"), "4");
    EXPECT_EQ(full.at("dripWindowStart"), "21:00");
    EXPECT_EQ(full.at("dripWindowEnd"), "01:30");
    // An old 16-field line leaves the drip controls as they are.
    EXPECT_EQ(valuesOf("d|u|p|1|adm|假|/art|*.txt|2|9|0.5|1.5|真|假|真|3").count("dripEnabled"), 0u);
    EXPECT_EQ(valuesOf("d|||x").at("siteEncoding"), "0"); // a combo index that is not a number reads 0
}

TEST(SiteImportTest, LinesAndScope)
{
    EXPECT_EQ(textLines("a\r\nb\n\r\n  \nc\r\n"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(importSummary(2, 5), "导入完成：导入了 2 个站点，现在总共有 5 个站点");

    const std::vector<bool> ticks = {true, false, true, false};
    EXPECT_EQ(rowsInScope(BatchScope::All, ticks, 1), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(rowsInScope(BatchScope::Ticked, ticks, 1), (std::vector<int>{0, 2}));
    EXPECT_EQ(rowsInScope(BatchScope::Current, ticks, 1), (std::vector<int>{1}));
    EXPECT_TRUE(rowsInScope(BatchScope::Current, ticks, -1).empty());
}

} // namespace
} // namespace sq
