<?php
// Which days of the window each occurrence is shown on, for the views. A day is the span from its first instant to
// the next day's first instant (range_bounds), of 23 or 25 hours where the clock changes, and beginning after its
// midnight where that is skipped; a timed occurrence (Unix times, events.php) touches a day when it starts before
// the day ends and ends after it begins (an occurrence of no length, when it starts within it), so that one ending
// at a day's first instant is not on that day. An all-day occurrence (clock times of midnights) is on its dates.

// For each day shown, the first $limit occurrences touching it, in the order of the list: ['band' => [index, ...]
// (all-day ones, and timed ones begun on an earlier day), 'timed' => [index, ...] (timed ones starting that day),
// 'more' => the number of further ones]. With $firstDayOnly, each occurrence is listed under its first day shown
// only. The days already full are skipped over (each points to the next day that may still take one), so that
// an occurrence of many days costs no more than the days it still fills. The occurrences beyond the limit count
// as entries left out (html.php). The page looks at its clock every VIEWER_PAGE_CLOCK_STRIDE occurrences: once its
// time for printing is spent, the occurrences not yet placed are left out, and their calendars named
// (page_time_leave_out).
function view_day_entries(array $range, array $occurrences, bool $firstDayOnly, int $limit): array
{
    $firstDay = day_of($range['first']);
    $bounds = range_bounds($range);
    $lastIndex = $range['days'] - 1;
    $entries = array_fill(0, $range['days'], ['band' => [], 'timed' => [], 'more' => 0]);
    $listed = array_fill(0, $range['days'] + 1, 0);
    // For each day, a day at or after it that is not yet full ($range['days'] when none is), as in a union-find.
    $open = range(0, $range['days']);
    // The occurrences beyond the limit, as differences from one day to the next.
    $beyond = array_fill(0, $range['days'] + 1, 0);
    foreach ($occurrences['order'] as $position => $i) {
        if ($position % VIEWER_PAGE_CLOCK_STRIDE === 0 && page_time_spent('print')) {
            page_time_leave_out(events_calendars_in_order($occurrences, $position, count($occurrences['order'])),
                events_calendars_in_order($occurrences, 0, $position));
            break;
        }
        $start = $occurrences['start'][$i];
        $end = $occurrences['end'][$i];
        $allDay = $occurrences['all_day'][$i];
        if ($allDay) {
            $first = max(0, min($lastIndex, zone_floor_div($start, 86400) - $firstDay));
            $last = max(0, min($lastIndex, zone_floor_div($end - 1, 86400) - $firstDay));
        } else {
            $first = view_day_at($bounds, $start);
            $last = $end > $start ? view_day_at($bounds, $end - 1) : $first;
        }
        if ($firstDayOnly) {
            $last = $first;
        }
        $beyond[$first]++;
        $beyond[$last + 1]--;
        for ($day = view_open_day($open, $first); $day <= $last; $day = view_open_day($open, $day + 1)) {
            $timed = !$allDay && $start >= $bounds[$day];
            $entries[$day][$timed ? 'timed' : 'band'][] = $i;
            $beyond[$day]--;
            $beyond[$day + 1]++;
            if (++$listed[$day] >= $limit) {
                $open[$day] = $day + 1;
            }
        }
    }
    for ($day = 0, $more = 0; $day < $range['days']; $day++) {
        $more += $beyond[$day];
        $entries[$day]['more'] = $more;
        html_left_out($more);
    }
    return $entries;
}

// The index of the day shown that holds Unix time $time (range_bounds $bounds): the first one for a time before it,
// the last for one after it. Days are near 86400 seconds long: the guess from the first day's is rarely a day off.
function view_day_at(array $bounds, int $time): int
{
    $last = count($bounds) - 2;
    $day = max(0, min($last, intdiv($time - $bounds[0], 86400)));
    while ($day < $last && $bounds[$day + 1] <= $time) {
        $day++;
    }
    while ($day > 0 && $bounds[$day] > $time) {
        $day--;
    }
    return $day;
}

// The first day at or after $day that is not full, the path to it shortened on the way.
function view_open_day(array &$open, int $day): int
{
    $root = $day;
    while ($open[$root] !== $root) {
        $root = $open[$root];
    }
    while ($open[$day] !== $root) {
        [$open[$day], $day] = [$root, $open[$day]];
    }
    return $root;
}

// One occurrence as the views print it, in the page's zone $zone: ['start', 'end' (clock times), 'length' (in
// seconds; of a timed occurrence, the time between its instants, which its clock times may not show), 'all_day',
// 'summary', 'calendar'].
function view_occurrence(array $occurrences, int $i, DateTimeZone $zone): array
{
    $event = $occurrences['event'][$i];
    [$start, $end, $allDay] = [$occurrences['start'][$i], $occurrences['end'][$i], $occurrences['all_day'][$i]];
    return [
        'start' => $allDay ? $start : zone_clock($zone, $start),
        'end' => $allDay ? $end : zone_clock($zone, $end),
        'length' => $end - $start,
        'all_day' => $allDay,
        'summary' => $occurrences['summary'][$event],
        'calendar' => $occurrences['calendar'][$event],
    ];
}

// A clock time formatted as date() formats (clock times count like Unix times at Greenwich).
function view_clock(string $format, int $clock): string
{
    return gmdate($format, $clock);
}
