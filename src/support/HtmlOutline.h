#pragma once
// The element structure of an HTML text as far as steps that add paragraphs or text to it need it:
// which tags are blocks, which element holds a position, and where text may stand. Built on
// TagMasker's markup spans and forgiving like a browser: an end tag closes the nearest open element of
// its name (and whatever is open inside it), an end tag that matches nothing is ignored, a new block
// closes an open paragraph, a new list item, row or cell closes the open one. Tag names are compared
// without regard to letter case. Works on GB18030 byte strings (see TextModel.h).

#include "support/TagMasker.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sq {

enum class ElementKind {
    Inline,    // phrasing elements, and every name not listed as a block: text stands in them
    TextBlock, // blocks that hold text but no other block: p, h1-h6, pre, dt, caption ...
    FlowBlock, // blocks that hold text and other blocks: div, li, td, th, blockquote, section ...
    NoText,    // blocks in which text may not stand directly: ul, ol, dl, table, tr, tbody ...
};

// The kind of an element by its lower-case name.
ElementKind elementKind(std::string_view lowerName);
// Elements that never have content or an end tag (br, img, hr, ...).
bool isVoidElement(std::string_view lowerName);
// Block-level names: every kind but Inline, and hr.
bool isBlockElement(std::string_view lowerName);

struct HtmlElement {
    std::string name; // lower case
    ElementKind kind;
    int parent;               // index into elements(); -1 at the top level
    std::size_t contentBegin; // byte offset where the opening tag ends
    std::size_t contentEnd;   // byte offset where it was closed: its end tag, the tag that closed it
                              // implicitly, or the end of the text
    bool closedByEndTag;      // its own end tag closed it
};

class HtmlOutline {
public:
    // spans: TagMasker::markupSpans(text), passed in when the caller has them already.
    HtmlOutline(std::string_view text, const std::vector<MarkupSpan>& spans);
    explicit HtmlOutline(std::string_view text);

    // Every element with content, in the order their opening tags stand in the text.
    const std::vector<HtmlElement>& elements() const { return m_elements; }

    // True when some tag (opening or end tag) of the text is a block element's.
    bool hasBlocks() const { return !m_blockTags.empty(); }
    // True when a block element's tag begins in the byte range [from, to).
    bool hasBlockTagIn(std::size_t from, std::size_t to) const;

    // The innermost element holding the gap in front of byte offset (offset == size: the end of the
    // text); -1 at the top level. A gap right behind an opening tag or right in front of an end tag
    // is inside the element. Meaningful only for gaps outside tags.
    int elementAt(std::size_t offset) const;
    // As elementAt, but the innermost block (inline elements passed over).
    int blockAt(std::size_t offset) const;

    // True when text put at the gap in front of offset would stand in a block's text: anywhere in a
    // text block; in a flow block or at the top level only within a stretch of inline content that
    // holds visible text (so never between "</p>" and "<p>"); never directly in a no-text block.
    bool takesText(std::size_t offset) const;
    // takesText for many gaps at once, in one sweep: offsets ascending.
    std::vector<char> takesTextAt(const std::vector<std::size_t>& offsets) const;

private:
    struct Run;
    void build(std::string_view text, const std::vector<MarkupSpan>& spans);
    int blockOf(int element) const;
    // The rule of takesText for a gap whose innermost block and stretch between block tags are known.
    bool takesText(int block, const Run* run, std::size_t offset) const;

    struct Change {
        std::size_t offset; // from this gap on ...
        int element;        // ... this element is the innermost one
    };
    struct Run {
        std::size_t begin, end; // [begin, end]: gaps between two block tags (or the text's ends)
        bool hasText;
    };
    std::vector<HtmlElement> m_elements;
    std::vector<Change> m_changes;
    std::vector<std::size_t> m_blockTags; // begin offsets, ascending
    std::vector<Run> m_runs;
};

} // namespace sq
