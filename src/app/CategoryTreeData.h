#pragma once
// The category tree of a site profile as plain data: what the editor's tree shows, what the
// profile stores as its category-tree bytes, and what the site worker draws category ids from.

#include <string>
#include <string_view>
#include <vector>

namespace sq {

enum CategoryCheck : int {
    kUnticked = 0,
    kTicked = 1,
    kCheckDisabled = 2, // the state of a node that cannot take articles; never counts as ticked
};

struct CategoryNode {
    int parent = -1; // index of the parent node (always an earlier node), -1 = root
    std::string caption;
    int image = 0;         // 1 = disabled category, 0 otherwise
    int selectedImage = 0;
    int value = 0;         // the category id (cid)
    bool bold = false;
    int checkState = kUnticked;
    bool expanded = false;

    bool operator==(const CategoryNode&) const = default;
};

// One category as read from a back end's drop-down.
struct CategoryEntry {
    std::string name;
    int cid = 0;
    int level = 1; // 1 = top level
    bool disabled = false;
};

// Versioned byte form of a node list (the profile's category-tree bytes). Stable: the same nodes
// always give the same bytes.
std::string serializeCategoryTree(const std::vector<CategoryNode>& nodes);
// Reads that byte form. Anything else (empty, garbage, truncated, a newer version, a parent that
// does not precede its child, a check state outside 0..2) gives an empty list.
std::vector<CategoryNode> parseCategoryTree(std::string_view bytes);

// The ids of the nodes with check state 1, in node order.
std::vector<int> tickedCategoryIds(const std::vector<CategoryNode>& nodes);
// Decimal ids joined with "," (the profile's category-ids text).
std::string joinCategoryIds(const std::vector<int>& ids);
// The ids text split at ","; every item converted by decimal reading (non-numbers give 0), empty
// items skipped.
std::vector<int> parseCategoryIds(std::string_view text);

// Tree nodes for categories in page order: caption = name + "[" + cid + "]", value = cid, image 1
// and check state 2 for a disabled category, else ticked when its cid is in tickedIds; the parent
// is the nearest preceding node one level up (none: a root).
std::vector<CategoryNode> categoryNodesFromEntries(const std::vector<CategoryEntry>& entries,
                                                   const std::vector<int>& tickedIds);

} // namespace sq
