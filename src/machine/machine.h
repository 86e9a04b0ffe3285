// The PC services the program runs on: DOS (INT 21h), the video BIOS (INT 10h), the keyboard
// BIOS (INT 16h), the printer BIOS (INT 17h) and the serial BIOS (INT 14h).
//
// Each operation returns what the service returns: status bytes, or the carry flag with an
// AX value or a DOS error number. A machine (sim, posix, dos) implements this interface; the
// program never knows which one it runs on.
#pragma once

#include <cstdint>

namespace ks {

// A DOS call's outcome: carry clear with the value in AX, or carry set with a DOS error number.
struct DosResult {
    bool carry = false;
    uint16_t value = 0;  // AX: a handle, a byte count, or the DOS error number when carry is set

    constexpr bool ok() const { return !carry; }
    constexpr uint16_t error() const { return carry ? value : 0; }
    static constexpr DosResult success(uint16_t v = 0) { return {false, v}; }
    static constexpr DosResult failure(uint16_t dos_error) { return {true, dos_error}; }
};

// INT 21h function 42h: the new file position in DX:AX, or an error.
struct DosSeekResult {
    bool carry = false;
    uint32_t position = 0;  // meaningful when carry is clear
    uint16_t error = 0;     // DOS error number when carry is set

    constexpr bool ok() const { return !carry; }
};

// Origins of a file pointer move (AL of function 42h).
enum class SeekOrigin : uint8_t { Start = 0, Current = 1, End = 2 };

// INT 21h function 2Ch.
struct DosTime {
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t hundredths = 0;
};

// INT 21h function 30h: AL major, AH minor (major 0 before DOS 2.0).
struct DosVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
};

// A real-mode interrupt vector. Segment 0 means "no vector".
struct FarPointer {
    uint16_t segment = 0;
    uint16_t offset = 0;
};

// INT 10h function 03h: the cursor of page 0.
struct CursorPosition {
    uint8_t row = 0;
    uint8_t column = 0;
};

// The two function sets of the keyboard BIOS: standard (00h, 01h, 02h) and enhanced
// (10h, 11h, 12h).
enum class KeyboardFunctions : uint8_t { Standard = 0x00, Enhanced = 0x10 };

// INT 16h functions 01h and 11h: ZF clear and AX = the waiting key word, or ZF set.
struct KeyCheck {
    bool available = false;
    uint16_t key_word = 0;
};

// INT 14h functions 00h and 03h: AH line status, AL modem status.
struct SerialStatus {
    uint8_t line = 0;
    uint8_t modem = 0;
};

// INT 14h function 02h: AH line status (bit 7 set on error), AL the received byte.
struct SerialReceive {
    uint8_t line = 0;
    uint8_t byte = 0;
};

// Keyboard BIOS shift-flag bits (function 02h, AL).
namespace shift_flags {
inline constexpr uint8_t RightShift = 0x01;
inline constexpr uint8_t LeftShift = 0x02;
inline constexpr uint8_t Ctrl = 0x04;
inline constexpr uint8_t Alt = 0x08;
inline constexpr uint8_t ScrollLock = 0x10;
inline constexpr uint8_t NumLock = 0x20;
inline constexpr uint8_t CapsLock = 0x40;
inline constexpr uint8_t Insert = 0x80;
}  // namespace shift_flags

// Printer BIOS status bits (AH of INT 17h).
namespace printer_status {
inline constexpr uint8_t TimeOut = 0x01;
inline constexpr uint8_t IoError = 0x08;
inline constexpr uint8_t Selected = 0x10;
inline constexpr uint8_t OutOfPaper = 0x20;
inline constexpr uint8_t Acknowledge = 0x40;
inline constexpr uint8_t NotBusy = 0x80;
}  // namespace printer_status

// Serial BIOS line-status bits (AH of INT 14h) and modem-status bits (AL).
namespace serial_line {
inline constexpr uint8_t DataReady = 0x01;
inline constexpr uint8_t OverrunError = 0x02;
inline constexpr uint8_t ParityError = 0x04;
inline constexpr uint8_t FramingError = 0x08;
inline constexpr uint8_t BreakDetected = 0x10;
inline constexpr uint8_t HoldingEmpty = 0x20;
inline constexpr uint8_t ShiftEmpty = 0x40;
inline constexpr uint8_t TimeOut = 0x80;
}  // namespace serial_line
namespace serial_modem {
inline constexpr uint8_t DeltaCts = 0x01;
inline constexpr uint8_t DeltaDsr = 0x02;
inline constexpr uint8_t TrailingRing = 0x04;
inline constexpr uint8_t DeltaCarrier = 0x08;
inline constexpr uint8_t ClearToSend = 0x10;
inline constexpr uint8_t DataSetReady = 0x20;
inline constexpr uint8_t Ring = 0x40;
inline constexpr uint8_t CarrierDetect = 0x80;
}  // namespace serial_modem

