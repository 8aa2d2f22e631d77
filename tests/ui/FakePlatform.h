#pragma once
// Records what the windows ask of the desktop; never shuts anything down or writes anything.

#include "app/Platform.h"

#include <string>
#include <vector>

namespace sq {

class FakePlatform : public Platform {
public:
    bool shutdown() override
    {
        ++shutdowns;
        return true;
    }
    bool setStartAtLogon(bool on, const std::string& argument) override
    {
        if (logonWritesFail)
            return false;
        logon = on;
        logonArgument = argument;
        return true;
    }
    bool startsAtLogon() const override { return logon; }
    bool revealInFileManager(const std::string& path, bool) override
    {
        revealed.push_back(path);
        return !revealFails;
    }
    bool openUrl(const std::string& url) override
    {
        urls.push_back(url);
        return true;
    }
    bool restrictToFirstProcessor() override
    {
        ++affinityCalls;
        return true;
    }

    int shutdowns = 0;
    bool logon = false;
    bool logonWritesFail = false; // every log-on write is refused
    std::string logonArgument;
    int affinityCalls = 0;
    std::vector<std::string> revealed;
    bool revealFails = false; // the file manager cannot be reached
    std::vector<std::string> urls;
};

} // namespace sq
