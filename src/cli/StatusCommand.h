#pragma once
// "sitequill-cli status --dir D [--json] [--check]": the health of every site from the run directory
// (ledger, run reports, login journal), one line per site or one JSON document; --check adds a live
// login check of the ticked sites. Exit code 0 when no ticked site has a problem, 2 otherwise.

#include <ostream>
#include <string>
#include <vector>

namespace sq {

// args: the arguments after "status".
int runStatusCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sq
