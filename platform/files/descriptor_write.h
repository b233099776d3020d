#pragma once
// Writing a whole buffer to an open file descriptor, straight to the file (no second copy through a file
// object's own buffer), going on after interrupted and partial writes.
#include <QByteArray>

namespace platform {

// False, with errno set, when a write fails before every byte is written.
bool WriteAll(int fd, const QByteArray& bytes);

} // namespace platform
