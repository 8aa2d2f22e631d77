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
    // program: the executable that the entry starts (empty: this program).
    explicit LinuxPlatform(QString autostartDir = QString(), QString program = QString());

    bool shutdown() override;
    bool setStartAtLogon(bool on, const std::string& argument) override;
    bool startsAtLogon() const override;
    bool revealInFileManager(const std::string& path, bool newWindow) override;
    bool openUrl(const std::string& url) override;
    bool restrictToFirstProcessor() override;

    QString autostartFile() const;

private:
    QString m_autostartDir;
    QString m_program;
};

} // namespace sq
