#pragma once
// Taking a run back: every article the run posted is deleted on its site (with its real category,
// read from the site's article list, as the batch delete does), marked withdrawn in the ledger, and
// its file is kept or put back so a later run can publish it again. An article that is no longer on
// the site counts as withdrawn. Files that "删除已更新文章" removed come back from the copies the run
// kept (ledger/ArticleCopies); a file without a copy is named as not restorable.
//
// planUndo reads the ledger only; executeUndo sends the requests (it blocks: call it off the UI
// thread). The ledger must be open (it is taken exclusively, so no run can go on at the same time).

#include "ledger/PublishLedger.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sq {

struct SiteList;

struct UndoArticle {
    LedgerAttempt attempt; // the posted attempt of the run
    int articleId = 0;     // from the recorded address; 0: found by title on the site
    // After executeUndo:
    enum class Outcome { Pending, Deleted, AlreadyGone, Failed } outcome = Outcome::Pending;
    std::string problem;      // why it failed
    std::string file;         // the article file (internal text path)
    bool fileRestored = false; // put back from its copy
    bool fileThere = false;    // the file is (again) where a run reads it
    std::string fileProblem;   // why it could not be put back
};

struct UndoSite {
    int row = -1;       // 0-based in the site list; -1 when the list no longer has the site
    std::string label;  // domain(user)
    LedgerSite site;
    std::vector<UndoArticle> articles;
    std::string problem; // the whole site failed (no such site, login, article list unreadable)

    int count(UndoArticle::Outcome outcome) const;
};

struct UndoPlan {
    std::string runId;
    std::string runStart;
    std::vector<UndoSite> sites;
    std::string problem; // why nothing can be done (unknown run, nothing posted)

    int articleCount() const;
};

// The run id as given, or "last" for the newest run. Lists what the run posted, per site.
UndoPlan planUndo(const PublishLedger& ledger, const SiteList& list, const std::string& runId);

// What the plan will delete, one line per article under a line per site (internal text).
std::string describeUndoPlan(const UndoPlan& plan);

// Carries the plan out. progress (may be empty) gets one line per event. Files are looked for in the
// site's article folder; runDir holds the kept copies and receives login failure pages.
void executeUndo(UndoPlan& plan, PublishLedger& ledger, const SiteList& list, const std::filesystem::path& runDir,
                 const std::function<void(const std::string&)>& progress = {},
                 const std::atomic<bool>* stop = nullptr);

// Per site: what was deleted, what was gone already, what failed, which files came back or could
// not (internal text).
std::string describeUndoResult(const UndoPlan& plan);

// The article id in a recorded public address ("...show--cid-C-id-I..."); 0 when it has none.
int articleIdFromAddress(const std::string& address);

} // namespace sq
