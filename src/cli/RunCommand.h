#pragma once
// "sitequill-cli run --dir D": a group update over a run directory without a window. The sites, the
// run options and the access mode come from the settings file in D; the log lines are printed in
// UTF-8 as they are written (and go to D's log folder as in the desktop program).

#include <ostream>
#include <string>
#include <vector>

namespace sq {

// args: the arguments after "run". Exit code 0 when the run completed (whether or not anything was
// published), 1 when it could not start, 2 on a usage error.
int runGroupUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sq
