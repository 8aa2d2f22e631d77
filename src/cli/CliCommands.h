#pragma once
// The command-line front end over a run directory that holds the settings file:
//   login      --dir D --site N
//   categories --dir D --site N
//   publish    --dir D --site N FILE...
//   run        --dir D              (a whole group update, see RunCommand.h)
// N is the site's 1-based position in the list, or its domain, or its "domain(user)" text.
// Arguments and output are UTF-8. Exit code 0 on success, 1 when the operation failed, 2 on a usage
// error; every failure prints one line with the reason. No password is ever printed.

#include <ostream>
#include <string>
#include <vector>

namespace sq {

// args: the arguments after the program name.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sq
