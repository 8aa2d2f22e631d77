#pragma once
// Runs a piece of work on a worker thread while the calling (user-interface) thread waits in a local
// event loop, so clicks, timers and queued results are served meanwhile (a second click can stop the
// work). When the loop ends early because the program quits, stopOnQuit (when given) is set and the
// worker is awaited.

#include <atomic>
#include <functional>

namespace sq {

// False when the wait ended because the program quits (the work was still awaited).
bool runOffUiThread(const std::function<void()>& work, std::atomic<bool>* stopOnQuit = nullptr);
// The same; onQuit (when given) is called instead of setting a flag, before the worker is awaited.
bool runOffUiThread(const std::function<void()>& work, const std::function<void()>& onQuit);

// Waits ms milliseconds while serving events; returns early once stop (when given) is set.
void waitServingEvents(int ms, const std::atomic<bool>* stop = nullptr);

} // namespace sq
