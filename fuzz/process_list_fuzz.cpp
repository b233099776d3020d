// libFuzzer harness: a process list as "ps -axww" prints it, made of any bytes, read by processX the ways its
// callers read it: every line forwards and backwards, a search by name and the search for our own daemon (which
// only reads /proc; nothing is ever signalled). A name never holds a "/" or a line end.
#include "common/process_list.h"

#include <QCoreApplication>
#include <cstdlib>

namespace {

QString gList;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkCurrent(const processX& list, bool found)
{
    if (!found) {
        check(list.name.isEmpty() && list.processID == -1);
        return;
    }
    check(list.processID >= 0);
    check(!list.name.contains(QLatin1Char('/')) && !list.name.contains(QLatin1Char('\n')) &&
          !list.name.contains(QLatin1Char('\r')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    SetProcessListReader([] { return gList; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What ReadProcessListFromPs makes of ps's output.
    gList = QString::fromLocal8Bit(reinterpret_cast<const char*>(data), qsizetype(size));
    processX list;
    list.getfirstprocess();
    check(list.totalnumberprocess >= 0);
    checkCurrent(list, list.totalnumberprocess >= 1);
    while (list.processnumber <= list.totalnumberprocess)
        checkCurrent(list, list.getnextprocess());
    while (list.processnumber > 0)
        checkCurrent(list, list.getpreviousprocess());
    check(!list.getprocess(list.totalnumberprocess + 1));

    const bool found = list.findprocess(kDaemonProcessName);
    check(!found || list.name == kDaemonProcessName);
    const int own = list.findOwnDaemon();
    check(own == -1 || own > 1);
    return 0;
}
