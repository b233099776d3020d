<?php
// The month view: whole weeks from the configured first week day, the days of other months dimmed.

function view_month(array $range, array $occurrences, array $calendars): string
{
    $days = range_days($range);
    $html = '<table class="month"><thead><tr>';
    foreach (array_slice($days, 0, 7) as $day) {
        $html .= '<th>' . h($day->format('l')) . '</th>';
    }
    $html .= '</tr></thead><tbody>';
    foreach (array_chunk($days, 7) as $week) {
        $html .= '<tr>';
        foreach ($week as $day) {
            $html .= month_cell($day, $range, $occurrences, $calendars);
        }
        $html .= '</tr>';
    }
    return $html . '</tbody></table>';
}

function month_cell(DateTimeImmutable $day, array $range, array $occurrences, array $calendars): string
{
    $classes = 'day';
    if ($day->format('Ym') !== $range['date']->format('Ym')) {
        $classes .= ' other-month';
    }
    if ($day == $range['today']) {
        $classes .= ' today';
    }
    $entries = day_entries($occurrences, $day);
    $html = '<td class="' . $classes . '" data-date="' . h($day->format('Y-m-d')) . '">'
        . html_link(page_link('day', $day), $day->format('j'), ' class="day-number"');
    foreach ($entries['band'] as $occurrence) {
        $html .= band_event($occurrence, $calendars, $day);
    }
    foreach ($entries['timed'] as $occurrence) {
        [$start] = timed_label($occurrence);
        $html .= html_event($occurrence, $calendars, $day, $start, $start);
    }
    return $html . '</td>';
}
