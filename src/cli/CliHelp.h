#pragma once
// The help texts of sitequill-cli, made from one table of commands and options: the whole
// program's (`sitequill-cli --help`, from which the build also makes the manual page) and one
// command's (`sitequill-cli COMMAND --help`). The texts are UTF-8.

#include <string>

namespace sq {

// The text of `sitequill-cli --help`.
std::string cliHelpText();
// The text of `sitequill-cli COMMAND --help`; empty when command is none of the commands.
std::string cliCommandHelpText(const std::string& command);
// The text of `sitequill-cli --version`.
std::string cliVersionText();

} // namespace sq
