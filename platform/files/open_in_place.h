#pragma once
// Opening an existing file in place (a resumed download appends to it) without ever following a symbolic link at
// its name: a link there, or anything but a regular file, is refused.
#include <QFile>
#include <QString>
#include <memory>

namespace platform {

// The open file, or null with the reason in `error`. `mode` is ReadWrite or WriteOnly, with Append if wanted.
std::unique_ptr<QFile> OpenRegularFileInPlace(const QString& path, QIODevice::OpenMode mode, QString* error = nullptr);

} // namespace platform
