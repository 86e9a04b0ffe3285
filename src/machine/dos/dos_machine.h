// The PC services of a real-mode DOS machine: each operation is the BIOS or DOS interrupt it
// is named after, called directly.
#pragma once

#include "machine/machine.h"

namespace ks::dos {

class DosMachine final : public Machine {
public:
    // The return code the program asked DOS to end with; the start-up code ends the process
    // with it once the program's entry point has returned.
    uint8_t return_code() const { return return_code_; }

    // ---- Machine ----
    uint8_t dos_current_drive() override;
    uint8_t dos_select_drive(uint8_t drive) override;
    DosVersion dos_version() override;
    DosTime dos_time() override;
    FarPointer dos_get_vector(uint8_t number) override;
    void dos_set_vector(uint8_t number, FarPointer) override;
    FarPointer break_handler(FarPointer previous) override;
    DosResult dos_get_current_directory(uint8_t drive, char* out64) override;
    DosResult dos_change_directory(const char* path) override;
    DosResult dos_create(const char* name, uint16_t attributes) override;
    DosResult dos_open(const char* name, uint8_t open_mode) override;
    DosResult dos_close(uint16_t handle) override;
    DosResult dos_read(uint16_t handle, void* buffer, uint16_t count) override;
    DosResult dos_write(uint16_t handle, const void* buffer, uint16_t count) override;
    DosSeekResult dos_seek(uint16_t handle, SeekOrigin origin, int32_t offset) override;
    DosResult dos_get_device_info(uint16_t handle) override;
    DosResult dos_set_device_info(uint16_t handle, uint16_t info) override;
    void dos_flush_buffers() override;
    void dos_terminate(uint8_t return_code) override { return_code_ = return_code; }

    void video_set_cursor(CursorPosition) override;
    CursorPosition video_get_cursor() override;
    void video_write_char_attr(uint8_t character, uint8_t attribute, uint16_t count) override;
    void video_blank_window(CursorPosition top_left, CursorPosition bottom_right, uint8_t attribute) override;
    void video_teletype(uint8_t character) override;

    uint16_t keyboard_read(KeyboardFunctions) override;
    KeyCheck keyboard_check(KeyboardFunctions) override;
    uint8_t keyboard_shift_flags(KeyboardFunctions, uint8_t al_preset) override;
    uint8_t keyboard_store(uint16_t key_word) override;

    uint8_t printer_print(uint8_t printer, uint8_t byte) override;
    uint8_t printer_status(uint8_t printer) override;

    SerialStatus serial_init(uint8_t port, uint8_t parameters) override;
    uint8_t serial_send(uint8_t port, uint8_t byte) override;
    SerialReceive serial_receive(uint8_t port) override;
    SerialStatus serial_status(uint8_t port) override;

private:
    uint8_t return_code_ = 0;
};

}  // namespace ks::dos
