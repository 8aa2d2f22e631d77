#include "cli/RunCommand.h"

#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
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
    std::filesystem::path dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dir" && i + 1 < args.size()) {
            dir = args[++i];
        } else {
            err << "sitequill-cli: unexpected argument " << args[i] << "\n" << kRunUsage << "\n";
            return 2;
        }
    }
    if (dir.empty()) {
        err << "sitequill-cli: --dir is required\n" << kRunUsage << "\n";
        return 2;
    }
    if (!std::filesystem::is_directory(dir)) {
        err << "sitequill-cli: no such directory: " << dir.string() << "\n";
        return 1;
    }
    const auto settings = settingsFilePath(dir);
    if (!std::filesystem::exists(settings)) {
        err << "sitequill-cli: no settings file in " << dir.string() << "\n";
        return 1;
    }
    // Kept open like the desktop program: the file is locked, and the run's settings writes reach it.
    SettingsStore store;
    if (!store.open(settings, StoreMode::KeptOpen)) {
        err << "sitequill-cli: " << settings.string()
            << (store.bindResult() == BindResult::Locked ? " is in use by another process\n" : " cannot be opened\n");
        return 1;
    }
    SiteList list;
    loadSites(store, list);
    setAdminAccessMode(loadAccessMode(store));

    RunOptions options(loadRunOptions(store));
    // The text services of keyword modes 6-8 and the rewriting types, as the desktop program has them
    // (without the Quenby answer window).
    TextServiceClients clients;
    PipelineTextServices services(clients);
    services.setSettings(loadTextServiceSettings(store));
    PrintingSink sink(out);
    RunController controller(list, &store, dir, options, sink);
    controller.setSaveSettings([&] { saveSites(store, list); });
    controller.setTextServices(&services);
    const RunSummary summary = controller.run(false);
    if (!summary.started) {
        err << "sitequill-cli: the run could not start\n";
        return 1;
    }
    out << toUtf8(summary.message) << "\n";
    if (summary.action == RunEndAction::ShutdownCountdown)
        out << "(the shutdown when done is left to the desktop program)\n";
    return 0;
}

} // namespace sq
