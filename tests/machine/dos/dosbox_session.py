#!/usr/bin/env python3
"""KS.COM in DOSBox: a whole session on the real DOS machine, as a user meets it.

DOSBox runs headless under its own Xvfb; keys are typed into its window with xdotool; COM1 is
DOSBox's null modem, which connects over loopback TCP to a listener here that plays the
serial printer. The resident helper SCRWATCH.COM writes the screen to a file whenever the
program waits for a key or pauses, so the screens are checked cell for cell.

The main session: start-up and the title (and the Ctrl-Break handler, which must chain to the one
before it); a line typed and printed in line mode on COM1 at 2400
baud; the setup dialog to the Epson/IBM category on COM1 at 9600 baud, even parity, XON/XOFF;
a second line; Exit. Checked: the screens, the exact bytes the printer received, the settings
file left in the mounted folder, and the return code. A second, short session starts without a
settings file and ends at the busy prompt of LPT1:, where DOSBox has no printer.

The null modem is known to lose bytes sent while a connection is being made and bytes still
in flight when DOSBox exits. So the listener is connected before the program starts (DOSBox
connects while it starts up), and the program is only told to exit once every byte expected
has arrived.

usage: dosbox_session.py KS.COM SCRWATCH.COM
       dosbox_session.py --not-built    (the build could not make KS.COM)
Exits 77 (skipped) when KS.COM, DOSBox, Xvfb or xdotool is missing, unless CI=true. A KS.COM
from a debug build reports its free stack at exit; the session prints it and fails when less
than MIN_FREE_STACK bytes were left.
"""
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

SKIPPED = 77
WAIT_S = 90  # generous: DOSBox on a loaded machine
MIN_FREE_STACK = 4096
START_ATTEMPTS = 3

SETTINGS_NAME = "ks{ks}.set"
SETTINGS_HEADER = b"\xffQVM\x10\x00\x00\x00\x01\x11\x01\x00\x00\x00\x00\x00"
LINE = 2  # mode byte of line mode
COM1 = 4  # port byte of COM1:

# Before: "Standard Printer" in line mode on COM1: at 2400 baud, no parity, 1 stop bit, 8 bits,
# XON/XOFF (with XON/XOFF the driver looks at no modem lines, which the null modem leaves as
# they are).
SETTINGS_BEFORE = SETTINGS_HEADER + bytes([1, LINE, COM1, 0xA3])
# The dialog's answers: Epson/IBM, line mode, COM1:, 9600 baud, even parity, 1 stop bit,
# 8 bits, XON/XOFF.
SETUP_ANSWERS = ["5", "1", "5", "8", "3", "1", "2", "1"]
SETTINGS_AFTER = SETTINGS_HEADER + bytes([4, LINE, COM1, 0xFB])
# Epson/IBM in line mode on COM1: at 9600 baud, even parity, 1 stop bit, 8 bits, XON/XOFF.
SETTINGS_ABSENT_COM1 = SETTINGS_AFTER

FIRST_LINE = "Hello DOS"
SECOND_LINE = "abc"


def head_moves(text, after_move_right):
    """What line mode sends while a line is typed: for each character a blank, to move the head
    along with the cursor, and the category's string for after a move right."""
    return b"".join(b" " + after_move_right for _ in text)


def expected_printer_bytes():
    """The probe (a NUL) that opens the port, the carriage return that starts the typing run,
    the head moving along with the first line, then the line between carriage returns with a
    line feed; after the dialog the port is opened again (a NUL) and the second line follows.
    "Standard Printer" and "Epson/IBM" both follow a move right with a blank and a backspace."""
    after_move_right = b"\x20\x08"
    return (b"\x00" + b"\r" + head_moves(FIRST_LINE, after_move_right) + b"\r" + FIRST_LINE.encode() + b"\r\n\r"
            + b"\x00" + head_moves(SECOND_LINE, after_move_right) + b"\r" + SECOND_LINE.encode() + b"\r\n\r")


