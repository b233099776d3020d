<?php
// The month view: whole weeks from the configured first week day, the days of other months dimmed. A day lists at
// most view_day_limit() events, then says how many more it has.

function view_month(array $range, array $occurrences, array $calendars): void
{
    $days = range_days($range);
    $entries = view_day_entries($range, $occurrences, false, view_day_limit($range['view']));
    echo '<table class="month"><thead><tr>';
    foreach (array_slice($days, 0, 7) as $day) {
        echo '<th>' . h($day->format('l')) . '</th>';
    }
    echo '</tr></thead><tbody>';
    foreach (array_chunk($days, 7, true) as $week) {
        echo '<tr>';
        foreach ($week as $index => $day) {
            month_cell($day, $range, $occurrences, $entries[$index], $calendars);
        }
        echo '</tr>';
    }
    echo '</tbody></table>';
}

function month_cell(DateTimeImmutable $day, array $range, array $occurrences, array $entries, array $calendars): void
{
    $classes = 'day';
    if ($day->format('Ym') !== $range['date']->format('Ym')) {
        $classes .= ' other-month';
    }
    if ($day == $range['today']) {
        $classes .= ' today';
    }
    echo '<td class="' . $classes . '" data-date="' . h($day->format('Y-m-d')) . '">'
        . html_link(page_link('day', $day), $day->format('j'), ' class="day-number"');
    $zone = $day->getTimezone();
    $shown = [];
    foreach ($entries['band'] as $i) {
        $shown[] = band_event(view_occurrence($occurrences, $i, $zone), $calendars, $day);
    }
    foreach ($entries['timed'] as $i) {
        $occurrence = view_occurrence($occurrences, $i, $zone);
        [$start] = timed_label($occurrence);
        $shown[] = html_event($occurrence, $calendars, $day, $start, $start);
    }
    $more = $entries['more'];
    echo implode('', html_fit($shown, $more)) . html_more($more) . '</td>';
}