// DOS error numbers the machines produce (AX after carry).
namespace dos_error {
inline constexpr uint16_t InvalidFunction = 1;
inline constexpr uint16_t FileNotFound = 2;
inline constexpr uint16_t PathNotFound = 3;
inline constexpr uint16_t TooManyOpenFiles = 4;
inline constexpr uint16_t AccessDenied = 5;
inline constexpr uint16_t InvalidHandle = 6;
inline constexpr uint16_t InvalidAccess = 12;
inline constexpr uint16_t InvalidDrive = 15;
inline constexpr uint16_t CurrentDirectory = 16;
inline constexpr uint16_t NoMoreFiles = 18;
inline constexpr uint16_t WriteProtect = 19;
inline constexpr uint16_t NotReady = 21;
inline constexpr uint16_t WriteFault = 29;
inline constexpr uint16_t ReadFault = 30;
inline constexpr uint16_t GeneralFailure = 31;
inline constexpr uint16_t SharingViolation = 32;
inline constexpr uint16_t LockViolation = 33;
inline constexpr uint16_t DiskFull = 39;  // not a DOS 2 number; hosts map ENOSPC to it
inline constexpr uint16_t FileExists = 80;
}  // namespace dos_error

// DOS device-information bits (function 44h, subfunction 00h).
namespace device_info {
inline constexpr uint16_t IsDevice = 0x0080;
inline constexpr uint16_t Raw = 0x0020;
}  // namespace device_info

class Machine {
public:
    // ---- DOS (INT 21h) ----
    virtual uint8_t dos_current_drive() = 0;                      // 19h: 0 = A:
    virtual uint8_t dos_select_drive(uint8_t drive) = 0;          // 0Eh: returns the number of logical drives
    virtual DosVersion dos_version() = 0;                         // 30h
    virtual DosTime dos_time() = 0;                               // 2Ch
    virtual FarPointer dos_get_vector(uint8_t number) = 0;        // 35h
    virtual void dos_set_vector(uint8_t number, FarPointer) = 0;  // 25h
    // The address of the program's Ctrl-Break handler, which chains to the vector it is given
    // when it is installed (on a real PC an interrupt routine; elsewhere a token).
    virtual FarPointer break_handler(FarPointer previous) = 0;
    // 47h: drive 0 = current, 1 = A:. Writes the directory without drive and leading
    // backslash, NUL-terminated, into 64 bytes.
    virtual DosResult dos_get_current_directory(uint8_t drive, char* out64) = 0;
    virtual DosResult dos_change_directory(const char* path) = 0;                            // 3Bh
    virtual DosResult dos_create(const char* name, uint16_t attributes) = 0;                 // 3Ch: handle
    virtual DosResult dos_open(const char* name, uint8_t open_mode) = 0;                     // 3Dh: handle
    virtual DosResult dos_close(uint16_t handle) = 0;                                        // 3Eh
    virtual DosResult dos_read(uint16_t handle, void* buffer, uint16_t count) = 0;           // 3Fh: bytes read
    virtual DosResult dos_write(uint16_t handle, const void* buffer, uint16_t count) = 0;    // 40h: bytes written
    virtual DosSeekResult dos_seek(uint16_t handle, SeekOrigin origin, int32_t offset) = 0;  // 42h
    virtual DosResult dos_get_device_info(uint16_t handle) = 0;                              // 4400h: DX in value
    virtual DosResult dos_set_device_info(uint16_t handle, uint16_t info) = 0;               // 4401h
    virtual void dos_flush_buffers() = 0;                                                    // 0Dh
    // 4Ch. Records the process return code; the machine ends the process when the program's
    // entry point returns.
    virtual void dos_terminate(uint8_t return_code) = 0;

    // ---- Video BIOS (INT 10h), page 0 ----
    virtual void video_set_cursor(CursorPosition) = 0;  // 02h
    virtual CursorPosition video_get_cursor() = 0;      // 03h
    // 09h: writes the character and attribute count times from the cursor, linearly through
    // the cell memory; the cursor does not move.
    virtual void video_write_char_attr(uint8_t character, uint8_t attribute, uint16_t count) = 0;
    // 06h with a line count of 0: blanks the window (inclusive corners) with the attribute.
    virtual void video_blank_window(CursorPosition top_left, CursorPosition bottom_right, uint8_t attribute) = 0;
    virtual void video_teletype(uint8_t character) = 0;  // 0Eh (07h rings the bell)

    // ---- Keyboard BIOS (INT 16h) ----
    virtual uint16_t keyboard_read(KeyboardFunctions) = 0;   // 00h / 10h
    virtual KeyCheck keyboard_check(KeyboardFunctions) = 0;  // 01h / 11h
    // 02h / 12h: AL is preset to al_preset; returns AL as the BIOS leaves it (a BIOS without
    // function 12h leaves the preset).
    virtual uint8_t keyboard_shift_flags(KeyboardFunctions, uint8_t al_preset) = 0;
    // 05h: AL 0 when the key word was stored, non-zero when the buffer is full or the BIOS
    // lacks the function.
    virtual uint8_t keyboard_store(uint16_t key_word) = 0;

    // ---- Printer BIOS (INT 17h), printers 0 to 3: AH status ----
    virtual uint8_t printer_print(uint8_t printer, uint8_t byte) = 0;  // 00h
    virtual uint8_t printer_status(uint8_t printer) = 0;               // 02h

    // ---- Serial BIOS (INT 14h), ports 0 to 3 ----
    virtual SerialStatus serial_init(uint8_t port, uint8_t parameters) = 0;  // 00h
    virtual uint8_t serial_send(uint8_t port, uint8_t byte) = 0;             // 01h: AH line status
    virtual SerialReceive serial_receive(uint8_t port) = 0;                  // 02h
    virtual SerialStatus serial_status(uint8_t port) = 0;                    // 03h

protected:
    ~Machine() = default;
};

}  // namespace ks
