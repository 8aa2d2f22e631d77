/*
 * Answers the desktop program's own command-line options before any window is built: it prints the
 * help text or the version, and it rejects a --dir that has no folder after it. answerCommandLine
 * returns 0 or 1 as the exit status when the program should stop here, and -1 when no option asked
 * it to stop.
 */
#include "ui/CommandLine.h"

#include <cstdio>
#include <cstring>

namespace sq {

const char* desktopHelpText()
{
    // The text is a string literal, so the returned pointer stays valid for the whole run.
    return "Usage: sitequill [--dir DIR]\n"
           "  or:  sitequill --self-test\n"
           "Publish article files to many TWCMS websites at once through their admin back\n"
           "ends. The window holds the site list, the profile editor of the selected site,\n"
           "the run options and the start button; its header opens the batch tools, the\n"
           "scheduler and the text services, and its menu \"帮助\" shows the run directory\n"
           "(\"关于\") and opens it in the file manager (\"打开运行目录\").\n"
           "\n"
           "Every file the program keeps lives in one run directory. Without --dir it is the\n"
           "per-user data folder $XDG_DATA_HOME/sitequill (normally ~/.local/share/sitequill);\n"
           "a program started from the folder it was built in keeps its files in that folder\n"
           "instead, when it can write there. sitequill-cli works on the same run directory\n"
           "with --dir.\n"
           "\n"
           "Exit status:\n"
           "  0                 the window was closed, or the self-test found the main window\n"
           "                    complete\n"
           "  1                 no run directory could be used, a bad argument, or a failed\n"
           "                    self-test\n"
           "\n"
           "Options:\n"
           "  --dir DIR         use DIR as the run directory (created when missing)\n"
           "  --self-test       build the main window offscreen on a temporary run directory\n"
           "                    and exit; proves on a machine without a display that the\n"
           "                    program starts\n"
           "  -h, --help        show this help and exit\n"
           "  --version         show the version and exit\n"
           "Other arguments are ignored; the start-at-log-on entry passes one.\n"
           "\n"
           "Files:\n"
           "  DIR/Korvel·Sitequill.ini\n"
           "                    the settings: global options and every site profile, passwords\n"
           "                    included (readable by the owner only); long values and the\n"
           "                    category trees sit in the folder inibin beside it\n"
           "  DIR/日志\n"
           "                    one log file per group update (UTF-8)\n"
           "  DIR/更新失败记录\n"
           "                    the back end's answer to each failed publication\n"
           "  DIR/文章地址\n"
           "                    the addresses of the published articles: one file per site\n"
           "                    and group update, named after the site and the time (UTF-8)\n"
           "  DIR/发布记录.db\n"
           "                    the publish ledger: what went out to which site, and when\n"
           "  DIR/更新报告\n"
           "                    one CSV report per group update\n"
           "  DIR/时间点.计划任务\n"
           "                    the scheduler's time points\n"
           "\n"
           "Examples:\n"
           "  sitequill         start on the usual run directory\n"
           "  sitequill --dir ~/sites-customer-b\n"
           "                    a second, separate set of sites with its own settings\n"
           "  sitequill-cli run --dir ~/.local/share/sitequill\n"
           "                    the same sites' group update without windows\n"
           "\n"
           "sitequill-cli --help tells how to run group updates from cron or a systemd timer.\n";
}

const char* programVersion()
{
    // The value is printed with %s in answerCommandLine, so the macro must expand to a C string.
    return SITEQUILL_VERSION;
}

int answerCommandLine(int argc, char* argv[])
{
    // Arguments are checked left to right, and the first help or version option returns at once.
    // For example, "--version --help" prints only the version.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(desktopHelpText(), stdout);
            return 0;
        }
        if (std::strcmp(a, "--version") == 0) {
            std::printf("sitequill %s\n", programVersion());
            return 0;
        }
        // Only a --dir that is last, or is followed by an empty argument, is an error. The folder
        // after it is not skipped, so "--dir --help" goes on to print the help on the next pass.
        if (std::strcmp(a, "--dir") == 0 && (i + 1 >= argc || argv[i + 1][0] == '\0')) {
            std::fputs("sitequill: --dir needs a folder (sitequill --help)\n", stderr);
            return 1;
        }
    }
    // Every argument not handled above is passed over here, --self-test and the --dir folder
    // included.
    return -1;
}

} // namespace sq
