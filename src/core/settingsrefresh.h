// The update check of the modes without a main window (a command-line send, a
// page opened from the command line): like the window's, it runs once, when
// events are processed two seconds after the start, and takes over the
// service settings the update server pushes. It never fetches a build: only
// the windowed application updates itself.
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

namespace kemsa {

class AppCore;
class TSmartUpdate;

class PushedSettingsRefresh : public QObject {
public:
    // Starts the timer; `core` must outlive this object.
    explicit PushedSettingsRefresh(AppCore& core);
    ~PushedSettingsRefresh() override;

private:
    void Run();

    AppCore& core_;
    QTimer timer_;
    std::unique_ptr<TSmartUpdate> updater_;
};

}  // namespace kemsa
