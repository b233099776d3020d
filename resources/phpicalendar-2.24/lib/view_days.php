<?php
// Which days of the window each occurrence is shown on, for the views. Occurrences carry clock times of the
// page's zone (events.php), so a day is a span of 86400 of them; an occurrence touches a day when it starts
// before the day ends and ends after it begins (an occurrence of no length, when it starts within it).

// For each day shown, the occurrences touching it, in the order of the list: ['band' => [index, ...] (all-day
// ones, and timed ones begun on an earlier day), 'timed' => [index, ...] (timed ones starting that day)]. With
// $firstDayOnly, each occurrence is listed under its first day shown only. Each further day an occurrence is
// shown on comes out of the page's budget.
function view_day_entries(array $range, array $occurrences, bool $firstDayOnly): array
{
    $firstDay = day_of($range['first']);
    $lastIndex = $range['days'] - 1;
    $entries = array_fill(0, $range['days'], ['band' => [], 'timed' => []]);
    foreach ($occurrences['order'] as $i) {
        $start = $occurrences['start'][$i];
        $end = $occurrences['end'][$i];
        $first = max(0, min($lastIndex, zone_floor_div($start, 86400) - $firstDay));
        $last = $end > $start ? max(0, min($lastIndex, zone_floor_div($end - 1, 86400) - $firstDay)) : $first;
        if ($firstDayOnly || ($last > $first && !page_budget_take($last - $first))) {
            $last = $first;
        }
        for ($day = $first; $day <= $last; $day++) {
            $timed = !$occurrences['all_day'][$i] && $start >= ($firstDay + $day) * 86400;
            $entries[$day][$timed ? 'timed' : 'band'][] = $i;
        }
    }
    return $entries;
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
