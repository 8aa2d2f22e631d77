#pragma once
// An ordered list of form fields (repeated names allowed), encoded as a form body.

#include <string>
#include <utility>
#include <vector>

namespace sq {

class FormFields {
public:
    void clear() { m_pairs.clear(); }
    void add(std::string name, std::string value) { m_pairs.emplace_back(std::move(name), std::move(value)); }
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return m_pairs; }

    // name=value pairs in order joined by "&": the name as it is, the value percent-encoded in the
    // site's charset (UTF-8 bytes for 0, GBK bytes for 1). A pair with an empty name is skipped, a
    // pair with an empty value too unless includeEmpty.
    std::string encode(int siteEncoding, bool includeEmpty) const;

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

} // namespace sq
