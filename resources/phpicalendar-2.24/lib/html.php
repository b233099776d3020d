<?php
// Output helpers: every text that reaches the page goes through h(), attributes and addresses included.

function h(string $text): string
{
    return htmlspecialchars($text, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
}

// The address of the page for a view and a day.
function page_link(string $view, DateTimeImmutable $day): string
{
    return 'index.php?' . http_build_query(['view' => $view, 'date' => $day->format('Ymd')], '', '&', PHP_QUERY_RFC3986);
}

function html_link(string $href, string $text, string $attributes = ''): string
{
    return '<a href="' . h($href) . '"' . $attributes . '>' . h($text) . '</a>';
}

// One event as the views show it. $time is the start as HH:MM, or '' for an all-day event or the later days of a
// long one; $label is what is printed before the title.
function html_event(array $occurrence, array $calendars, DateTimeImmutable $day, string $time, string $label): string
{
    $calendar = $calendars[$occurrence['calendar']]['name'];
    return '<div class="event cal-' . calendar_colour($occurrence['calendar']) . '" data-calendar="' . h($calendar)
        . '" data-date="' . h($day->format('Y-m-d')) . '" data-time="' . h($time) . '" title="' . h($calendar) . '">'
        . '<span class="time">' . h($label) . '</span> <span class="summary">' . h($occurrence['summary']) . '</span>'
        . '</div>';
}

// Calendars take the colours of the style sheet in turn.
function calendar_colour(int $index): int
{
    return $index % 8;
}
