// The file library: FileRecords and the DOS file operations, locked files, full paths.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "files/file_record.h"
#include "machine/machine.h"

namespace ks {

// Takes the writes of device records: the printer port drivers.
class DeviceWriter {
public:
    virtual Result device_write(FileRecord& record) = 0;

protected:
    ~DeviceWriter() = default;
};

class FileLibrary {
public:
    explicit FileLibrary(Machine& machine) : machine_(machine) {}

    void set_device_writer(DeviceWriter* writer) { device_writer_ = writer; }

    Result file_open(FileRecord& record);
    Result file_read(FileRecord& record);
    Result file_write(FileRecord& record);
    Result file_close(FileRecord& record);

private:
    Machine& machine_;
    DeviceWriter* device_writer_ = nullptr;
};

}  // namespace ks
