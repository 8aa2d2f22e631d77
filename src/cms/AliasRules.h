#pragma once
// The back end's rules for the alias of a category or an article: letters, digits and "_" only,
// at most 50 characters, unique on the site and not one of its reserved words.

#include <cstddef>
#include <string>
#include <string_view>

namespace sq {

constexpr std::size_t kMaxAliasLength = 50;

// The characters of text the back end accepts in an alias (A-Z, a-z, 0-9, "_"), cut to 50.
std::string acceptedAlias(std::string_view text);

// True when the back end refused an alias because another category or article (or a tag or
// comment address) uses it, or because it is a reserved word: the same alias with a suffix may pass.
bool aliasRefusedAsTaken(std::string_view answer);

// alias + "_" + suffix; the alias is cut first so that the whole stays within 50 characters.
std::string aliasWithSuffix(std::string_view alias, std::string_view suffix);

} // namespace sq
