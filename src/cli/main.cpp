#include "cli/CliCommands.h"
#include "cli/SignalStop.h"

#include <iostream>

#include <unistd.h>

int main(int argc, char** argv)
{
    // Before any other thread starts, so that every thread leaves the stop signals to it.
    sq::SignalStop signals;
    std::vector<std::string> args(argv + 1, argv + argc);
    return sq::runCli(args, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
}
