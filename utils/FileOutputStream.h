// A writable file behind the stream interfaces: write, flush, seek, size and resize over one
// Win32 file handle. In Mivrel_VM its one instance is the trace file. Positions and sizes are
// signed 32-bit; one that does not fit throws HresultException 0x80070216. One thread uses a
// stream at a time (the trace log guards its own with a lock).
#pragma once

#include "platform/win/Types.h"
#include "utils/IIOInterfaces.h"

#include <string>

class IGetNamable {
public:
    virtual ~IGetNamable() = default;
    virtual std::u16string GetName() const = 0;
};

class FileOutputStream : public IOutputStream,
                         public IFlushable,
                         public ICloseable,
                         public ISeekable,
                         public IGetSizable,
                         public IResizable,
                         public IGetNamable {
public:
    FileOutputStream() = default;
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    // Opens `name` for writing, shared for reading, with the Win32 creation disposition
    // (CREATE_ALWAYS, OPEN_ALWAYS ...). 1 on success; 0 and a trace line on failure.
    int Create(const std::u16string& name, DWORD creationDisposition);
    bool IsOpen() const { return m_handle != nullptr; }

    // A null buffer or n <= 0 writes nothing and returns 0.
    int Write(const void* buffer, int n) override;
    int WriteByte(BYTE value) override;
    // Failures of Flush and Close are traced, not thrown.
    void Flush() override;
    void Close() override;
    // Origin 0, 1 or 2 (begin, current, end); any other origin returns -1 without moving.
    int Seek(int offset, int origin) override;
    int Tell() override;
    int GetSize() const override;
    // Sets the size; the position is restored afterwards, even past the new end.
    void Resize(int newSize) override;
    std::u16string GetName() const override { return m_name; }

private:
    HANDLE m_handle = nullptr;
    std::u16string m_name;
};
