#pragma once
// "sitequill-cli drip --dir D": drip publishing of the sites with drip on, until SIGINT, SIGTERM or
// SIGHUP (see drip/DripLoop.h); each publication is a group update over the due sites with an
// update limit of 1, printed like run's. "sitequill-cli plan --dir D [--date YYYY-MM-DD]": the drip
// plan of every such site for a day (today's drip day when no date is given), drawn and kept when
// there is none yet, so drip follows what plan printed.

#include <ostream>
#include <string>
#include <vector>

namespace sq {

// args: the arguments after "drip" / "plan". Exit codes as in ExitCodes.h.
int runDripCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runPlanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sq
