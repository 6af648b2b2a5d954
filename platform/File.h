// SPDX-License-Identifier: GPL-2.0-or-later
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
    // Create a new file for writing, no sharing. Whatever already has that name goes by its name
    // only, never opened or written through: a file (another hard link keeps its content), a
    // symbolic link, a FIFO, a device. A folder of that name makes it fail. Null on failure.
    virtual std::unique_ptr<FileHandle> create(const std::wstring& name) = 0;
    // Copies the file that create() made under from, as written through that creation's own
    // descriptor, onto to: never what the name from holds now, so a file renamed over it
    // meanwhile is not copied, and a name create() did not make is not copied at all. The
    // copy replaces to in one step; a failure (a full disk, a read-only or locked final file)
    // leaves to as it was. At to, a file or a symbolic link is replaced, not followed; a
    // folder, a FIFO, a device or a socket is kept and the copy fails. A final name ending in
    // ".exe" is a program and can be started afterwards (Processes::start).
    virtual bool copy(const std::wstring& from, const std::wstring& to) = 0;
    // Removes the name (whatever it holds but a folder) and forgets what create() made under it.
    virtual bool remove(const std::wstring& name) = 0;
    // Why this thread's last failed create or copy failed, as words that follow the file's name
    // in a sentence ("is a FIFO"); empty when the service cannot tell.
    virtual std::string lastFailure() const { return {}; }
    // The whole content of an existing regular file, read at once and without sharing, for a
    // caller that must send exactly the bytes it checked whatever happens to the file later.
    // Never waits: a folder, a named pipe or a device at the name is NotAFile, found before it
    // is opened in a way that could block or act on a device. NotOpened tells what a failed
    // openForReading tells. This default reads through openForReading.
    virtual FileContent readWhole(const std::wstring& name, uint32_t limitBytes);
};

}  // namespace platform
