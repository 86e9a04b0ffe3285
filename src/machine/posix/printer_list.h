// keystrike --list-printers: what this machine offers to wire a port to, one line each: USB
// printers (/dev/usb/lp*, with maker and model from the printer's IEEE 1284 device ID),
// parallel ports (/dev/lp*), serial ports with a UART (/dev/ttyS*) and USB serial adapters
// (/dev/ttyUSB*, /dev/ttyACM*), each with whether the user may open it and, if not, the group
// to join. Then the queues of the CUPS print service, with their state.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "machine/posix/ports/device_access.h"

namespace ks::posix {

struct ListedPrinter {
    std::string target;       // what a port option takes: /dev/usb/lp0
    std::string kind;         // "USB printer", "serial port", ...
    std::string description;  // maker and model, where known
    bool serial = false;      // wired to a COM port rather than an LPT port
    bool may_open = true;
    std::string state;   // a queue's state and its reason: "idle", "stopped (paper jam)"; empty: ready
    std::string advice;  // when the user may not open it: what to do
};

// Where the device files and the kernel's device information are; a test points them at a
// fake tree.
struct DeviceRoots {
    std::string dev = "/dev";
    std::string sys = "/sys";
};

// The printer and serial devices under the roots, as the user who may or may not open them.
std::vector<ListedPrinter> device_printers(const DeviceRoots& roots, const Credentials& who);

// Every printer this machine offers: its devices, then what other sources add (each source
// appends its entries here).
std::vector<ListedPrinter> machine_printers();

// "MFG:EPSON;MDL:LX-350;..." as "EPSON LX-350"; empty when the ID names neither.
std::string maker_and_model(std::string_view device_id);

// The list as --list-printers prints it.
void print_printer_list(std::FILE* out, const std::vector<ListedPrinter>& printers);

}  // namespace ks::posix