TITLE_ROWS = {
    2: " " * 28 + "\u2554" + "\u2550" * 23 + "\u2557",
    3: " " * 28 + "\u2551" + " " * 23 + "\u2551",
    4: " " * 28 + "\u2551      Vellumcraft      \u2551",
    5: " " * 28 + "\u2551       Keystrike       \u2551",
    6: " " * 28 + "\u2551" + " " * 23 + "\u2551",
    7: " " * 28 + "\u2560" + "\u2550" * 23 + "\u2563",
    8: " " * 28 + "\u2551      Version 2.0      \u2551",
    9: " " * 28 + "\u255a" + "\u2550" * 23 + "\u255d",
}


class Failure(Exception):
    pass


class StartFailure(Failure):
    """Xvfb or DOSBox did not come up, before the program ran: the machine's trouble, tried again."""


def skip_or_fail(reason):
    if os.environ.get("CI") == "true":
        print(f"FAILED: {reason} (CI must have it: tools/install-deps)")
        sys.exit(1)
    print(f"SKIPPED: {reason}")
    sys.exit(SKIPPED)


class Screen:
    """One screen as SCRWATCH.COM wrote it: 80x25 cells of character and attribute, the cursor;
    and the Ctrl-Break calls that reached SCRWATCH.COM's own handler, and whether the vector was
    someone else's then."""

    SIZE = 4005

    def __init__(self, data):
        self.cells = data[:4000]
        self.cursor = (data[4001], data[4000])  # row, column
        self.breaks_chained = data[4002] | data[4003] << 8
        self.break_vector_taken = data[4004] == 1

    def row(self, r):
        return bytes(self.cells[r * 160:(r + 1) * 160:2]).decode("cp437").rstrip()

    def attribute(self, r, c):
        return self.cells[r * 160 + c * 2 + 1]

    def text(self):
        return "\n".join(f"{r:2} |{self.row(r)}" for r in range(25))


class Printer:
    """The serial printer: a TCP listener that DOSBox's null modem connects to."""

    def __init__(self):
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.server.settimeout(WAIT_S)
        self.port = self.server.getsockname()[1]
        self.received = bytearray()
        self.connected = threading.Event()
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            connection, _ = self.server.accept()
        except OSError:
            return
        self.connected.set()
        with connection:
            while True:
                try:
                    data = connection.recv(4096)
                except OSError:
                    return
                if not data:
                    return
                with self.lock:
                    self.received += data

    def bytes(self):
        with self.lock:
            return bytes(self.received)

    def close(self):
        self.server.close()


def wait_for(what, condition, timeout=WAIT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what}")


