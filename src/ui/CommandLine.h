#pragma once
// The desktop program's own command line: --help and --version, answered before any window or
// display is needed, so that the build can make the manual page from the same text.

namespace sq {

// The text of `sitequill --help`.
const char* desktopHelpText();
// The program's version ("2.0.3.0").
const char* programVersion();
// Prints the help or the version when the arguments ask for one, or a usage error for a bad
// --dir. Returns the exit code then, -1 when the program should start.
int answerCommandLine(int argc, char* argv[]);

} // namespace sq
