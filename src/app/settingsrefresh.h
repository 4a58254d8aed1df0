// The update check of the modes without a main window (a command-line send, a
// page opened from the command line): like the window's, it runs once, two
// seconds after the start, and takes over the service settings the update
// server pushes. It never fetches a build: only the windowed application
// updates itself.
//
// It never lengthens the run it belongs to: it works on a thread of its own,
// and ends when its owner is destroyed (a send that is over): a check that
// has not begun by then never begins, and one still waiting for the server
// is cancelled, so the stored settings stay as they were.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

class QThread;

namespace kemsa {

class AppCore;
class TSmartUpdate;

class PushedSettingsRefresh {
public:
    // Starts the thread; it reads the settings file `core` names.
    explicit PushedSettingsRefresh(const AppCore& core);
    // Cuts the check off and waits for its thread (a moment: a transfer
    // notices a cancel within 50 ms).
    ~PushedSettingsRefresh();

    PushedSettingsRefresh(const PushedSettingsRefresh&) = delete;
    PushedSettingsRefresh& operator=(const PushedSettingsRefresh&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    TSmartUpdate* running_ = nullptr;  // the thread's component while it checks
    std::unique_ptr<QThread> thread_;
};

}  // namespace kemsa
