#pragma once
// Figures the kernel keeps under /proc for the benchmarks' reports: the load average and a process's memory.
#include <QString>

namespace benchsupport {

// The 1, 5 and 15 minute load averages ("3.91 4.02 3.87"); empty when /proc/loadavg cannot be read.
QString LoadAverage();

// A field of /proc/<process>/status given in KiB (`field` "VmRSS", "VmHWM"), `process` "self" or a pid; -1 when
// the file cannot be read or holds no such field.
long StatusKiB(const QString& process, const QByteArray& field);

} // namespace benchsupport
