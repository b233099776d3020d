<?php
// The day and week views: one column per day, a row for all-day events, then one row per grid step from the
// first to the last hour of the day grid. An event sits in the row of its start; rows "earlier" and "later" hold
// the events that start outside the grid and appear only when there are such events, so that nothing is hidden.

// The occurrences touching one day, split into the all-day row ('band') and timed starts ('timed').
function day_entries(array $occurrences, DateTimeImmutable $day): array
{
    $next = $day->modify('+1 day');
    $entries = ['band' => [], 'timed' => []];
    foreach ($occurrences as $occurrence) {
        $touches = $occurrence['start'] < $next
            && ($occurrence['end'] > $day || ($occurrence['end'] == $occurrence['start'] && $occurrence['start'] >= $day));
        if (!$touches) {
            continue;
        }
        if (!$occurrence['all_day'] && $occurrence['start'] >= $day) {
            $entries['timed'][] = $occurrence;
        } else {
            $entries['band'][] = $occurrence;
        }
    }
    return $entries;
}

// The start of a timed occurrence as HH:MM and the label printed with it.
function timed_label(array $occurrence): array
{
    $start = $occurrence['start']->format('H:i');
    $label = $occurrence['end'] > $occurrence['start'] && $occurrence['end']->format('Ymd') === $occurrence['start']->format('Ymd')
        ? $start . '–' . $occurrence['end']->format('H:i') : $start;
    return [$start, $label];
}

function band_event(array $occurrence, array $calendars, DateTimeImmutable $day): string
{
    $label = $occurrence['all_day'] ? 'all day' : 'until ' . $occurrence['end']->format('H:i');
    if (!$occurrence['all_day'] && $occurrence['end'] >= $day->modify('+1 day')) {
        $label = 'all day';
    }
    return html_event($occurrence, $calendars, $day, '', $label);
}

function view_grid(array $range, array $occurrences, array $calendars, array $settings): string
{
    $days = range_days($range);
    $grid = $settings['grid'];
    $rows = max(1, intdiv($settings['day_end'] - $settings['day_start'] + $grid - 1, $grid));

    $head = '<tr><th class="corner"></th>';
    $band = '<tr class="all-day"><th class="hour">all day</th>';
    // Row 0 is "earlier", rows 1 to $rows the grid, row $rows + 1 "later".
    $cells = array_fill(0, $rows + 2, array_fill(0, count($days), ''));
    foreach ($days as $column => $day) {
        $classes = 'day' . ($day == $range['today'] ? ' today' : '');
        $head .= '<th class="' . $classes . '" data-date="' . h($day->format('Y-m-d')) . '">'
            . html_link(page_link('day', $day), $day->format('D j M')) . '</th>';
        $entries = day_entries($occurrences, $day);
        $band .= '<td class="' . $classes . '" data-date="' . h($day->format('Y-m-d')) . '">';
        foreach ($entries['band'] as $occurrence) {
            $band .= band_event($occurrence, $calendars, $day);
        }
        $band .= '</td>';
        foreach ($entries['timed'] as $occurrence) {
            $minutes = (int)$occurrence['start']->format('G') * 60 + (int)$occurrence['start']->format('i');
            $row = $minutes < $settings['day_start'] ? 0
                : min($rows + 1, 1 + intdiv($minutes - $settings['day_start'], $grid));
            [$start, $label] = timed_label($occurrence);
            $cells[$row][$column] .= html_event($occurrence, $calendars, $day, $start, $label);
        }
    }
    $html = '<table class="grid ' . h($range['view']) . '"><thead>' . $head . '</tr></thead><tbody>' . $band . '</tr>';
    foreach ($cells as $row => $columns) {
        $minutes = $settings['day_start'] + ($row - 1) * $grid;
        $slot = sprintf('%02d:%02d', intdiv($minutes, 60), $minutes % 60);
        [$class, $caption] = match (true) {
            $row === 0 => ['outside', 'earlier'],
            $row === $rows + 1 => ['outside', 'later'],
            default => [$minutes % 60 === 0 ? 'hour-start' : 'step', $slot],
        };
        if ($class === 'outside' && implode('', $columns) === '') {
            continue;
        }
        $html .= '<tr class="' . $class . '"><th class="hour">' . h($caption) . '</th>';
        foreach ($columns as $column => $events) {
            $day = $days[$column];
            $html .= '<td class="slot' . ($day == $range['today'] ? ' today' : '') . '" data-date="'
                . h($day->format('Y-m-d')) . '" data-slot="' . h($class === 'outside' ? $caption : $slot) . '">'
                . $events . '</td>';
        }
        $html .= '</tr>';
    }
    return $html . '</tbody></table>';
}
