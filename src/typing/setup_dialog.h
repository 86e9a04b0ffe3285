// The hook the typing engine calls for the Setup key: the setup dialog (category, mode, port and
// serial settings, chosen from numbered menus), which program control provides.
#pragma once

namespace ks {

class SetupDialog {
public:
    // Runs the whole dialog; always draws the status screen again before it returns.
    virtual void run_setup_dialog() = 0;

protected:
    ~SetupDialog() = default;
};

}  // namespace ks
