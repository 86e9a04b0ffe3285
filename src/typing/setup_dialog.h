// The hook the typing engine calls for the Setup key: the setup dialog (category, mode, port and
// serial settings, chosen from numbered menus), which program control provides.
#pragma once

#include "settings/current_settings.h"

namespace ks {

// Told by a completed dialog of the settings it is about to apply, while the old ones are still
// in force and the old port is still open.
class SettingsChange {
public:
    virtual void before_settings_change(const CurrentSettings& next) = 0;

protected:
    ~SettingsChange() = default;
};

class SetupDialog {
public:
    // Runs the whole dialog; when its chain of menus completes, change (if any) hears of the
    // new settings before they apply. Always draws the status screen again before it returns.
    virtual void run_setup_dialog(SettingsChange* change) = 0;

protected:
    ~SetupDialog() = default;
};

}  // namespace ks