class Session:
    def __init__(self, work, ks_com, watch_com, settings, com1_present=True):
        self.work = work
        self.com1_present = com1_present
        self.drive_c = work / "c"
        self.drive_c.mkdir()
        shutil.copy(ks_com, self.drive_c / "KS.COM")
        shutil.copy(watch_com, self.drive_c / "SCRWATCH.COM")
        if settings is not None:
            (self.drive_c / SETTINGS_NAME).write_bytes(settings)
        self.printer = Printer()
        self.processes = []
        self.window = None
        self.seen = 0  # screens already looked at

    def start(self):
        read_end, write_end = os.pipe()
        # -noreset: a server that resets when its last client leaves refuses the next one for a
        # moment, and the readiness check below is such a client.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp", "-noreset"],
                                pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as display_pipe:
            display = display_pipe.readline().strip()
        if not display:
            raise StartFailure("Xvfb did not start")
        # HOME: DOSBox writes its own configuration file under ~/.dosbox on its first run.
        self.env = dict(os.environ, DISPLAY=f":{display}", SDL_AUDIODRIVER="dummy", HOME=str(self.work))
        wait_for(f"Xvfb to take connections on :{display}", self.display_answers)
        config = self.work / "dosbox.conf"
        config.write_text(f"""[sdl]
output=surface
[dosbox]
machine=svga_s3
captures={self.work}
[cpu]
core=normal
cputype=386
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
[serial]
serial1={f"nullmodem server:127.0.0.1 port:{self.printer.port} transparent:1" if self.com1_present else "disabled"}
serial2=disabled
[autoexec]
mount c "{self.drive_c}"
c:
SCRWATCH.COM
KS.COM > STACK.TXT
if not errorlevel 1 echo 0 > RC.TXT
exit
""")
        self.dosbox = subprocess.Popen(["dosbox", "-conf", str(config), "-noconsole"], env=self.env,
                                       stdout=open(self.work / "dosbox.log", "wb"), stderr=subprocess.STDOUT)
        self.processes.append(self.dosbox)
        if not self.com1_present:
            return
        wait_for("DOSBox's null modem to connect to the printer",
                 lambda: self.printer.connected.is_set() or self.dosbox.poll() is not None)
        if not self.printer.connected.is_set():
            raise StartFailure("DOSBox ended before it connected to the printer")

    def display_answers(self):
        return subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def find_window(self):
        def search():
            found = subprocess.run(["xdotool", "search", "--name", "DOSBox"], env=self.env, capture_output=True, text=True)
            lines = found.stdout.split()
            return lines[0] if lines else None
        self.window = wait_for("the DOSBox window", search)

    def keys(self, *names, window_may_close=False):
        """Presses keys in the DOSBox window. A key that ends DOSBox may take the window away
        before xdotool has released it, which xdotool reports as a failure."""
        subprocess.run(["xdotool", "key", "--window", self.window, "--delay", "60", *names], env=self.env,
                       check=not window_may_close, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def type(self, text):
        """Types letters, digits and blanks as key presses: xdotool's own typing into a window
        that is sent events sets no Shift that DOSBox sees."""
        names = []
        for ch in text:
            if ch == " ":
                names.append("space")
            elif ch.isupper():
                names.append("shift+" + ch.lower())
            else:
                names.append(ch)
        self.keys(*names)

    def screens(self):
        files = sorted(self.drive_c.glob("S[0-9][0-9][0-9][0-9].SCR"))
        return [Screen(f.read_bytes()) for f in files if f.stat().st_size == Screen.SIZE]

    def wait_for_screen(self, what, condition):
        """The first screen not looked at yet that meets the condition."""
        def look():
            screens = self.screens()
            for index in range(self.seen, len(screens)):
                if condition(screens[index]):
                    self.seen = index + 1
                    return screens[index]
            return None
        try:
            return wait_for(what, look)
        except Failure:
            screens = self.screens()
            last = screens[-1].text() if screens else "(none)"
            raise Failure(f"timed out waiting for {what}; the last screen:\n{last}")

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.printer.close()


def settings_file(session):
    """The settings file in the mounted folder, whatever the case DOS gave its name; None when
    there is none."""
    for path in session.drive_c.iterdir():
        if path.name.lower() == SETTINGS_NAME:
            return path
    return None


def expect_equal(what, actual, expected):
    if actual != expected:
        raise Failure(f"{what}:\n  expected {expected!r}\n  actual   {actual!r}")


def expect_printer_bytes(session, what, expected):
    """Waits until the printer has as many bytes as expected (or gives up), then compares them."""
    try:
        wait_for("the printer's bytes", lambda: len(session.printer.bytes()) >= len(expected), timeout=30)
    except Failure:
        pass
    expect_equal(what, session.printer.bytes(), expected)


def expect_title(session):
    title = session.wait_for_screen("the title", lambda s: "Keystrike" in s.row(5))
    for r in range(25):
        expect_equal(f"title row {r}", title.row(r), TITLE_ROWS.get(r, ""))


def exit_and_wait(session):
    session.keys("F7", window_may_close=True)  # Exit
    try:
        session.dosbox.wait(WAIT_S)
    except subprocess.TimeoutExpired:
        raise Failure("DOSBox did not end after Exit")
    # The shell creates RC.TXT whatever the return code; "0" goes in only for a return code of 0.
    expect_equal("return code", (session.drive_c / "RC.TXT").read_text().split(), ["0"])


def busy_lpt1_session(session):
    """Without a settings file the defaults apply: "Dos Text Printer" on LPT1:, where DOSBox
    has no printer, so the typing run's first carriage return ends at the busy prompt; Exit
    there ends the program, which writes no settings file."""
    session.start()
    expect_title(session)
    busy = session.wait_for_screen("the busy prompt", lambda s: s.row(23).startswith("*PRINTER BUSY*"))
    expect_equal("busy prompt", busy.row(23), "*PRINTER BUSY* Press ENTER to Continue, EXIT or CANCEL to Quit")
    expect_equal("printer shown", busy.row(16), "Selected Printer    Dos Text Printer")
    expect_equal("port shown", busy.row(17), "Port                LPT1:")
    session.find_window()
    exit_and_wait(session)
    expect_equal("settings file written", settings_file(session), None)
    expect_equal("bytes COM1 received", session.printer.bytes(), b"")


def setup_at_busy_prompt_session(session):
    """No settings file and no printer on LPT1:: Setup at the busy prompt reaches COM1: (Dos
    Text Printer at 9600 baud, no parity, 1 stop bit, 8 bits, XON/XOFF), which is opened and
    gets the carriage return; a line typed goes there, and the settings file is written."""
    session.start()
    expect_title(session)
    session.wait_for_screen("the busy prompt", lambda s: s.row(23).startswith("*PRINTER BUSY*"))
    session.find_window()
    session.keys("shift+F1")
    session.wait_for_screen("the setup dialog", lambda s: s.row(6) != "Line Keystrike Printing")
    for answer in ["1", "5", "8", "1", "1", "2", "1"]:
        session.keys(answer, "Return")
    after = session.wait_for_screen("COM1: chosen", lambda s: s.row(17) == "Port                COM1:")
    expect_equal("prompt gone", after.row(23).startswith("*PRINTER BUSY*"), False)
    session.type("ab")
    session.keys("Return")
    session.wait_for_screen("the line printed", lambda s: s.row(0) == "ab" and s.row(1) == "")
    expect_printer_bytes(session, "bytes COM1 received", b"\x00\r  \rab\r\n\r")
    exit_and_wait(session)
    written = settings_file(session)
    expect_equal("settings file written", written is not None, True)
    expect_equal("settings file", written.read_bytes(), SETTINGS_HEADER + bytes([0, LINE, COM1, 0xE3]))


def absent_com1_session(session):
    """Epson/IBM on COM1: with XON/XOFF, on a PC without COM1: (its BIOS address is 0). The
    BIOS answers for such a port with "data ready" for ever; the program must not drain it
    for ever, but fail on it: the busy prompt comes, and Exit there ends the run."""
    session.start()
    expect_title(session)
    busy = session.wait_for_screen("the busy prompt", lambda s: s.row(23).startswith("*PRINTER BUSY*"))
    expect_equal("printer shown", busy.row(16), "Selected Printer    Epson/IBM")
    expect_equal("port shown", busy.row(17), "Port                COM1:")
    session.find_window()
    exit_and_wait(session)


def setup_session(session):
    """Line mode on COM1:, the setup dialog, line mode again (see the top of this file)."""
    session.start()

    expect_title(session)

    status = session.wait_for_screen("the typing run", lambda s: s.row(6) == "Line Keystrike Printing")
    expect_equal("printer shown", status.row(16), "Selected Printer    Standard Printer")
    expect_equal("port shown", status.row(17), "Port                COM1:")
    expect_equal("baud rate shown", status.row(18), "Baud Rate           2400")
    expect_equal("cursor", status.cursor, (1, 0))

    session.find_window()
    session.type(FIRST_LINE)
    typed = session.wait_for_screen("the line typed", lambda s: s.row(1) == FIRST_LINE)
    expect_equal("Pos after typing", typed.row(23).strip(), f"Pos {len(FIRST_LINE) + 1}")
    # SCRWATCH.COM raises INT 1Bh at every key check: the program's Ctrl-Break handler holds the
    # vector and passes each call on to the handler that was there before it.
    expect_equal("Ctrl-Break vector taken by the program", typed.break_vector_taken, True)
    # The count is a 16-bit word that a fast host wraps within a second: it must have moved.
    if typed.breaks_chained == status.breaks_chained:
        raise Failure(f"Ctrl-Break calls did not reach the previous handler "
                      f"({status.breaks_chained}, then {typed.breaks_chained})")
    session.keys("Return")
    printed = session.wait_for_screen("the line printed", lambda s: s.row(0) == FIRST_LINE and s.row(1) == "")
    expect_equal("Pos after printing", printed.row(23).strip(), "Pos 1")

    session.keys("shift+F1")
    session.wait_for_screen("the setup dialog", lambda s: s.row(6) != "Line Keystrike Printing")
    for answer in SETUP_ANSWERS:
        session.keys(answer, "Return")
    after = session.wait_for_screen("the new settings", lambda s: s.row(16).endswith("Epson/IBM"))
    expect_equal("mode after setup", after.row(6), "Line Keystrike Printing")
    for r, text in {17: "Port                COM1:", 18: "Baud Rate           9600",
                    19: "Parity              Even", 20: "Stop Bits           1 Bit",
                    21: "Word Length         8 Bits", 22: "XON/XOFF            Yes"}.items():
        expect_equal(f"status row {r} after setup", after.row(r), text)
    expect_equal("previous line after setup", after.row(0), FIRST_LINE)

    session.type(SECOND_LINE)
    session.keys("Return")
    session.wait_for_screen("the second line printed", lambda s: s.row(0) == SECOND_LINE and s.row(1) == "")

    expected = expected_printer_bytes()
    expect_printer_bytes(session, "bytes the printer received", expected)

    exit_and_wait(session)
    expect_equal("settings file", (session.drive_c / SETTINGS_NAME).read_bytes(), SETTINGS_AFTER)
    expect_equal("bytes the printer received after Exit", session.printer.bytes(), expected)
    report = (session.drive_c / "STACK.TXT").read_bytes().decode("ascii", "replace").strip()
    if report:
        print(report)
        free = int(report.split(":")[1].split()[0])
        if free < MIN_FREE_STACK:
            raise Failure(f"only {free} bytes of stack were never used (at least {MIN_FREE_STACK} wanted)")


def run_session(name, settings, body, ks_com, watch_com, com1_present=True):
    for attempt in range(1, START_ATTEMPTS + 1):
        with tempfile.TemporaryDirectory(prefix="keystrike-dosbox-") as work:
            session = Session(pathlib.Path(work), ks_com, watch_com, settings, com1_present)
            try:
                body(session)
                print(f"{name}: passed")
                return True
            except Failure as failure:
                print(f"{name}: FAILED: {failure}")
                log = pathlib.Path(work) / "dosbox.log"
                if log.exists():
                    print("DOSBox said:\n" + log.read_text(errors="replace")[-2000:])
                if not isinstance(failure, StartFailure) or attempt == START_ATTEMPTS:
                    return False
                print("Starting again")
            finally:
                session.stop()
    return False


def main():
    if sys.argv[1:] == ["--not-built"]:
        skip_or_fail("KS.COM was not built: the compiler cannot build 16-bit code (g++-multilib)")
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    ks_com, watch_com = (pathlib.Path(a).resolve() for a in sys.argv[1:])
    for tool in ("dosbox", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            skip_or_fail(f"{tool} is not installed")
    if not ks_com.is_file() or not watch_com.is_file():
        print(f"FAILED: {ks_com} or {watch_com} is missing")
        return 1
    sessions = [("setup to COM1", SETTINGS_BEFORE, setup_session, True),
                ("no settings file, LPT1 busy", None, busy_lpt1_session, True),
                ("no settings file, Setup at LPT1's busy prompt", None, setup_at_busy_prompt_session, True),
                ("COM1 absent with XON/XOFF", SETTINGS_ABSENT_COM1, absent_com1_session, False)]
    for name, settings, body, com1_present in sessions:
        if not run_session(name, settings, body, ks_com, watch_com, com1_present):
            return 1
    print("KS.COM in DOSBox: the screens, the printer's bytes and the settings file as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
