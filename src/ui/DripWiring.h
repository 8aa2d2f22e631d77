#pragma once
// The main window's "滴灌发布" switch: while it is on, the drip loop runs on a thread of its own over
// copies of the profiles taken when it was switched on (drip/DripLoop.h), each publication a group
// update of the due sites with an update limit of 1 whose lines go to the log window. Every drip
// site's row shows its next planned time and today's done/planned count. Switching it off (or
// leaving the program) stops the loop and waits for a publication under way.

#include <QObject>

#include <memory>

namespace sq {

class MainWindow;
class RunWiring;

class DripWiring : public QObject {
    Q_OBJECT
public:
    // Connects the switch. Call once, after RunWiring::install.
    static DripWiring* install(MainWindow& window, RunWiring& run);
    ~DripWiring() override;

    bool active() const;
    // Stops the loop and waits for its thread.
    void stopAndWait();

private:
    DripWiring(MainWindow& window, RunWiring& run);
    void start();
    // The rows of the drip sites with their plan, or their own text again when drip mode is off.
    void refreshRows();

    struct Running;
    MainWindow& m_window;
    RunWiring& m_run;
    std::unique_ptr<Running> m_running;
};

} // namespace sq
