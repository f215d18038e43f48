// The output file: its connection for appending, its close, and the
// writes of lines to it and to the other units.
#include "frame.h"
#include "textio/process.h"

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace textio {

bool writeWhole(int fd, const char* data, std::size_t n)
{
    std::size_t off = 0;
    while (off < n) {
        const ssize_t w = ::write(fd, data + off, n - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        off += static_cast<std::size_t>(w);
    }
    return true;
}

void openAppend(const char* name)
{
    Unit& u = unit(FILE_UNIT);
    frame::disconnect(u);
    frame::setName(u, name);
    u.connected = true;
    IoState& io = ioState();
    io.currentUnit = FILE_UNIT;
    io.external = true;

    // Append mode: every write goes to the current end of the file, so two
    // runs appending to one file never overwrite each other's lines. The file
    // is never truncated: creation does not use O_TRUNC.
    int fd = ::open(name, O_RDWR | O_APPEND | O_CLOEXEC);
    bool readOnly = false;
    if (fd < 0) {
        fd = ::open(name, O_RDONLY | O_CLOEXEC);
        readOnly = fd >= 0;
    }
    if (fd < 0) fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        u.connected = false;
        fatalIoError("open", err);
    }
    u.fd = fd;
    u.readOnly = readOnly;
    if (::isatty(fd) == 0 && ::lseek(fd, 0, SEEK_END) < 0) fatalIoError("open", ERR_CANT_APPEND);
}

void closeOutput()
{
    Unit& u = unit(FILE_UNIT);
    if (!u.connected) return;
    const int fd = u.fd;
    int err = 0;
    {
        frame::SignalBlock block;
        u.fd = -1;
        if (fd >= 0 && ::close(fd) != 0) err = errno;
        if (err == 0) frame::disconnect(u);
    }
    if (err != 0) {
        u.connected = false;
        fatalIoError("close", err);
    }
}

void beginWrite(int unitNumber, WriteKind kind, const char* layout)
{
    IoState& io = ioState();
    io.currentUnit = unitNumber;
    io.reading = false;
    io.formatted = true;
    io.external = true;
    if (kind == WriteKind::RECORD) {
        io.sequential = true;
        io.currentLayout = layout;
    } else {
        io.currentLayout = "list io";
    }
    const char* startWord = kind == WriteKind::RECORD ? "write start" : "list output start";
    Unit& u = unit(unitNumber);
    if (!u.connected) fatalIoError(startWord, 114);
    if (u.readOnly) {
        // Opened for reading only: try to reopen for update at the end of the file.
        const int fd = ::open(u.name, O_RDWR | O_APPEND | O_CLOEXEC);
        if (fd < 0) {
            {
                frame::SignalBlock block;
                if (u.fd >= 0) ::close(u.fd);
                u.fd = -1;
                u.connected =
                    false;  // the connection is lost; the unit keeps its name for the report
            }
            fatalIoError(startWord, ERR_CANT_WRITE);
        }
        frame::SignalBlock block;
        ::close(u.fd);
        u.fd = fd;
        u.readOnly = false;
    }
    u.lastWritten = true;
}

void writeLine(int unitNumber, const char* text, std::size_t len, std::size_t onFile)
{
    Unit& u = unit(unitNumber);
    if (u.console) {
        frame::writeConsoleLine(text, len);
        return;
    }

    // A resumed run's sink completes a line the kill tore: its first
    // `onFile` bytes are there already (textio/continuation.h).
    std::size_t have = onFile < len + 2 ? onFile : len + 2;
    if (have == len + 2) return;

    // A file line is one write call, text and line end together, so it reaches
    // the operating system whole and at once. A failure here is fatal: a full
    // disk must not pass for a run that wrote its records.
    struct iovec iov[2];
    iov[0].iov_base = const_cast<char*>(text);
    iov[0].iov_len = len;
    iov[1].iov_base = const_cast<char*>("\r\n");
    iov[1].iov_len = 2;
    std::size_t total = len + 2;
    int k = 0;
    if (have > 0) {  // the first `have` bytes are on file already
        total -= have;
        while (k < 2 && have >= iov[k].iov_len) {
            have -= iov[k].iov_len;
            ++k;
        }
        iov[k].iov_base = static_cast<char*>(iov[k].iov_base) + have;
        iov[k].iov_len -= have;
    }
    while (total > 0) {
        const ssize_t w = ::writev(u.fd, iov + k, 2 - k);
        if (w < 0) {
            if (errno == EINTR) continue;
            fatalIoError("write", errno);
        }
        if (w == 0) fatalIoError("write", EIO);
        std::size_t done = static_cast<std::size_t>(w);
        total -= done;
        while (k < 2 && done >= iov[k].iov_len) {
            done -= iov[k].iov_len;
            ++k;
        }
        if (k < 2) {
            iov[k].iov_base = static_cast<char*>(iov[k].iov_base) + done;
            iov[k].iov_len -= done;
        }
    }
}

void endRecordWrite()
{
    ioState().currentLayout = nullptr;
}

}  // namespace textio
