#pragma once
// "sitequill-cli run --dir D": a group update over a run directory without a window. The sites, the
// run options and the access mode come from the settings file in D; the log lines are printed in
// UTF-8 as they are written (and go to D's log folder as in the desktop program); "--quiet" prints
// only the summary. The last line gives the published, failed, unclear and skipped counts.

#include <ostream>
#include <string>
#include <vector>

namespace sq {

// args: the arguments after "run". Exit codes as in ExitCodes.h. outIsTerminal: out is a terminal,
// where a status line is kept at the bottom while the log lines scroll ("--progress=" overrides).
int runGroupUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                          bool outIsTerminal = false);

} // namespace sq
