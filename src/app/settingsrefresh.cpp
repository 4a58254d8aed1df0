#include "app/settingsrefresh.h"

#include "app/appcore.h"
#include "core/settings.h"
#include "update/smartupdate.h"
#include "update/updatecheck.h"

#include <QThread>

#include <chrono>

namespace kemsa {

PushedSettingsRefresh::PushedSettingsRefresh(const AppCore& core)
{
    // The thread gets its own copy of what it needs: the core stays the
    // send's alone.
    thread_.reset(
        QThread::create([this, settings = SettingsFile(core.SettingsPath, core.MachineName)] {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (wake_.wait_for(lock, std::chrono::milliseconds(kUpdateCheckDelayMs),
                                   [this] { return stopping_; }))
                    return;  // the run ended first
            }
            TSmartUpdate updater;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_)
                    return;
                running_ = &updater;
            }
            UpdateCheckHost host;
            host.readStored = [&settings](std::string_view key) {
                return settings.ReadStoredValue(key);
            };
            host.writeStored = [&settings](std::string_view key, std::string_view value) {
                settings.WriteStoredValue(key, value);
            };
            // Nothing of this run reads the settings again: the stored values
            // are what counts, for the next run.
            host.setMember = [](std::string_view, const std::string&) {};
            UpdateCheckOptions options;
            options.infoAddress = UpdateInfoAddress();
            options.windowed = false;
            RunUpdateCheck(updater, host, options);
            const std::lock_guard<std::mutex> lock(mutex_);
            running_ = nullptr;
        }));
    thread_->start();
}

PushedSettingsRefresh::~PushedSettingsRefresh()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (running_)
            running_->Cancel();
    }
    wake_.notify_all();
    thread_->wait();
}

}  // namespace kemsa
