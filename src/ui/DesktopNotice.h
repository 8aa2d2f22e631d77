#pragma once
// The desktop notification at the end of a group update (freedesktop notifications over the session
// D-Bus): the counts, and a second line naming the sites that have now failed several runs in a
// row. Without a session bus (or a notification service) the notice is a log line on standard
// error, never a message box and never an error of the run.

#include <QObject>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace sq {

class MainWindow;
class RunWiring;
struct RunSummary;

class DesktopNotice : public QObject {
    Q_OBJECT
public:
    static DesktopNotice* install(MainWindow& window, RunWiring& wiring);
    DesktopNotice(MainWindow& window, RunWiring& wiring);

    // The notice's title and body for a finished run; empty title: nothing to tell (a dry run, a run
    // that did not start).
    static void compose(const RunSummary& summary, const std::vector<std::string>& streakSites, QString& title,
                        QString& body);
    // The sites (domain(user), internal text) of the newest run report that have failed at least
    // kFailureStreakAlarm runs in a row.
    static std::vector<std::string> streakSites(const std::filesystem::path& runDir);
    // Hands the notice to the session's notification service; false (logged) when there is none.
    static bool send(const QString& title, const QString& body);

private:
    MainWindow& m_window;
};

} // namespace sq
