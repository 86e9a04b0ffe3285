// ErrorCode and the success-or-failure result that every operation which can fail returns.
#pragma once

#include <cstdint>

namespace ks {

// An unsigned 16-bit failure number; its low byte selects a message.
using ErrorCode = uint16_t;

namespace error_code {
inline constexpr ErrorCode None = 0;  // a failure that carries no code (a port that gave up)
inline constexpr ErrorCode DosVersion = 0x01;
inline constexpr ErrorCode FileNotFound = 0x02;
inline constexpr ErrorCode TooManyOpenFiles = 0x04;
inline constexpr ErrorCode AccessDenied = 0x05;
inline constexpr ErrorCode InvalidDrive = 0x0F;
inline constexpr ErrorCode DiskFull = 0x14;
inline constexpr ErrorCode FileExists = 0x15;
inline constexpr ErrorCode EndOfFile = 0x16;
inline constexpr ErrorCode DirectoryFull = 0x18;
inline constexpr ErrorCode InvalidFileName = 0x19;
inline constexpr ErrorCode Locked = 0x1A;
inline constexpr ErrorCode CloseError = 0x1C;
inline constexpr ErrorCode PortInit = 0x24;
}  // namespace error_code

class [[nodiscard]] Result {
public:
    static constexpr Result success() { return Result(false, 0); }
    static constexpr Result failure(ErrorCode code = error_code::None) { return Result(true, code); }

    constexpr bool ok() const { return !failed_; }
    constexpr bool failed() const { return failed_; }
    constexpr ErrorCode code() const { return code_; }

private:
    constexpr Result(bool failed, ErrorCode code) : failed_(failed), code_(code) {}
    bool failed_;
    ErrorCode code_;
};

}  // namespace ks
