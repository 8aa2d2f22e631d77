#pragma once
// "sitequill-cli history --dir D [--site N]": what the publish ledger of D says was published where,
// newest first: time, site, title, public address (or "-" when the site gave none) and file.

#include <ostream>
#include <string>
#include <vector>

namespace sq {

// args: the arguments after "history".
int runHistoryCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sq
