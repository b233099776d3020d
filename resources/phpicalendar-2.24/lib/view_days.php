<?php
// Which days of the window each occurrence is shown on, for the views. Occurrences carry clock times of the
// page's zone (events.php), so a day is a span of 86400 of them; an occurrence touches a day when it starts
// before the day ends and ends after it begins (an occurrence of no length, when it starts within it).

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
        $first = max(0, min($lastIndex, zone_floor_div($start, 86400) - $firstDay));
        $last = $end > $start ? max(0, min($lastIndex, zone_floor_div($end - 1, 86400) - $firstDay)) : $first;
        if ($firstDayOnly) {
            $last = $first;
        }
        $beyond[$first]++;
        $beyond[$last + 1]--;
        for ($day = view_open_day($open, $first); $day <= $last; $day = view_open_day($open, $day + 1)) {
            $timed = !$occurrences['all_day'][$i] && $start >= ($firstDay + $day) * 86400;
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

// One occurrence as the views print it: ['start', 'end' (clock times), 'all_day', 'summary', 'calendar'].
function view_occurrence(array $occurrences, int $i): array
{
    $event = $occurrences['event'][$i];
    return [
        'start' => $occurrences['start'][$i],
        'end' => $occurrences['end'][$i],
        'all_day' => $occurrences['all_day'][$i],
        'summary' => $occurrences['summary'][$event],
        'calendar' => $occurrences['calendar'][$event],
    ];
}

// A clock time formatted as date() formats (clock times count like Unix times at Greenwich).
function view_clock(string $format, int $clock): string
{
    return gmdate($format, $clock);
}
