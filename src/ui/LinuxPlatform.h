#pragma once
// The desktop's services on Linux: systemctl for the power-off, an XDG autostart entry for the
// start at log-on, the FileManager1 D-Bus call (or xdg-open on the folder) to reveal a file, the
// desktop's URL handler and sched_setaffinity.

#include "app/Platform.h"

#include <QString>

namespace sq {

class LinuxPlatform : public Platform {
public:
    // autostartDir: where the log-on entry lives (empty: ~/.config/autostart of the session);
    // program: the executable that the entry starts (empty: this program); runDir: the run directory
    // the program was given (--dir; empty: none). With a run directory the entry starts the program
    // on it, and its file is named after it, so that every run directory has an entry of its own.
    explicit LinuxPlatform(QString autostartDir = QString(), QString program = QString(), QString runDir = QString());

    bool shutdown() override;
    bool setStartAtLogon(bool on, const std::string& argument) override;
    bool startsAtLogon() const override;
    bool revealInFileManager(const std::string& path, bool newWindow) override;
    bool openUrl(const std::string& url) override;
    bool restrictToFirstProcessor() override;

    // The entry of this run directory: "sitequill.desktop" without one, else "sitequill-" + the first
    // 16 hex digits of the SHA-256 of the folder's absolute name + ".desktop".
    QString autostartFile() const;

private:
    QString m_autostartDir;
    QString m_program;
    QString m_runDir;
};

} // namespace sq
