/*
 * Builds the full help, the per-command help and the version text of sitequill-cli from static
 * tables of commands, options, exit codes, files and a cron example. Each section is laid out by
 * appendItem, which puts a tag at column 2 and its description from column kTextColumn.
 * Descriptions are wrapped by appendWrapped, which fits words within kWidth and uses displayWidth
 * so wide characters count as two columns. cliHelpText prints every table, while
 * cliCommandHelpText picks one command by name and lists only the options that command names, plus
 * --dir and --help. The u8 texts are copied byte for byte into std::string, so the output stays
 * UTF-8.
 */
#include "cli/CliHelp.h"

#include <string_view>
#include <vector>

namespace sq {

namespace {

// The texts are u8 literals: this library compiles its plain literals as GB18030, and the
// terminal and the manual page want UTF-8.
using Text = std::u8string_view;

// A tag and its description, one entry of a help section; an Item with empty text prints only its
// tag on a line of its own (see appendItem).
struct Item {
    Text tag;
    Text text;
};

// One command's help entry. Each string in options must equal a tag in kOptions exactly, value
// name and spaces included, or optionsOf leaves it out.
struct Command {
    Text name;
    Text usage;                // after the program name
    Text summary;              // one sentence
    Text details;              // what else a user should know
    std::vector<Text> options; // the options it takes besides --dir and --help
    std::vector<Item> examples;
};

constexpr std::size_t kTextColumn = 20; // where descriptions start
constexpr std::size_t kWidth = 80;      // lines are wrapped before this display column

// Wrapped from column 0 under the usage lines of the full help only; a command's own help prints
// its summary and details instead.
const Text kIntro =
    u8"Publish article files to TWCMS websites without the desktop program's windows: group updates of the "
    u8"ticked sites, a check before a run, the history of what went out, and commands for one site. DIR is "
    u8"the desktop program's run directory (see Files); a site N is named by its 1-based position in the "
    u8"site list, its domain or its \"domain(user)\" text. Arguments and output are UTF-8; no password is "
    u8"ever printed.";

// The tags are the keys optionsOf matches against, and the order here is the order the options
// appear in both the full help and each command's help.
const std::vector<Item> kOptions = {
    {u8"--dir DIR", u8"the run directory that holds the settings file (every command needs it); the "
                    u8"desktop program's is normally ~/.local/share/sitequill"},
    {u8"--site N", u8"one site: its 1-based position in the site list, its domain or its \"domain(user)\" "
                   u8"text"},
    {u8"--dry-run", u8"run: shape every article as the run would and write HTML previews under "
                    u8"DIR/发布预览, without contacting any site or deleting any file; undo: only list what would be "
                    u8"deleted"},
    {u8"--retry-failed", u8"run: send only the articles whose last attempt failed in the previous run"},
    {u8"--server-requests N", u8"run: at most N requests at a time to one server, shared by all the sites on "
                              u8"it (1 to 64; default: the saved run option 每台服务器同时请求数, else 4)"},
    {u8"--quiet", u8"run: print only the summary at the end, no log lines"},
    {u8"--progress=WHEN", u8"run: the status line at the bottom of the terminal (sites running and finished, "
                          u8"published, failed and remaining articles, rate, estimated end): auto (the default) "
                          u8"shows it when the output is a terminal, always and never decide; output to a pipe "
                          u8"or a file gets only the log lines"},
    {u8"--webhook URL", u8"run: POST a JSON summary of the run to URL when it ends (instead of the address saved "
                        u8"in the run options; \"\" for none). A failed notice is a log line, never a failed run"},
    {u8"--json", u8"status: print the site health as one JSON document"},
    {u8"--check", u8"status: add a live login check of the ticked sites (costs requests)"},
    {u8"--runs", u8"history: list the runs with their ids instead of the articles"},
    {u8"--yes", u8"undo: delete without asking"},
    {u8"--date YYYY-MM-DD", u8"plan: the day to show (default: today)"},
    {u8"-h, --help", u8"show this help and exit; after a command, that command's help"},
    {u8"--version", u8"show the version and exit"},
};

// Printed in both help texts, in this order.
const std::vector<Item> kExitCodes = {
    {u8"0", u8"everything asked was done"},
    {u8"1", u8"usage or settings error: a bad argument, no settings file, an unknown site, the settings "
            u8"file in use by the desktop program"},
    {u8"2", u8"some articles or sites failed (login, publication, a check), or a run could not write the settings file"},
    {u8"3", u8"stopped by SIGINT, SIGTERM or SIGHUP"},
};

// Tags holding Chinese characters have more bytes than columns, so appendItem gives each such tag
// a line of its own with its description below.
const std::vector<Item> kFiles = {
    {u8"DIR/Korvel·Sitequill.ini",
     u8"the settings the desktop program writes: the sites, their profiles and the run options. A run "
     u8"keeps it locked, so close the desktop program on the same folder first"},
    {u8"DIR/日志", u8"one log file per group update, with the lines run prints (UTF-8)"},
    {u8"DIR/更新报告", u8"one CSV report per group update: published, failed, skipped and unclear per site"},
    {u8"DIR/发布记录.db", u8"the publish ledger that history reads"},
    {u8"DIR/滴灌计划.db", u8"the drip plans: each drip site's count and times per day, and which are taken"},
    {u8"DIR/文章地址", u8"the addresses of the published articles: one file per site and run (or publish "
                      u8"command), named after the site and the time it began (UTF-8)"},
    {u8"DIR/登录失败.htm", u8"the back end's answer to the last failed login"},
    {u8"DIR/登录记录.txt", u8"one line per login to a site (time, ok or failed, site, the back end's answer), which "
                         u8"status reads for the last login and a suspected lock-out (UTF-8)"},
    {u8"DIR/已删除文章副本", u8"copies of the article files 删除已更新文章 removed, so undo can put them back"},
};

// Appended after every command's examples in the full help, and of the command helps only to
// run's.
const Item kCronExample = {
    u8"30 6 * * * sitequill-cli run --dir $HOME/.local/share/sitequill >>$HOME/sitequill.log 2>&1",
    u8"a crontab line: a group update every day at 06:30, its output kept in a log"};

// Built on the first call as a function-local static, whose initialization C++ makes thread-safe;
// the returned reference stays valid for the rest of the program. The order here is the order of
// the Commands section and of the full help's examples.
const std::vector<Command>& commands()
{
    static const std::vector<Command> list = {
        {u8"run",
         u8"run --dir DIR [--dry-run] [--retry-failed] [--server-requests N] [--quiet] [--progress=WHEN] "
         u8"[--webhook URL]",
         u8"A group update of the ticked sites with the run options saved in the settings file, as the "
         u8"desktop program's start button does.",
         u8"The log lines are printed as they are written to DIR/日志, and a CSV report goes to DIR/更新报告. "
         u8"SIGINT, SIGTERM and SIGHUP stop the run like the stop button: the articles under way finish, "
         u8"unused titles are saved and the summary is written; a second signal within 5 seconds ends it at "
         u8"once. The publish ledger keeps an article from going to the same site twice. On a terminal a "
         u8"status line under the log lines shows how far the run is; the last line gives the published, "
         u8"failed, unclear and skipped counts.",
         {u8"--dry-run", u8"--retry-failed", u8"--server-requests N", u8"--quiet", u8"--progress=WHEN", u8"--webhook URL"},
         {{u8"sitequill-cli run --dir ~/.local/share/sitequill", u8"a group update of the desktop program's sites"},
          {u8"sitequill-cli run --dir ~/.local/share/sitequill --dry-run", u8"preview what a run would send"}}},
        {u8"check",
         u8"check --dir DIR [--site N]",
         u8"A check before a run: every ticked site, or site N, is reached, logged in to and read.",
         u8"For each site it confirms that every ticked category still exists and takes articles and that "
         u8"the article folder holds matching files, and prints one line: 正常 (OK), or the first problem in "
         u8"plain words. As many sites are checked at once as the run option for simultaneous sites allows. "
         u8"Nothing is changed on the sites.",
         {u8"--site N"},
         {{u8"sitequill-cli check --dir ~/.local/share/sitequill", u8"check every ticked site before a run"}}},
        {u8"history",
         u8"history --dir DIR [--site N] [--runs]",
         u8"What was published where, from the publish ledger of DIR.",
         u8"One line per published article: time, site, title, address (- when unknown) and file name, "
         u8"then the count, then the articles an undo took back (已撤回). --runs lists the runs instead: run "
         u8"id, start, articles posted and articles withdrawn.",
         {u8"--site N", u8"--runs"},
         {{u8"sitequill-cli history --dir ~/.local/share/sitequill --site www.example.com",
           u8"what went out to www.example.com"}}},
        {u8"status",
         u8"status --dir DIR [--json] [--check]",
         u8"The health of every site, read from DIR without asking any site.",
         u8"One line per site: ticked or not, articles published today, in the last 7 days and in all, the "
         u8"last publication, the last successful login, and its problems (正常 when none): a suspected "
         u8"lock-out after 8 wrong passwords in 15 minutes, failed or unclear articles in the last run, runs "
         u8"failed in a row, a failed last login. The sources are the publish ledger, the run reports and "
         u8"DIR/登录记录.txt. --check adds a live login check of the ticked sites. Exit code 2 when a ticked "
         u8"site has a problem.",
         {u8"--json", u8"--check"},
         {{u8"sitequill-cli status --dir ~/.local/share/sitequill --json", u8"the health as JSON for a monitor"}}},
        {u8"undo",
         u8"undo RUNID --dir DIR [--dry-run] [--yes]",
         u8"Takes a run back: deletes on their sites the articles the run posted.",
         u8"First lists, site by site, what it will delete, then asks (--yes answers for it; without a "
         u8"terminal it needs --yes). Each article is deleted with its real category, read from the site's "
         u8"article list; one no longer on the site counts as withdrawn. The ledger marks them withdrawn, so "
         u8"a later run can publish them again, and files removed by 删除已更新文章 are put back from the "
         u8"copies kept in DIR/已删除文章副本 (a file without a copy is named). The result, per site, goes "
         u8"to DIR/更新报告/撤回 RUNID.txt too. RUNID comes from history --runs; last is the newest run.",
         {u8"--dry-run", u8"--yes"},
         {{u8"sitequill-cli undo last --dir ~/.local/share/sitequill --dry-run", u8"what undoing the last run would delete"}}},
        {u8"drip",
         u8"drip --dir DIR",
         u8"Drip publishing: the sites with 滴灌发布 ticked get a few articles a day, at random times inside "
         u8"their daily window, until SIGINT, SIGTERM or SIGHUP.",
         u8"Each site's day gets a count drawn in its quota range and times spread over its window with "
         u8"gaps between them, kept in DIR/滴灌计划.db so a restart keeps the day. Every publication is a group "
         u8"update over the due sites with an update limit of 1, printed like run's; whatever a site got "
         u8"that day from any run counts against its quota, and slots missed while the program was not "
         u8"running give one catch-up article at most. A signal stops it like run's; the exit status is then "
         u8"3. To keep it running, see the systemd user unit sitequill-drip.service.",
         {},
         {{u8"sitequill-cli drip --dir ~/.local/share/sitequill", u8"drip publishing until Ctrl-C"}}},
        {u8"plan",
         u8"plan --dir DIR [--date YYYY-MM-DD]",
         u8"The drip plan of every site with 滴灌发布 ticked, for today or the given day.",
         u8"One line per site: its day, the planned count, how many it got that day, and the times (those "
         u8"already taken in brackets). A day without a plan gets one drawn and kept, so drip publishes at "
         u8"the times printed.",
         {u8"--date YYYY-MM-DD"},
         {{u8"sitequill-cli plan --dir ~/.local/share/sitequill --date 2026-12-24",
           u8"when each site gets its articles on 24 December"}}},
        {u8"login",
         u8"login --dir DIR --site N",
         u8"Logs in to site N once and says whether it worked.",
         u8"When it fails, the back end's answer is kept in DIR/登录失败.htm.",
         {u8"--site N"},
         {{u8"sitequill-cli login --dir ~/.local/share/sitequill --site 1", u8"try the login of the first site"}}},
        {u8"categories",
         u8"categories --dir DIR --site N",
         u8"Logs in to site N and prints its categories.",
         u8"One line per category, indented by its level, with its id in brackets; a channel, which takes "
         u8"no articles, is marked （频道，不可发布）. The ids are the ones a [#id#] mark in an article's file name "
         u8"names.",
         {u8"--site N"},
         {{u8"sitequill-cli categories --dir ~/.local/share/sitequill --site 1",
           u8"the category ids of the first site"}}},
        {u8"publish",
         u8"publish --dir DIR --site N FILE...",
         u8"Publishes the given article files to site N with the site's profile.",
         u8"Each file is shaped as in a run (keywords, tags, author, alias, paragraphs) and goes to one of "
         u8"the site's ticked categories, or to the category of a [#id#] mark in its file name. The title "
         u8"comes from the file name; custom title lists and the outside text services are left to run. The "
         u8"files are kept, and each article's address is added to DIR/文章地址.",
         {u8"--site N"},
         {{u8"sitequill-cli publish --dir ~/.local/share/sitequill --site 1 'news[#12#].txt'",
           u8"one article to category 12 of the first site"}}},
    };
    return list;
}

// Display width of UTF-8 text: Chinese characters and other wide ones take two columns.
std::size_t displayWidth(Text text)
{
    std::size_t width = 0;
    // Counts one per character by skipping continuation bytes (10xxxxxx); a lead byte of 0xE0 or
    // above, which starts a three- or four-byte sequence, counts two columns, so every three-byte
    // character is treated as wide. Example: u8"DIR/日志" is 10 bytes, four one-byte characters plus
    // two three-byte ones, width 4 + 4 = 8.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        width += c >= 0xE0 ? 2 : 1;
    }
    return width;
}

void appendText(std::string& out, Text text)
{
    // char8_t and char have the same size and representation, so the bytes are copied unchanged.
    out.append(reinterpret_cast<const char*>(text.data()), text.size());
}

// Appends text wrapped into lines that start at column `indent`; the first line continues
// whatever is already on the current line, which ends at column `column`.
void appendWrapped(std::string& out, Text text, std::size_t indent, std::size_t column)
{
    // lineEmpty stays true until a word is placed on the current output line. The first word
    // therefore never wraps, even when column is already past kWidth, and a single word wider than
    // the line is printed whole.
    bool lineEmpty = true;
    while (!text.empty()) {
        // Words are split on single spaces only; two spaces in a row give an empty word, which is
        // skipped below, so runs of spaces collapse to one.
        const std::size_t space = text.find(u8' ');
        const Text word = text.substr(0, space);
        text = space == Text::npos ? Text() : text.substr(space + 1);
        if (word.empty())
            continue;
        const std::size_t width = displayWidth(word);
        // Wraps when the space plus the word would pass kWidth. Example: at column 75 a 5-column
        // word needs 75 + 1 + 5 = 81 > 80 and goes to a new line indented to indent, while a
        // 4-column word reaches 80 and stays.
        if (!lineEmpty && column + 1 + width > kWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        appendText(out, word);
        column += width;
        lineEmpty = false;
    }
    // Every call ends its text with a newline, even for empty text, so each item or paragraph
    // closes its own line.
    out += '\n';
}

// "  tag" and its description from column kTextColumn. A tag too wide for that, or one with
// characters wider than a byte (the manual page maker counts bytes), gets a line of its own.
void appendItem(std::string& out, const Item& item)
{
    out += "  ";
    appendText(out, item.tag);
    std::size_t column = 2 + displayWidth(item.tag);
    // A tag without a description just ends its line, with no padding.
    if (item.text.empty()) {
        out += '\n';
        return;
    }
    // Two tests: the tag must leave at least two spaces before kTextColumn, and its byte count
    // must equal its display width. Example: "--dir DIR" ends at column 11, 11 + 2 <= 20, and gets
    // 9 spaces of padding. "--server-requests N" ends at 21, and "DIR/日志" is 12 bytes but 10
    // columns, so both break the line and their description starts on the next one after 20
    // spaces.
    if (column + 2 > kTextColumn || column != 2 + item.tag.size()) {
        out += '\n';
        column = 0;
    }
    out.append(kTextColumn - column, ' ');
    // Both indent and column are kTextColumn because the padding has just brought the line to that
    // column.
    appendWrapped(out, item.text, kTextColumn, kTextColumn);
}

// Each section starts with a blank line, then its heading, then one appendItem per entry.
void appendSection(std::string& out, const char* heading, const std::vector<Item>& items)
{
    out += '\n';
    out += heading;
    out += '\n';
    for (const Item& item : items)
        appendItem(out, item);
}

// Summary and details are joined by one space into a single paragraph; a std::string is returned
// because the two are separate views that must be concatenated.
std::string commandDescription(const Command& c)
{
    std::string joined;
    appendText(joined, c.summary);
    joined += ' ';
    appendText(joined, c.details);
    return joined;
}

// Views the bytes of s as UTF-8 without copying, so the view is valid only while s lives
// unchanged. Callers keep the string alive for the whole use: a named string in cliHelpText, and a
// temporary within one full expression in cliCommandHelpText.
Text asText(const std::string& s)
{
    return Text(reinterpret_cast<const char8_t*>(s.data()), s.size());
}

// Walks kOptions rather than c.options, so options keep the table's order. --dir and --help are
// listed for every command, and --help gets a shorter text, since the table text's remark about
// help after a command does not fit a command's own help.
std::vector<Item> optionsOf(const Command& c)
{
    std::vector<Item> items;
    for (const Item& option : kOptions) {
        const bool always = option.tag == u8"--dir DIR" || option.tag == u8"-h, --help";
        bool taken = always;
        // Once taken is true the comparisons are skipped. A name repeated in c.options still adds
        // its option only once, because the outer loop visits each kOptions entry once.
        for (Text name : c.options)
            taken = taken || option.tag == name;
        if (taken)
            items.push_back(option.tag == u8"-h, --help" ? Item{option.tag, u8"show this help and exit"} : option);
    }
    return items;
}

} // namespace

std::string cliHelpText()
{
    // The two usage lines are fixed text placed before any wrapping, so kWidth does not apply to
    // them.
    std::string out = "Usage: sitequill-cli COMMAND --dir DIR [OPTION]... [FILE]...\n"
                      "  or:  sitequill-cli COMMAND --help\n";
    appendWrapped(out, kIntro, 0, 0);

    out += "\nCommands:\n";
    // Each command's usage text serves as its tag. Long usages push the description to the next
    // line, while a short one such as drip's shares its line with the padding.
    for (const Command& c : commands()) {
        // Kept in a named string so the view made by asText stays valid while appendItem reads it.
        const std::string description = commandDescription(c);
        appendItem(out, {c.usage, asText(description)});
    }
    appendSection(out, "Exit status:", kExitCodes);
    // The full help lists exit status before options; the per-command help below prints them the
    // other way round.
    appendSection(out, "Options:", kOptions);
    appendSection(out, "Files:", kFiles);

    // Examples come in command order, with the cron line last.
    std::vector<Item> examples;
    for (const Command& c : commands())
        examples.insert(examples.end(), c.examples.begin(), c.examples.end());
    examples.push_back(kCronExample);
    appendSection(out, "Examples:", examples);
    return out;
}

std::string cliCommandHelpText(const std::string& command)
{
    // Linear search by exact name; the std::string argument is compared byte for byte with the u8
    // name.
    for (const Command& c : commands()) {
        if (asText(command) != c.name)
            continue;
        // Unlike the full help's Commands section, this usage line is not wrapped, and the
        // description below starts at column 0.
        std::string out = "Usage: sitequill-cli ";
        appendText(out, c.usage);
        out += '\n';
        appendWrapped(out, asText(commandDescription(c)), 0, 0);
        appendSection(out, "Options:", optionsOf(c));
        appendSection(out, "Exit status:", kExitCodes);
        std::vector<Item> examples = c.examples;
        if (c.name == u8"run")
            examples.push_back(kCronExample);
        appendSection(out, "Examples:", examples);
        return out;
    }
    // An empty string marks a name that matches no command.
    return std::string();
}

std::string cliVersionText()
{
    return std::string("sitequill-cli ") + SITEQUILL_VERSION + "\n";
}

} // namespace sq
