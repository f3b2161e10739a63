// Files of the media players, which can only play files: rooted Windows CE paths, the temporary
// directory and unique names in it, TempFile (a temporary file named with its media type's
// extension and deleted with its owner, a player), and the file stream the players write media
// bytes through, with its output-stream face. Paths are handset paths, rooted at "\". One
// thread per object; failures are logged through the media log.
#pragma once

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiByteArray.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiStreams.h"

#include "platform/win/Types.h"

#include <cstdint>
#include <string>

template <int Rooted> class MmapiWin32PathT;

// A path that starts with "\" (MmapiCppException "argPath(\"...\") doesn't have a valid root"
// otherwise).
template <> class MmapiWin32PathT<1> {
public:
    explicit MmapiWin32PathT(const std::u16string& path);
    const std::u16string& Str() const { return m_path; }

    // The platform's temporary directory ("\Temp\").
    static std::u16string GetTempDirStr();
    // A new empty file with a unique name in `directory`, which is made when missing.
    static std::u16string GetTempFileNameStr(const std::u16string& directory);
    // S_OK, or the error's HRESULT after logging.
    static HRESULT RemoveFile(const std::u16string& path);

private:
    std::u16string m_path;
};

// An empty file "<dir>\XXXX<extension>" owned by the object: removed at its end, with the
// platform's ".tmp" name too when the rename to the extension failed.
class TempFile {
public:
    TempFile(const std::u16string& directory, const std::u16string& extension);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::u16string& GetPath() const { return m_path.Str(); }

private:
    std::u16string m_leftover; // the unrenamed name, when the rename failed
    MmapiWin32PathT<1> m_path;
};

// A platform file. Results are HRESULTs: S_OK, or the Win32 error's HRESULT after logging.
class MmapiFileStream {
public:
    MmapiFileStream() = default;
    // Opens, or throws MmapiCppException "Open failed".
    MmapiFileStream(const std::u16string& name, DWORD access, DWORD shareMode, DWORD disposition);
    ~MmapiFileStream() { Close(); }
    MmapiFileStream(const MmapiFileStream&) = delete;
    MmapiFileStream& operator=(const MmapiFileStream&) = delete;

    HRESULT Open(const std::u16string& name, DWORD access, DWORD shareMode, DWORD disposition);
    HRESULT Close();
    // Nothing for a null buffer or a count <= 0.
    HRESULT Write(const void* bytes, int count, int& written);
    HRESULT Flush();
    HRESULT Seek(int64_t offset, DWORD method, int64_t& newPosition);
    HRESULT Tell(int64_t& position);
    HRESULT GetSize(int64_t& size);
    HRESULT SetEof();
    // The position stays where it was when that lies before the new size, else at the new end.
    HRESULT Resize(int64_t newSize);

    bool IsOpen() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    const std::u16string& GetName() const { return m_fileName; }

private:
    HANDLE m_handle = nullptr; // null when closed
    std::u16string m_fileName;
};

class MmapiIFlushable {
public:
    virtual ~MmapiIFlushable() = default;
    virtual void Flush() = 0;
};

class MmapiICloseable {
public:
    virtual ~MmapiICloseable() = default;
    virtual void Close() = 0;
};

class MmapiIGetNamable {
public:
    virtual ~MmapiIGetNamable() = default;
    virtual std::u16string GetName() const = 0;
};

// A file stream as an output stream: failures throw Win32Exception with the platform's error,
// and 64-bit positions that do not fit 32 bits throw boost::numeric_cast's range error.
class MmapiFileOutputStream final : public MmapiIOutputStream,
                                    public MmapiIFlushable,
                                    public MmapiICloseable,
                                    public MmapiISeekable,
                                    public MmapiIGetSizable,
                                    public MmapiIResizable,
                                    public MmapiIGetNamable {
public:
    MmapiFileOutputStream(
        const std::u16string& name, DWORD access, DWORD shareMode, DWORD disposition);

    int Write(const void* bytes, int count) override;
    void WriteByte(int value) override;
    void Flush() override;
    void Close() override;
    int Seek(int offset, int origin) override;
    int Tell() const override;
    int GetSize() const override;
    void Resize(int64_t newSize) override;
    std::u16string GetName() const override { return m_stream.GetName(); }

private:
    mutable MmapiFileStream m_stream;
};
