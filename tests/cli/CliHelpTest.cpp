// sitequill-cli --help, COMMAND --help and --version: answered before any settings are opened, in
// UTF-8 although this library's plain literals are GB18030.
#include "cli/CliCommands.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sq {
namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs runCli on fresh string streams and returns the exit code and both outputs together, so each
// case can check all three.
Outcome cli(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = runCli(args, out, err);
    return {code, out.str(), err.str()};
}

// u8 literals are char8_t in C++20; the cast exposes their UTF-8 bytes as a std::string to compare
// with the output.
std::string utf8(const char8_t* s)
{
    return reinterpret_cast<const char*>(s);
}

TEST(CliHelpTest, WholeHelpNamesEveryCommandExitCodeAndFileInUtf8)
{
    const Outcome r = cli({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.empty());
    // rfind at position 0 is a starts-with test: the help begins with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: sitequill-cli COMMAND --dir DIR", 0), 0u);
    for (const char* line : {"\n  run --dir DIR", "\n  check --dir DIR", "\n  history --dir DIR", "\n  login --dir DIR",
                             "\n  categories --dir DIR", "\n  publish --dir DIR --site N FILE...", "\nExit status:\n",
                             "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  30 6 * * * sitequill-cli run"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    EXPECT_NE(r.out.find(utf8(u8"DIR/Korvel·Sitequill.ini")), std::string::npos);
    EXPECT_NE(r.out.find(utf8(u8"DIR/日志")), std::string::npos);
    // -h prints exactly the same text as --help.
    EXPECT_EQ(cli({"-h"}).out, r.out);
}

TEST(CliHelpTest, EveryCommandHasItsOwnHelpInsteadOfRunning)
{
    for (const char* command : {"run", "check", "history", "login", "categories", "publish"}) {
        // --dir names no run directory that exists: only the help can succeed.
        for (const std::vector<std::string>& args : {std::vector<std::string>{command, "--help"},
                                                     {command, "--dir", "/nonexistent/sq", "--site", "1", "-h"}}) {
            const Outcome r = cli(args);
            EXPECT_EQ(r.code, 0) << command << ": " << r.err;
            EXPECT_EQ(r.out.rfind(std::string("Usage: sitequill-cli ") + command + " --dir DIR", 0), 0u) << r.out;
            for (const char* part : {"\nOptions:\n  --dir DIR", "\nExit status:\n", "\nExamples:\n  "})
                EXPECT_NE(r.out.find(part), std::string::npos) << command << ": " << part;
        }
    }
    // Only run lists --retry-failed; login's help does not mention it.
    EXPECT_NE(cli({"run", "--help"}).out.find("--retry-failed"), std::string::npos);
    EXPECT_EQ(cli({"login", "--help"}).out.find("--retry-failed"), std::string::npos);

    // A misspelled command with --help gets no help: exit code 1, nothing on stdout and the
    // unknown name in the error.
    const Outcome unknown = cli({"publsh", "--help"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.out.empty());
    EXPECT_NE(unknown.err.find(utf8(u8"没有这个命令“publsh”")), std::string::npos) << unknown.err;
}

TEST(CliHelpTest, VersionIsTheProjectVersion)
{
    const Outcome r = cli({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "sitequill-cli 2.0.3.0\n");
}

} // namespace
} // namespace sq
