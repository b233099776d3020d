<?php
// The year view: twelve month lists, each event once, under the day it starts (or the first of the year for one
// that began before it); on one day the all-day events first, at most view_day_limit() of them, then how many
// more the day has.

function view_year(array $range, array $occurrences, array $calendars): void
{
    $days = range_days($range);
    $entries = view_day_entries($range, $occurrences, true, view_day_limit($range['view']));
    $zone = $range['first']->getTimezone();
    echo '<div class="year">';
    for ($month = 1, $index = 0; $month <= 12; $month++) {
        $first = $range['first']->setDate((int)$range['first']->format('Y'), $month, 1);
        echo '<section class="month-list" data-month="' . h($first->format('Y-m')) . '"><h2>'
            . html_link(page_link('month', $first), $first->format('F')) . '</h2>';
        $listed = false;
        for (; $index < count($days) && (int)$days[$index]->format('n') === $month; $index++) {
            $day = $days[$index];
            $shown = [];
            foreach (array_merge($entries[$index]['band'], $entries[$index]['timed']) as $i) {
                $shown[] = year_entry(view_occurrence($occurrences, $i, $zone), $calendars, $day, $range['first']);
            }
            $more = $entries[$index]['more'];
            $shown = html_fit($shown, $more);
            if ($more > 0) {
                $shown[] = '<li class="more"><span class="date">' . h($day->format('D j')) . '</span> and '
                    . number_format($more) . ' more</li>';
            }
            if ($shown) {
                echo ($listed ? '' : '<ul>') . implode('', $shown);
                $listed = true;
            }
        }
        echo ($listed ? '</ul>' : '<p class="none">No events</p>') . '</section>';
    }
    echo '</div>';
}

function year_entry(array $occurrence, array $calendars, DateTimeImmutable $day, DateTimeImmutable $yearFirst): string
{
    if ($occurrence['all_day']) {
        [$time, $label] = ['', 'all day'];
    } else {
        [$time, $label] = timed_label($occurrence);
        if ($occurrence['start'] < day_of($yearFirst) * 86400) {
            [$time, $label] = ['', 'until ' . view_clock('j M H:i', $occurrence['end'])];
        }
    }
    return '<li><span class="date">' . h($day->format('D j')) . '</span> '
        . html_event($occurrence, $calendars, $day, $time, $label) . '</li>';
}
