/*
 * Runs one windowless update check for the given core. A single-shot timer fires Run after
 * kUpdateCheckDelayMs, and Run builds a TSmartUpdate and checks against the host chosen for the
 * core.
 */
#include "core/settingsrefresh.h"

#include "core/appcore.h"
#include "update/smartupdate.h"
#include "update/updatecheck.h"

namespace kemsa {

PushedSettingsRefresh::PushedSettingsRefresh(AppCore& core) : core_(core)
{
    // Single shot, so Run happens once per object.
    timer_.setSingleShot(true);
    timer_.setInterval(kUpdateCheckDelayMs);
    connect(&timer_, &QTimer::timeout, this, &PushedSettingsRefresh::Run);
    timer_.start();
}

PushedSettingsRefresh::~PushedSettingsRefresh() = default;

void PushedSettingsRefresh::Run()
{
    // Kept as a member so the updater outlives Run, until this object is destroyed.
    updater_ = std::make_unique<TSmartUpdate>();
    UpdateCheckOptions options;
    options.infoAddress = UpdateInfoAddress();
    options.windowed = false;
    RunUpdateCheck(*updater_, UpdateHostFor(core_, {}, {}), options);
}

}  // namespace kemsa
