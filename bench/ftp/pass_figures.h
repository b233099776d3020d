#pragma once
// The figures the session-limits benchmark's rows at forking servers give of a row's passes: the median and the
// worst time, and how many passes were within the aim of a reference time (curl's median, or that plus the time a
// server was held full).
#include <QString>
#include <vector>

namespace sessionlimits {

constexpr double kAim = 1.5; // every pass within this many times the reference

struct Spread
{
    double median = 0;
    double worst = 0;
    int within = 0; // times at most kAim × the reference
};

double Median(std::vector<double> values);
Spread SpreadOf(const std::vector<double>& times, double reference);
// "1.23" (seconds)
QString Seconds(double s);
// a / b as "0.97", "-" when b is 0.
QString Ratio(double a, double b);
// A count from a server's log, "-" when it keeps none (-1).
QString LogCount(int count);
// A run's time as the lists of runs give it, with its uploads delivered where some were not ("91.20 (98/100)").
QString RunText(double seconds, int delivered, int expected);

} // namespace sessionlimits
