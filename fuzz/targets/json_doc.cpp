// JsonDoc::parse on any text, then queries by a path from the input and by every node's name.

#include "FuzzInput.h"
#include "support/JsonDoc.h"

using namespace sq;
using sq::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    const std::string path(in.field());
    const std::string json(in.rest());

    JsonDoc doc;
    const bool indexBase = flags & 1;
    doc.parse(json, indexBase, flags & 2);
    for (const JsonNode& node : doc.nodes()) {
        check(node.valuePos <= doc.text().size() && node.valueLen <= doc.text().size() - node.valuePos,
              "node values lie inside the text");
        check(node.level >= 1 && node.childCount >= 0, "node levels and counts are sane");
    }
    doc.getText(path);
    doc.countItems(path);
    doc.setBasePath(path);
    doc.getTextRel(path);
    doc.countItemsRel({});
    // (An empty path asks queryText for the compacted document, not for the root's value.)
    if (!(flags & 2) && !path.empty())
        check(JsonDoc::queryText(json, path, indexBase) == doc.getText(path), "queryText agrees with the tree");
    const std::string dotted = JsonDoc::withIndexDots(path);
    JsonDoc::withoutIndexDots(dotted);
    // Every member name reachable from the root resolves.
    for (const JsonNode& node : doc.nodes()) {
        if (node.level == 2 && node.name.find_first_of(".\"'") == std::string::npos)
            doc.getText(node.name);
    }
    return 0;
}
