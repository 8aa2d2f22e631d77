// Main window with 5 000 profiles: start-up to a shown window, and selecting another row (commit of
// an edit plus showing the new profile). The progress view of a 1 000-site run: UI-thread time per
// second of its updates while the sites publish.
#include "app/Platform.h"
#include "app/ProfileFields.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/SiteList.h"
#include "engine/RunProgress.h"
#include "ui/MainWindow.h"
#include "ui/RunProgressView.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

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

std::int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// 1 000 sites publish one article a second each (a state change before and after every article)
// from ten threads, for a few seconds; the UI thread runs its event loop meanwhile. Returns the
// milliseconds of processor time per second the UI thread spent handling events (the view's
// refreshes and the repaints they cause), or a negative value when the view showed nothing.
double progressUpdateCost()
{
    const int sites = 1000;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* list = new QListWidget(&host);
    list->setUniformItemSizes(true);
    for (int i = 0; i < sites; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("site%1.example.com(admin)").arg(i), list);
        item->setCheckState(Qt::Checked);
    }
    layout->addWidget(list);
    sq::RunProgress progress;
    sq::RunProgressView view(progress, list, &host);
    host.resize(900, 700);
    host.show();
    QCoreApplication::processEvents();

    progress.begin(std::vector<bool>(sites, true));
    for (int i = 1; i <= sites; ++i) {
        progress.started(i);
        progress.planned(i, 0, 1000);
    }
    view.runStarted();
    std::atomic<bool> stop{false};
    std::vector<std::thread> feeders;
    const int threads = 10;
    for (int t = 0; t < threads; ++t) {
        feeders.emplace_back([&, t] {
            // Each thread's sites, every one once a second, in steps of 10 ms.
            const int own = sites / threads;
            int next = 0;
            while (!stop.load()) {
                for (int k = 0; k < own / 100; ++k) {
                    const int i = t * own + (next++ % own) + 1;
                    progress.publishing(i);
                    progress.published(i);
                    progress.waitingInterval(i);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // The event loop's own cost and the first paint of the panel (fonts found once) are not the
    // updates': a warm-up second first, then the loop without any run as the baseline.
    const auto loopBusyNs = [](double seconds) {
        QElapsedTimer wall;
        wall.start();
        std::int64_t busyNs = 0;
        while (wall.elapsed() < seconds * 1000) {
            // The UI thread's processor time: other programs on the machine do not count.
            const std::int64_t before = threadCpuNs();
            QCoreApplication::processEvents();
            busyNs += threadCpuNs() - before;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return static_cast<double>(busyNs) / wall.nsecsElapsed() * 1000.0; // ms per second
    };
    loopBusyNs(1.0);
    const double withRun = loopBusyNs(4.0);
    stop = true;
    for (std::thread& f : feeders)
        f.join();
    view.runEnded();
    const double idle = loopBusyNs(2.0);
    if (progress.totals().published < sites || view.panel()->isHidden())
        return -1;
    return std::max(0.0, withRun - idle);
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
    window.reset();

    const double progressMs = progressUpdateCost();
    if (progressMs < 0) {
        std::fprintf(stderr, "the progress view showed nothing\n");
        return 1;
    }
    std::printf("BENCH ui.progress1000 %.2f ms\n", progressMs);
    return 0;
}
