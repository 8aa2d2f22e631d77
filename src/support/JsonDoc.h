#pragma once
// A small, read-only JSON reader for the answers of the text services. The document is kept as a
// flat list of nodes in document order (each node followed by its descendants) and queried with
// dotted paths such as "items.[1].item" or "data.ke.[2].word". Array elements are named "[k]",
// k counting from 1 by default (from 0 with indexBase). A key containing dots is written in double
// quotes inside the path (or in two apostrophes each side). Values come back as written: strings
// without their quotes and without leading or trailing spaces but with their escapes (\n, \", \uXXXX)
// untouched; objects and arrays as their JSON text. Broken input never fails: the tree holds
// whatever structure was found and unresolved queries give "" or 0.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

struct JsonNode {
    std::string name;         // member key, "[k]" for an array element, "JSON" for the root
    int kind = 0;             // 1 object, 2 array, 0 any other value
    int level = 1;            // the root is level 1, its children level 2, ...
    int childCount = 0;       // number of direct children
    std::size_t valuePos = 0; // the value's bytes within JsonDoc::text()
    std::size_t valueLen = 0;
};

class JsonDoc {
public:
    // Builds the node tree, replacing any previous one. convertSingleQuotes first turns a document
    // written with single-quoted strings into standard JSON.
    void parse(std::string_view text, bool indexBase = false, bool convertSingleQuotes = false);

    // Text of the node at path ("" for the root); empty when the path does not resolve.
    std::string getText(std::string_view path) const;
    // Number of direct children of the node at path; 0 when the path does not resolve.
    int countItems(std::string_view path) const;

    // Relative queries: basePath + "." + subPath (basePath alone for an empty subPath).
    void setBasePath(std::string_view path) { m_basePath = path; }
    std::string getTextRel(std::string_view subPath) const;
    int countItemsRel(std::string_view subPath) const;

    const std::vector<JsonNode>& nodes() const { return m_nodes; }
    // The prepared document text the nodes point into.
    const std::string& text() const { return m_text; }
    // A node's value as written (before the trimming getText applies).
    std::string_view rawValue(const JsonNode& node) const
    {
        return std::string_view(m_text).substr(node.valuePos, node.valueLen);
    }

    // The text at path, read straight from json without keeping a tree (same path rules and value
    // form as getText). With an empty path: the whole text, compacted as parse compacts it.
    static std::string queryText(std::string_view json, std::string_view path, bool indexBase = false);

    // "items[1].x" -> "items.[1].x": an index written directly behind a name gets a dot in front.
    static std::string withIndexDots(std::string_view path);
    // "items.[1].x" -> "items[1].x".
    static std::string withoutIndexDots(std::string_view path);

private:
    int find(std::string_view path) const; // node index, -1 when the path does not resolve
    std::string relPath(std::string_view subPath) const;

    bool m_indexBase = false;
    std::string m_text;
    std::vector<JsonNode> m_nodes;
    std::vector<std::size_t> m_subtreeEnd; // per node: index of the first node after its subtree
    std::string m_basePath;
};

} // namespace sq
