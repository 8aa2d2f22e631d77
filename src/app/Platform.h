#pragma once
// The services the program takes from the desktop it runs on: shutdown, start at log-on, the file
// manager, the web browser and the processor affinity. Plain C++ so that the engine and the
// scheduler can call it; the desktop program supplies the real implementation and tests a fake.
// Texts follow the core's text model (GB18030 bytes); implementations convert at their edge.

#include <string>

namespace sq {

class Platform {
public:
    virtual ~Platform() = default;

    // Powers the machine off. Returns false when the request could not be made.
    virtual bool shutdown() = 0;

    // Registers (on = true) or removes the program's start-at-log-on entry; `argument` is passed
    // to the program when the desktop session starts it. Returns false on a write failure.
    virtual bool setStartAtLogon(bool on, const std::string& argument) = 0;
    virtual bool startsAtLogon() const = 0;

    // Shows `path` in the file manager: a file is selected in its folder, a folder is opened.
    virtual bool revealInFileManager(const std::string& path, bool newWindow) = 0;

    // Opens an address in the web browser.
    virtual bool openUrl(const std::string& url) = 0;

    // Restricts the process to its first processor.
    virtual bool restrictToFirstProcessor() = 0;
};

} // namespace sq
