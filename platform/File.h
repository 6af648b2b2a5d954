// Files in the device's root folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class FileHandle {
public:
    virtual ~FileHandle() = default;  // closing = destroying
    // bytesRead always set; a read at the end of the file is success with 0.
    virtual bool read(void* buffer, uint32_t count, uint32_t& bytesRead) = 0;
    virtual bool write(const void* data, uint32_t count, uint32_t& bytesWritten) = 0;
    // Size in bytes, or UINT32_MAX when it cannot be read.
    virtual uint32_t size() = 0;
    // The next read starts at the first byte again; false when the file cannot be positioned
    // (the position is then unknown).
    virtual bool rewind() = 0;
    // Closes now and tells whether everything written got out (a host may report a failed
    // write only here). Afterwards the handle does nothing; destroying it closes it too.
    virtual bool close() { return true; }
};

// A file's whole content, taken at one moment (Files::readWhole).
struct FileContent {
    enum class Outcome {
        Read,        // bytes holds the whole file
        NotOpened,   // no file there, or it could not be opened (held by another, no permission)
        NotAFile,    // a folder, a named pipe, a device or a socket is there: nothing was read
        TooLarge,    // larger than the caller's limit: nothing was read
        ReadFailed,  // a read failed: bytes holds nothing
    };
    enum class Node { File, Folder, NamedPipe, Device, Socket, Other };  // what is at the name

    Outcome outcome = Outcome::NotOpened;
    Node node = Node::File;
    uint64_t size = 0;  // TooLarge: the size found
    std::string bytes;
};

class Files {
public:
    virtual ~Files() = default;
    // Device file names: "name" and "\name" both name a file in the root folder.
    // Open an existing file for reading, no sharing. Null on failure.
    virtual std::unique_ptr<FileHandle> openForReading(const std::wstring& name) = 0;
    // Create for writing, truncating an existing file, no sharing. Null on failure. A symbolic
    // link of that name is replaced by a new file, never written through.
    virtual std::unique_ptr<FileHandle> create(const std::wstring& name) = 0;
    // Copies from onto to, replacing a file of that name in one step: a failure (a full disk, a
    // read-only or locked final file) leaves to as it was. A final name ending in ".exe" is a
    // program and can be started afterwards. A symbolic link at to is replaced, not followed;
    // a from that is a symbolic link is not copied.
    virtual bool copy(const std::wstring& from, const std::wstring& to) = 0;
    virtual bool remove(const std::wstring& name) = 0;
    // The whole content of an existing regular file, read at once and without sharing, for a
    // caller that must send exactly the bytes it checked whatever happens to the file later.
    // Never waits: a folder, a named pipe or a device at the name is NotAFile, found before it
    // is opened in a way that could block or act on a device. NotOpened tells what a failed
    // openForReading tells. This default reads through openForReading.
    virtual FileContent readWhole(const std::wstring& name, uint32_t limitBytes);
};

}  // namespace platform
