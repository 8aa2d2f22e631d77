#include "cli/RunCommand.h"

#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "cli/CliSupport.h"
#include "cli/ExitCodes.h"
#include "cms/CmsSite.h"
#include "engine/RunController.h"
#include "services/PipelineTextServices.h"
#include "support/TextModel.h"

#include <filesystem>
#include <mutex>

namespace sq {

namespace {

const char* const kRunUsage = "usage: sitequill-cli run --dir DIR";

// Prints log lines as the log file has them, in UTF-8.
class PrintingSink : public NullRunSink {
public:
    explicit PrintingSink(std::ostream& out) : m_out(out) {}
    void logLine(const std::string& time, const std::string& label, const std::string& message) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (message.empty())
            m_out << std::string(35, '-') << "\n";
        else
            m_out << time << '\t' << toUtf8(label) << '\t' << toUtf8(message) << "\n";
        m_out.flush();
    }

private:
    std::ostream& m_out;
    std::mutex m_mutex;
};

} // namespace

int runGroupUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CliOptions parsed;
    std::string problem;
    if (!parseCliOptions(args, {}, false, parsed, problem)) {
        err << "sitequill-cli: " << problem << "\n" << kRunUsage << "\n";
        return ExitUsage;
    }
    // Kept open like the desktop program: the file is locked, and the run's settings writes reach it.
    SettingsStore store;
    SiteList list;
    if (!openCliSettings(parsed.dir, StoreMode::KeptOpen, store, list, problem)) {
        err << "sitequill-cli: " << problem << "\n";
        return ExitUsage;
    }
    setAdminAccessMode(loadAccessMode(store));

    RunOptions options(loadRunOptions(store));
    // The text services of keyword modes 6-8 and the rewriting types, as the desktop program has them
    // (without the Quenby answer window).
    TextServiceClients clients;
    PipelineTextServices services(clients);
    services.setSettings(loadTextServiceSettings(store));
    PrintingSink sink(out);
    RunController controller(list, &store, parsed.dir, options, sink);
    controller.setSaveSettings([&] { saveSites(store, list); });
    controller.setTextServices(&services);
    const RunSummary summary = controller.run(false);
    if (!summary.started) {
        err << "sitequill-cli: the run could not start\n";
        return ExitUsage;
    }
    out << toUtf8(summary.message) << "\n";
    if (summary.action == RunEndAction::ShutdownCountdown)
        out << "(the shutdown when done is left to the desktop program)\n";
    return ExitOk;
}

} // namespace sq
