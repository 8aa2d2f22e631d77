#pragma once
// Exit codes of sitequill-cli, the same for every command.

namespace sq {

enum CliExit : int {
    ExitOk = 0,       // everything asked was done (published, checked, listed)
    ExitUsage = 1,    // usage or settings error: bad arguments, no settings file, unknown site
    ExitFailed = 2,   // some articles or sites failed (login, publish, a pre-flight check)
    ExitSignal = 3,   // stopped by SIGINT, SIGTERM or SIGHUP
};

} // namespace sq
