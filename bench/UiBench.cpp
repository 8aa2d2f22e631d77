// Main window with 5 000 profiles: start-up to a shown window, and selecting another row (commit of
// an edit plus showing the new profile).
#include "app/Platform.h"
#include "app/ProfileFields.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

class QuietPlatform : public sq::Platform {
public:
    bool shutdown() override { return false; }
    bool setStartAtLogon(bool, const std::string&) override { return false; }
    bool startsAtLogon() const override { return false; }
    bool revealInFileManager(const std::string&, bool) override { return false; }
    bool openUrl(const std::string&) override { return false; }
    bool restrictToFirstProcessor() override { return true; }
};

double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const int count = 5000;
    {
        sq::SiteList list;
        for (int i = 0; i < count; ++i) {
            sq::SiteProfile p = sq::formDefaultProfile();
            p.domain = "site" + std::to_string(i) + ".example.com";
            p.keywordGroup = "alpha\r\nbeta\r\ngamma";
            list.append(p);
        }
        list.currentIndex = 0;
        sq::SettingsStore store;
        store.open(sq::settingsFilePath(std::filesystem::path(dir.path().toStdString())), sq::StoreMode::KeptOpen);
        sq::saveSites(store, list);
        store.saveFile();
    }

    auto platform = std::make_shared<QuietPlatform>();
    const auto start = std::chrono::steady_clock::now();
    auto window = std::make_unique<sq::MainWindow>(dir.path(), platform, false);
    window->show();
    QCoreApplication::processEvents();
    const double startup = seconds(start);
    if (window->sites().count() != count) {
        std::fprintf(stderr, "loaded %d profiles, expected %d\n", window->sites().count(), count);
        return 1;
    }
    std::printf("BENCH ui.startup5000 %.3f s\n", startup);

    auto* source = qobject_cast<QLineEdit*>(window->control(QStringLiteral("编辑框来源")));
    const int rounds = 100;
    const auto selStart = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        source->setText(QStringLiteral("edited %1").arg(i));
        window->clickRow((i * 37 + 4000) % count);
    }
    const double perRow = seconds(selStart) / rounds * 1000.0;
    std::printf("BENCH ui.selectRow5000 %.2f ms\n", perRow);

    // "+" over every row: each mark goes to the file, in one write.
    const auto checkStart = std::chrono::steady_clock::now();
    window->checkNone();
    std::printf("BENCH ui.checkAll5000 %.3f s\n", seconds(checkStart));
    return 0;
}
