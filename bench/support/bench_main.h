#pragma once
// The main of a benchmark that runs against a loopback server: the application object, the fixture (which starts
// the server), the server and the clients put on separate cores, Google Benchmark's run, then the ratios of ours to
// the peers measured in the same run.
#include "bench/support/core_split.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

namespace benchsupport {

// `global` points at the fixture while the benchmarks run; `printRatios` prints one line per peer.
template <typename Fixture>
int RunAgainstServer(int argc, char** argv, Fixture*& global, const std::function<void()>& printRatios)
{
    QCoreApplication app(argc, argv);
    Fixture f;
    if (!f.server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(f.server.errorText()));
        return 1;
    }
    global = &f;
    std::printf("%s\n", qPrintable(SeparateServerCores({f.server.pid()})));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nRatios (ours / peer, lower is faster), same run:\n");
    printRatios();
    global = nullptr;
    return 0;
}

} // namespace benchsupport
