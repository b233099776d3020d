<?php
// What the request asks to see: the view and the day (query parameters "view" and "date", YYYYMMDD), and the days
// that view shows, with the days the previous and next links go to. Days are midnights in the page's zone: each
// day shown begins at its first instant, so that where midnight occurs twice (the hour repeated when summer time
// ends at 01:00) the day holds both of its first hours.

function range_request(array $query, array $settings): array
{
    $view = is_string($query['view'] ?? null) && in_array($query['view'], VIEWER_VIEWS, true) ? $query['view'] : $settings['view'];
    $today = range_day_start(new DateTimeImmutable('today', $settings['zone']));
    $date = $today;
    $text = $query['date'] ?? null;
    if (is_string($text) && preg_match('/^(\d{4})(\d{2})(\d{2})$/', $text, $m) && (int)$m[1] >= 1
        && checkdate((int)$m[2], (int)$m[3], (int)$m[1])) {
        $date = $today->setDate((int)$m[1], (int)$m[2], (int)$m[3]);
    }
    return range_of_view($view, $date, $today, $settings);
}

// ['view', 'date', 'today', 'first' (first day shown), 'days' (number of days), 'previous', 'next'].
function range_of_view(string $view, DateTimeImmutable $date, DateTimeImmutable $today, array $settings): array
{
    $weekFirst = range_week_first($date, $settings['week_start']);
    switch ($view) {
        case 'day':
            [$first, $days, $step] = [$date, 1, '1 day'];
            break;
        case 'week':
            [$first, $days, $step] = [$weekFirst, $settings['week_length'], '7 days'];
            break;
        case 'month':
            $monthFirst = $date->modify('first day of this month');
            $first = range_week_first($monthFirst, $settings['week_start']);
            $last = range_week_first($monthFirst->modify('last day of this month'), $settings['week_start'])->modify('+6 days');
            $days = (int)$first->diff($last)->format('%a') + 1;
            $date = $monthFirst;
            $step = '1 month';
            break;
        default:
            $first = $date->setDate((int)$date->format('Y'), 1, 1);
            $days = (int)$first->format('L') ? 366 : 365;
            $date = $first;
            $step = '1 year';
    }
    $first = range_day_start($first);
    return [
        'view' => $view,
        'date' => $date,
        'today' => $today,
        'first' => $first,
        'days' => $days,
        'previous' => ($view === 'week' ? $weekFirst : $date)->modify('-' . $step),
        'next' => ($view === 'week' ? $weekFirst : $date)->modify('+' . $step),
    ];
}

// The first day of the week that holds $day.
function range_week_first(DateTimeImmutable $day, int $weekStart): DateTimeImmutable
{
    $back = ((int)$day->format('N') - $weekStart + 7) % 7;
    return $day->modify("-{$back} days");
}

// The days shown, in order.
function range_days(array $range): array
{
    $days = [];
    for ($i = 0; $i < $range['days']; $i++) {
        $days[] = range_day_start($range['first']->modify("+{$i} days"));
    }
    return $days;
}

// The Unix times of the first instants of the days shown, in order, then of the day after the last: day n is the
// span from its first instant (included) to the next one (excluded).
function range_bounds(array $range): array
{
    $bounds = array_map(static fn(DateTimeImmutable $day): int => $day->getTimestamp(), range_days($range));
    $bounds[] = range_end($range)->getTimestamp();
    return $bounds;
}

// The end of the window: the first instant of the day after the last day shown.
function range_end(array $range): DateTimeImmutable
{
    return range_day_start($range['first']->modify('+' . $range['days'] . ' days'));
}

// The first instant of $day's date in its zone: its midnight, the earlier one where midnight occurs twice, the
// first hour after it where a change to summer time skips midnight (zone_time).
function range_day_start(DateTimeImmutable $day): DateTimeImmutable
{
    $zone = $day->getTimezone();
    return (new DateTimeImmutable('@' . zone_time($zone, day_of($day) * 86400)))->setTimezone($zone);
}
