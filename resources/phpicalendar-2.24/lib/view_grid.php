<?php
// The day and week views: one column per day, a row for all-day events, then one row per grid step from the
// first to the last hour of the day grid. An event sits in the row of its start; rows "earlier" and "later" hold
// the events that start outside the grid and appear only when there are such events, so that nothing is hidden.
// A day lists at most view_day_limit() events; the all-day row says how many more it has.

// The start of a timed occurrence as HH:MM and the label printed with it: with its end too when it has a length
// and ends on the day it starts, also when the end's clock time is the start's (an hour through a repeated hour).
function timed_label(array $occurrence): array
{
    $start = view_clock('H:i', $occurrence['start']);
    $sameDay = zone_floor_div($occurrence['end'], 86400) === zone_floor_div($occurrence['start'], 86400);
    $label = $occurrence['length'] > 0 && $sameDay ? $start . '–' . view_clock('H:i', $occurrence['end']) : $start;
    return [$start, $label];
}

function band_event(array $occurrence, array $calendars, DateTimeImmutable $day): string
{
    $label = $occurrence['all_day'] ? 'all day' : 'until ' . view_clock('H:i', $occurrence['end']);
    if (!$occurrence['all_day'] && $occurrence['end'] >= (day_of($day) + 1) * 86400) {
        $label = 'all day';
    }
    return html_event($occurrence, $calendars, $day, '', $label);
}

function view_grid(array $range, array $occurrences, array $calendars, array $settings): void
{
    $days = range_days($range);
    $grid = $settings['grid'];
    $rows = max(1, intdiv($settings['day_end'] - $settings['day_start'] + $grid - 1, $grid));
    $entries = view_day_entries($range, $occurrences, false, view_day_limit($range['view']));
    $zone = $range['first']->getTimezone();

    echo '<table class="grid ' . h($range['view']) . '"><thead><tr><th class="corner"></th>';
    foreach ($days as $day) {
        echo '<th class="' . grid_day_classes($range, $day) . '" data-date="' . h($day->format('Y-m-d')) . '">'
            . html_link(page_link('day', $day), $day->format('D j M')) . '</th>';
    }
    echo '</tr></thead><tbody><tr class="all-day"><th class="hour">all day</th>';
    // Row 0 is "earlier", rows 1 to $rows the grid, row $rows + 1 "later"; each cell the HTML of its events.
    $cells = array_fill(0, $rows + 2, array_fill(0, count($days), []));
    foreach ($days as $column => $day) {
        $band = [];
        foreach ($entries[$column]['band'] as $i) {
            $band[] = band_event(view_occurrence($occurrences, $i, $zone), $calendars, $day);
        }
        $timed = [];
        $starts = [];
        foreach ($entries[$column]['timed'] as $i) {
            $occurrence = view_occurrence($occurrences, $i, $zone);
            [$start, $label] = timed_label($occurrence);
            $timed[$i] = html_event($occurrence, $calendars, $day, $start, $label);
            $starts[$i] = $occurrence['start'];
        }
        $more = $entries[$column]['more'];
        $band = html_fit($band, $more);
        foreach (html_fit($timed, $more) as $i => $html) {
            $minutes = intdiv($starts[$i] - day_of($day) * 86400, 60);
            $row = $minutes < $settings['day_start'] ? 0
                : min($rows + 1, 1 + intdiv($minutes - $settings['day_start'], $grid));
            $cells[$row][$column][] = $html;
        }
        echo '<td class="' . grid_day_classes($range, $day) . '" data-date="' . h($day->format('Y-m-d')) . '">'
            . implode('', $band) . html_more($more) . '</td>';
    }
    echo '</tr>';
    foreach ($cells as $row => $columns) {
        $minutes = $settings['day_start'] + ($row - 1) * $grid;
        $slot = sprintf('%02d:%02d', intdiv($minutes, 60), $minutes % 60);
        [$class, $caption] = match (true) {
            $row === 0 => ['outside', 'earlier'],
            $row === $rows + 1 => ['outside', 'later'],
            default => [$minutes % 60 === 0 ? 'hour-start' : 'step', $slot],
        };
        if ($class === 'outside' && !array_filter($columns)) {
            continue;
        }
        echo '<tr class="' . $class . '"><th class="hour">' . h($caption) . '</th>';
        foreach ($columns as $column => $html) {
            $day = $days[$column];
            echo '<td class="slot' . ($day == $range['today'] ? ' today' : '') . '" data-date="'
                . h($day->format('Y-m-d')) . '" data-slot="' . h($class === 'outside' ? $caption : $slot) . '">'
                . implode('', $html) . '</td>';
        }
        echo '</tr>';
    }
    echo '</tbody></table>';
}

function grid_day_classes(array $range, DateTimeImmutable $day): string
{
    return 'day' . ($day == $range['today'] ? ' today' : '');
}
