#pragma once
// "sitequill-cli check --dir D [--site N]": the pre-flight check of the ticked sites (or of site N):
// one line per site, "OK" or its first problem. Exit code 0 when all pass, 2 otherwise.

#include <ostream>
#include <string>
#include <vector>

namespace sq {

// args: the arguments after "check".
int runCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sq
