// The setup dialog: category, mode, port and serial settings, chosen from numbered menus.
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
