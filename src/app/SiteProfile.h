#pragma once
// One website of the group: its persisted settings (the 70 fields below, described once in the
// field table of ProfileFields.h) and the run-time state the update engine keeps in it.

#include "app/ShuffleBag.h"

#include <string>
#include <string_view>
#include <vector>

namespace sq {

// A list setting as loaded for one run: inline items (cacheIndex 0) or an index into the run's
// list-file cache (1-based), its count and its non-repeating picker.
struct ListSettingRun {
    std::vector<std::string> items;
    int count = 0;
    ShuffleBag bag;
    int cacheIndex = 0;
};

struct SiteProfile {
    // --- persisted (order, keys, kinds and defaults: profileFields() in ProfileFields.h) -------------
    bool enabled = false;
    std::string user;
    std::string password;
    std::string domain;
    int siteEncoding = 0; // 0 UTF-8, 1 GBK
    std::string adminPath;
    bool useHttps = false;
    std::string keywordGroup; // list texts: items separated by CR LF, or the path of a .txt file
    int keywordCountMin = 0;
    int keywordCountMax = 0;
    int keywordMode = 0;
    std::string tagGroup;
    int tagCountMin = 0;
    int tagCountMax = 0;
    int tagMode = 0;
    std::string authorGroup;
    std::string source;
    int viewsMin = 0;
    int viewsMax = 0;
    bool flagRecommend = false;
    bool flagHot = false;
    bool flagHeadline = false;
    bool flagFeatured = false;
    bool flagSlide = false;
    bool flagRandom = false;
    bool remoteImagesLocal = false;
    bool autoThumbnail = false;
    int aliasMode = 0; // 0 default address, 1 pinyin initials of the title, 2 random letters
    int aliasLettersMin = 0;
    int aliasLettersMax = 0;
    std::string categoryTree; // bytes: serializeCategoryTree (CategoryTreeData.h)
    std::string categoryIds;  // ticked cids joined with ","
    int categorySelection = 0;
    std::string articleDir;
    int fileEncoding = 0; // 0 auto, 1 GBK, 2 UTF-8, 3 UTF-16LE, 4 UTF-16BE
    std::string fileFilter;
    int updateCount = 0;
    float intervalMin = 0; // seconds
    float intervalMax = 0;
    bool deleteUpdated = false;
    bool firstLineTitle = false;
    bool paragraphTags = false;
    int rewriteType = 0;
    bool customTitles = false;
    std::string customTitleList;
    bool customTitlesInOrder = false;
    bool customTitlesDeleteUsed = false;
    bool bodyKeywordInsert = false;
    std::string bodyKeywordList;
    int bodyInsertCountMin = 0;
    int bodyInsertCountMax = 0;
    bool bodyKeywordChangeEach = false;
    bool keywordTagSync = false;
    bool tailKeywordInsert = false;
    std::string tailKeywordList;
    int tailInsertCountMin = 0;
    int tailInsertCountMax = 0;
    bool tailKeywordChangeEach = false;
    bool tailArticleBlock = false;
    std::string tailBlockSeparator;
    bool titleKeywordInsert = false;
    std::string titleKeywordList;
    int titleInsertProbability = 0; // percent
    int titleInsertPosition = 0;    // 0 before the title, 1 after, 2 random
    std::string titleInsertSeparator;
    // Drip publishing (DripRule.h): a few articles a day at random times inside a daily window.
    bool dripEnabled = false;
    int dripQuotaMin = 0;         // articles a day, drawn afresh each day in min..max
    int dripQuotaMax = 0;
    std::string dripWindowStart;  // "HH:MM" local time; the window may cross midnight
    std::string dripWindowEnd;

    // --- run-time state (never saved; reset by the update engine at the start of a run) -------------
    // The site's HTTP engine and its run flags (started, finished, stop requested) live with the
    // update engine's per-site run record, not here. During a run the workers own these fields; the
    // window reads them only through the run controller.
    int successCount = 0;
    int articlesRead = 0;
    int articleCursor = 0;
    ShuffleBag articleBag;
    int articlePoolIndex = 0; // 1-based index into the run's article pools, 0 = none
    int failureStreak = 0;
    std::vector<int> categoryIdList;
    ShuffleBag categoryBag;
    int titleCount = 0;
    int titleCursor = 0;
    ShuffleBag titleBag;
    int titlePoolIndex = 0;
    ListSettingRun keywordGroupRun;
    ListSettingRun tagGroupRun;
    ListSettingRun authorGroupRun;
    ListSettingRun bodyKeywordRun;
    ListSettingRun tailKeywordRun;
    ListSettingRun titleKeywordRun;
    std::vector<std::string> tailBlocks;

    // domain + "(" + user + ")": the row text and the log label of the site.
    std::string rowText() const { return domain + "(" + user + ")"; }
};

// The address normalisation applied to the domain and the admin path read from the editor: spaces
// removed, "http://", "https://" and "//" removed (any letter case), slashes at both ends dropped,
// white space trimmed. "https://a.com/dir//" gives "a.com/dir".
std::string bareSiteAddress(std::string_view text);

} // namespace sq
