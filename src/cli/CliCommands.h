#pragma once
// The command-line front end over a run directory that holds the settings file:
//   run        --dir D [--dry-run] [--retry-failed] [--quiet] [--progress=WHEN]
//                                                     (a whole group update, see RunCommand.h)
//   check      --dir D [--site N]                     (pre-flight, see CheckCommand.h)
//   history    --dir D [--site N]                     (the publish ledger, see HistoryCommand.h)
//   drip       --dir D                                (drip publishing until a signal, see DripCommand.h)
//   plan       --dir D [--date YYYY-MM-DD]            (the drip plan of a day, see DripCommand.h)
//   login      --dir D --site N
//   categories --dir D --site N
//   publish    --dir D --site N FILE...
// N is the site's 1-based position in the list, or its domain, or its "domain(user)" text.
// Arguments and output are UTF-8. Exit codes in ExitCodes.h (also printed by --help); every
// failure prints one line with the reason. No password is ever printed.

#include <ostream>
#include <string>
#include <vector>

namespace sq {

// args: the arguments after the program name. outIsTerminal: out is a terminal (a run shows its
// status line there).
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool outIsTerminal = false);

} // namespace sq
