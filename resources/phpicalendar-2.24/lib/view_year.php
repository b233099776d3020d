<?php
// The year view: twelve month lists, each event once, under the day it starts (or the first of the year for one
// that began before it).

function view_year(array $range, array $occurrences, array $calendars): string
{
    $months = array_fill(1, 12, '');
    // In the order of their days; on one day the all-day events first (the list comes sorted that way).
    $days = array_map(static fn(array $o): string => max($o['start'], $range['first'])->format('Ymd'), $occurrences);
    array_multisort($days, SORT_STRING, array_keys($occurrences), $occurrences);
    foreach ($occurrences as $occurrence) {
        $day = max($occurrence['start'], $range['first'])->setTime(0, 0);
        if ($occurrence['all_day']) {
            [$time, $label] = ['', 'all day'];
        } else {
            [$time, $label] = timed_label($occurrence);
            if ($occurrence['start'] < $range['first']) {
                [$time, $label] = ['', 'until ' . $occurrence['end']->format('j M H:i')];
            }
        }
        $months[(int)$day->format('n')] .= '<li><span class="date">' . h($day->format('D j')) . '</span> '
            . html_event($occurrence, $calendars, $day, $time, $label) . '</li>';
    }
    $html = '<div class="year">';
    foreach ($months as $month => $items) {
        $first = $range['first']->setDate((int)$range['first']->format('Y'), $month, 1);
        $html .= '<section class="month-list" data-month="' . h($first->format('Y-m')) . '"><h2>'
            . html_link(page_link('month', $first), $first->format('F')) . '</h2>'
            . ($items === '' ? '<p class="none">No events</p>' : '<ul>' . $items . '</ul>') . '</section>';
    }
    return $html . '</div>';
}
