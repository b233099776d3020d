#pragma once
// Opening for reading a file that must be a regular file, without ever waiting on it. An ordinary open of a FIFO
// waits for a writer for ever, and a device can hand out bytes without end: the path is looked at with stat
// first, opened without blocking and looked at again on the open descriptor, and anything but a regular file
// (a FIFO, a device, a folder, a socket) is refused before a byte is read.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

namespace platform {

// The open file, ready for ordinary (blocking) reads, and its size in `size`; null when it cannot be opened or is
// not a regular file (`error` then says why).
std::unique_ptr<QFile> OpenRegularFile(const QString& path, QString* error, qint64* size = nullptr);

// Takes `fd`, just opened from `path` with O_NONBLOCK, as a QFile opened with `mode` when it is a regular file, its
// reads and writes blocking again, and its size in `size`; otherwise closes it and gives null (`error` says why).
std::unique_ptr<QFile> AdoptRegularDescriptor(int fd, const QString& path, QIODevice::OpenMode mode, QString* error,
                                              qint64* size = nullptr);

// The whole file; false when it cannot be opened, is not a regular file or holds more than `maxBytes`.
bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error);

// Whether `path`, after symbolic links, is a regular file or names nothing; false, with the reason in `error`,
// for anything else, a loop of symbolic links included ("a loop of symbolic links"). Only looks (stat): nothing
// is opened.
bool IsRegularFileOrMissing(const QString& path, QString* error);

// The reason given for an item that is not a regular file, from its st_mode: "not a regular file (a FIFO)".
QString NotRegularReason(unsigned mode);

} // namespace platform
