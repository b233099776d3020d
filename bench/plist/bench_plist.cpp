// Loads and saves a large preferences file with the store, and lets libplist parse and write the same XML in
// the same run; prints both times and their ratio. Both sides read the file and write it through the same
// atomic save, so the comparison covers the same I/O.
#include "platform/files/atomic_save.h"
#include "plist/plist_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <plist/plist.h>

namespace {

constexpr int kCalendars = 2000;
constexpr int kConfigurations = 20;

// Each benchmark works on a copy with its own suffix, so neither rewrites this file or the other's
// input.
QString g_source; // the generated preferences file

// The keys of the preferences file: scalar settings, the calendar rows and the per-configuration lists.
void generatePreferences(plistDict& root)
{
    root.SetString("Version", "2.0.0");
    root.SetBoolean("UploadAllCalendars", true);
    root.SetInteger("UploadTime", 30);
    root.SetBoolean("UseLogFile", false);
    root.SetString("SMTP_From", "ann@example.org");
    root.SetInteger("configSMTP", 2);
    // List entries are keyed by their number as text, counted from 1, here for two mail servers.
    for (int k = 1; k <= 2; ++k) {
        const QString n = QString::number(k);
        for (const char* ip : {"IP1", "IP2", "IP3", "IP4"})
            root.child(ip)->SetString(n, k == 1 ? "192" : "");
        root.child("serverSMTP")->SetString(n, "smtp.example.org");
        root.child("loginSMTP")->SetString(n, "ann");
        // The &, < and > must be escaped in XML, so both sides have to decode and encode entities,
        // not just copy plain text.
        root.child("passwordSMTP")->SetString(n, "s3cret&<x>");
        root.child("portSMTP")->SetInteger(n, 25);
    }
    root.SetInteger("CalendarsNumber", kCalendars);
    for (int r = 1; r <= kCalendars; ++r) {
        const QString n = QString::number(r);
        root.child("CalendarAbsPath")
            ->SetString(n, QStringLiteral("/home/ann/.local/share/Orrimo/Calendars/%1/").arg(r));
        root.child("CalendarFile")->SetString(n, QStringLiteral("Calendar %1.ics").arg(r));
        root.child("CalendarRename")->SetString(n, QStringLiteral("Calendar_%1").arg(r));
        // Stored as text and different in each row: row 1 gets 1700000037 and row 2000 gets
        // 1700074000, which still fits an int.
        root.child("CalendarDate")->SetString(n, QString::number(1700000000 + r * 37));
    }
    root.SetInteger("ConfigNumber", kConfigurations);
    // One character per calendar row, so each configuration adds a single string of 2000
    // characters.
    const QString publish = QString(kCalendars, u'T');
    for (int c = 1; c <= kConfigurations; ++c) {
        const QString n = QString::number(c);
        root.child("ConfigName")->SetString(n, QStringLiteral("Configuration %1").arg(c));
        root.child("ServerName")->SetString(n, "ftp.example.org");
        root.child("Path")->SetString(n, "/public_html/calendars");
        root.child("Login")->SetString(n, "ann");
        root.child("Password")->SetString(n, "p&ss<word>");
        root.child("PassiveMode")->SetBoolean(n, true);
        root.child("Encoding")->SetInteger(n, 0);
        root.child("Timeout")->SetInteger(n, 30);
        root.child("ToBePublish")->SetString(n, publish);
        root.child("http_Address")->SetString(n, "http://www.example.org/calendars/");
        root.child("Email_Address")->SetString(n, "team@example.org");
        root.child("Email_Changed")->SetBoolean(n, true);
        root.child("Email_Message")
            ->SetString(
                n,
                "The calendars %configname% have been modified. You can check the update at the URL:%return%"
                "%configURL%%return%____________________%return%This is an automatically generated email from Orrimo.");
        root.child("Email_Subject")->SetString(n, "Calendars have been modified");
        root.child("Protocole")->SetInteger(n, 0);
        root.child("UseAdmin")->SetBoolean(n, false);
        // Integer settings that get the same value in every configuration.
        const std::pair<const char*, int> setup[] = {
            {"SetUpDayperWeek", 5}, {"SetUpDefaultView", 1}, {"SetUpFirstDay", 0},
            {"SetUpFirstTime", 7},  {"SetUpGridTime", 0},    {"SetUpLanguage", 3},
            {"SetUpLastTime", 20},  {"SetUpCharSet", 0},     {"SetUpTimeZone", 0}};
        for (const auto& [key, value] : setup)
            root.child(key)->SetInteger(n, value);
        root.child("SetUpGoogle")->SetString(n, "");
    }
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void BM_StoreLoadSave(benchmark::State& state)
{
    const QString target = g_source + ".store";
    // QFile::copy does not overwrite an existing file, so a leftover from an earlier call of this
    // function has to go first. The library may call it several times while it settles on an
    // iteration count.
    QFile::remove(target);
    QFile::copy(g_source, target);
    for (auto _ : state) {
        // Made anew inside the loop so that each iteration includes the load. From the second
        // iteration on, it reads what the previous one saved.
        plist file{platform::FolderItem(target)};
        file.Save();
        if (file.error)
            state.SkipWithError(file.errorMessage.toStdString().c_str());
        // Keeps the compiler from treating the loaded tree as unused.
        benchmark::DoNotOptimize(file.root.get());
    }
}

void BM_LibplistParseWrite(benchmark::State& state)
{
    const QString target = g_source + ".libplist";
    QFile::remove(target);
    QFile::copy(g_source, target);
    for (auto _ : state) {
        // Reading the file is inside the timed loop, as the store's side has to read its file too.
        const QByteArray xml = readFile(target);
        plist_t root = nullptr;
        plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root);
        char* out = nullptr;
        uint32_t length = 0;
        // libplist allocates `out` and sets its length; the buffer belongs to this function until
        // it is freed below.
        plist_to_xml(root, &out, &length);
        // QByteArray makes its own copy of the buffer, a small extra cost on this side. The write
        // has to come before the buffer is freed.
        platform::AtomicSave::writeFile(target, QByteArray(out, length));
        plist_to_xml_free(out);
        // Frees the whole tree, children included; without it every iteration would leak a parsed
        // preferences file.
        plist_free(root);
    }
}

// Both use milliseconds because the reporter stores times in each benchmark's own unit and main
// prints them as ms.
BENCHMARK(BM_StoreLoadSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibplistParseWrite)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so that the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Keyed by the function name alone, which is enough while each benchmark is registered once
    // and without arguments.
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions, each plain run overwrites the one before, and the mean, reported
            // after them, is what stays. Other aggregates, such as the median or the standard
            // deviation, are passed over.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        // The base class still prints the usual console lines.
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_source = dir.path() + "/Orrimo 2.plist";
    {
        // The block ends this object's life before the benchmarks start, so they work only from
        // the file on disk.
        plist file{platform::FolderItem(g_source)};
        generatePreferences(*file.root);
        file.Save();
    }
    std::printf("Preferences file: %d calendar rows, %d configurations, %lld bytes\n", kCalendars, kConfigurations,
                static_cast<long long>(QFile(g_source).size()));

    benchmark::Initialize(&argc, argv);
    // Passed to the library in place of its default console reporter, and read again once the runs
    // are over.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A benchmark that was filtered out is missing from the map, so the lookup gives 0 and no
    // ratio is printed. With 30 ms for the store and 24 ms for libplist the ratio is 1.25, within
    // the aim.
    const double store = reporter.times["BM_StoreLoadSave"];
    const double lib = reporter.times["BM_LibplistParseWrite"];
    if (store > 0 && lib > 0)
        std::printf("store load+save %.3f ms, libplist parse+write %.3f ms, ratio %.2f (aim: at most 1.5)\n", store,
                    lib, store / lib);
    return 0;
}
