/*
 * Reduces a row's run times to a median, a worst time and a count within the aim, and formats such
 * figures as table text, without keeping any state.
 */
#include "bench/ftp/pass_figures.h"

#include <algorithm>

namespace sessionlimits {

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the middle two: 1, 2, 4, 9 gives 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Spread SpreadOf(const std::vector<double>& times, double reference)
{
    Spread spread;
    if (times.empty())
        return spread;
    spread.median = Median(times);
    spread.worst = *std::max_element(times.begin(), times.end());
    // The bound is inclusive: with a reference of 2 s, exactly 3 s still counts.
    spread.within = int(std::count_if(times.begin(), times.end(), [&](double t) { return t <= kAim * reference; }));
    return spread;
}

QString Seconds(double s)
{
    return QString::number(s, 'f', 2);
}

QString Ratio(double a, double b)
{
    return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
}

QString LogCount(int count)
{
    return count >= 0 ? QString::number(count) : QStringLiteral("-");
}

QString RunText(double seconds, int delivered, int expected)
{
    // The count appears only when it differs from the expected one.
    return delivered == expected ? Seconds(seconds)
                                 : QStringLiteral("%1 (%2/%3)").arg(Seconds(seconds)).arg(delivered).arg(expected);
}

} // namespace sessionlimits
