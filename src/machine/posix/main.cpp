// keystrike: the typewriter program on a Linux terminal.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/result.h"
#include "control/program.h"
#include "control/program_config.h"
#include "machine/posix/config.h"
#include "machine/posix/options.h"
#include "machine/posix/os/signals.h"
#include "machine/posix/paper_module.h"
#include "machine/posix/port_note.h"
#include "machine/posix/posix_machine.h"
#include "machine/posix/printer_list.h"
#include "machine/posix/resolver.h"
#include "machine/posix/terminal/terminal.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitNoTerminal = 1;

// The built-in keys of locked files: the configuration file's, where it sets them.
ks::ProgramConfig program_config(const ks::posix::ConfigFile& config) {
    ks::ProgramConfig program;
    if (const auto& key = config.keys[0]) {
        std::copy_n(key->bytes.begin(), program.built_in_keys.key1.size(), program.built_in_keys.key1.begin());
    }
    if (const auto& key = config.keys[1]) {
        std::copy_n(key->bytes.begin(), program.built_in_keys.key2.size(), program.built_in_keys.key2.begin());
    }
    return program;
}

// One line on stderr, whatever bytes the message quotes.
void say(const std::string& message) { std::fprintf(stderr, "keystrike: %s\n", ks::posix::printable(message).c_str()); }

// Pages that earlier runs kept unprinted go to their printers now, when the user says so.
void offer_kept_pages(ks::posix::KeptPagesOffer& kept) {
    if (kept.count() == 0) return;
    if (isatty(STDIN_FILENO) == 0) {
        kept.release();  // nobody to ask: they wait for a run in a terminal
        return;
    }
    // The summary names queues from the journals: escaped, whatever bytes they hold.
    std::fprintf(stderr, "keystrike: earlier runs kept pages that were not printed: %s. Print them now? [y/N] ",
                 ks::posix::printable(kept.summary()).c_str());
    std::fflush(stderr);
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) != nullptr && (answer[0] == 'y' || answer[0] == 'Y')) {
        kept.submit(true);  // the question said which may have been printed already
        return;
    }
    std::fprintf(stderr, "keystrike: they stay kept; 'keystrike --resubmit' prints them\n");
    kept.release();
}

int fail(const std::string& message, int status) {
    say(message);
    return status;
}

// --resubmit: prints the pages that earlier runs kept, says what became of them, and ends; no
// typing run and no terminal. 0 when every kept page was accepted (or none was kept), 1 when
// some stay kept. The pages that may have been printed already (their journal cannot be read
// whole) only with all (--resubmit=all); without, they are named and stay kept.
int resubmit_kept_pages(const std::string& state_dir, bool all) {
    constexpr int SomeStayKept = 1;
    const char* const nothing_kept = "no pages are kept: earlier runs printed everything";
    if (!ks::posix::has_kept_pages(state_dir)) {
        say(nothing_kept);
        return 0;
    }
    std::string error;
    const ks::posix::PaperModule* module = ks::posix::paper_module(error);
    if (module == nullptr) return fail("the pages earlier runs kept cannot be printed: " + error, SomeStayKept);
    const std::unique_ptr<ks::posix::KeptPagesOffer> kept = module->kept_pages(state_dir);
    const int count = kept->count();
    if (count == 0) {
        say(nothing_kept);
        return 0;
    }
    say("printing what earlier runs kept: " + kept->summary());
    kept->submit(all);
    const int left = kept->finish();
    if (left > 0) {
        return fail(
            std::to_string(count - left) + " of " + std::to_string(count) + " kept pages printed; the rest stay kept",
            SomeStayKept);
    }
    say(count == 1 ? "the print service accepted the page"
                   : "the print service accepted all " + std::to_string(count) + " pages");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ks::posix;
    std::string error;
    const auto command_line = parse_command_line(argc, argv, error);
    if (!command_line) return fail(error, ExitUsage);
    if (command_line->help) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (command_line->version) {
        std::printf("keystrike %s\n", KS_VERSION);
        return 0;
    }
    if (command_line->list_printers) {
        print_printer_list(stdout, machine_printers());
        return 0;
    }
    const std::string state_dir = state_directory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (command_line->resubmit) return resubmit_kept_pages(state_dir, command_line->resubmit_all);
    const std::string config_file = config_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    const auto config = read_config_file(config_file, error);
    if (!config) return fail(error, ExitUsage);
    auto wiring = wire_ports(*command_line, *config, error);
    if (!wiring) return fail(error, ExitUsage);
    if (!usable_terminal_type(std::getenv("TERM"), error)) return fail(error, ExitUsage);
    if (!resolve_wiring(*wiring, ResolveWaitNs, error)) return fail(error, ExitUsage);
    for (const Target& target : wiring->ports) {
        if (target.kind != TargetKind::Paper && target.kind != TargetKind::Cups) continue;
        const PaperModule* module = paper_module(error);
        if (module == nullptr) return fail(target.text + " needs the printing module: " + error, ExitUsage);
        if (target.kind == TargetKind::Cups && !module->check_queue(target.queue, error)) {
            return fail(error, ExitUsage);
        }
    }
    // Pages kept by earlier runs are printed through the module; without them it stays unloaded.
    std::unique_ptr<KeptPagesOffer> kept;
    if (has_kept_pages(state_dir)) {
        if (const PaperModule* module = paper_module(error)) {
            kept = module->kept_pages(state_dir);
            offer_kept_pages(*kept);
        }
    }

    // Drive C: is the directory the program was started in. One that was deleted (or cannot
    // be named) is still where the process stands: the program reports it and runs on.
    char cwd_buffer[4096];
    const std::string cwd = getcwd(cwd_buffer, sizeof cwd_buffer) != nullptr ? cwd_buffer : ".";

    Channels channels;
    for (int p = 0; p < PortCount; ++p) channels[p] = make_channel(wiring->ports[p]);

    install_signal_handlers();
    Terminal terminal;
    if (!terminal.open()) return ExitNoTerminal;
    PosixMachine machine(terminal, std::move(channels), cwd);
    const uint8_t return_code = ks::keystrike_main(machine, program_config(*config));
    terminal.close();
    if (kept) kept->finish();
    const uint8_t status = machine.return_code().value_or(return_code);
    // A run that ended on a port that did not work says which, now that it can be read.
    if (const auto port = machine.last_port()) {
        if (status == ks::error_code::PortInit) say(port_note(*wiring, *port, PortTrouble::FailedToOpen, config_file));
        else if (machine.last_port_gave_up()) say(port_note(*wiring, *port, PortTrouble::GaveUp, config_file));
    }
    for (uint8_t p = 0; p < PortCount; ++p) {
        if (const uint32_t lost = machine.bytes_maybe_lost(p)) say(lost_bytes_note(*wiring, p, lost));
    }
    return status;
}
