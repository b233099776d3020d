<?php
// The page around a view: title, navigation, the legend of calendars, and the headers it is sent with.

function page_headers(): void
{
    if (headers_sent()) {
        return;
    }
    header('Content-Type: text/html; charset=UTF-8');
    header("Content-Security-Policy: default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; "
        . "form-action 'none'; frame-ancestors 'none'");
    header('X-Content-Type-Options: nosniff');
    header('Referrer-Policy: no-referrer');
}

function page_title(array $range): string
{
    $date = $range['date'];
    return match ($range['view']) {
        'day' => $date->format('l j F Y'),
        'week' => 'Week of ' . $range['first']->format('j F Y'),
        'month' => $date->format('F Y'),
        default => $date->format('Y'),
    };
}

function page_navigation(array $range): string
{
    $html = '<nav class="steps">'
        . html_link(page_link($range['view'], $range['previous']), '‹ Previous', ' rel="prev"')
        . html_link(page_link($range['view'], $range['today']), 'Today')
        . html_link(page_link($range['view'], $range['next']), 'Next ›', ' rel="next"')
        . '</nav><nav class="views">';
    foreach (VIEWER_VIEWS as $view) {
        $current = $view === $range['view'] ? ' class="current" aria-current="page"' : '';
        $html .= html_link(page_link($view, $range['date']), ucfirst($view), $current);
    }
    return $html . '</nav>';
}

function page_legend(array $calendars, array $settings): string
{
    if (!$calendars) {
        return '<aside class="legend"><h2>Calendars</h2><p class="none">No calendars are published yet.</p></aside>';
    }
    $html = '<aside class="legend"><h2>Calendars</h2><ul>';
    foreach ($calendars as $index => $calendar) {
        $html .= '<li class="cal-' . calendar_colour($index) . '" data-calendar="' . h($calendar['name']) . '">'
            . '<span class="swatch"></span> ' . h($calendar['name']);
        // Only the published files are offered: a remote calendar's address may carry a secret of its owner.
        if ($settings['downloads'] && $calendar['file'] !== null) {
            $href = $settings['calendar_folder'] . '/' . rawurlencode($calendar['file']);
            $html .= ' ' . html_link($href, 'download', ' class="download"');
        }
        $html .= '</li>';
    }
    return $html . '</ul></aside>';
}

// What the page left out: the calendars it cut or could not read, and the repetitions it did not compute, with
// the events whose repetition rules stopped early.
function page_notices(array $calendars): string
{
    $html = '';
    $megabytes = intdiv(CALENDAR_MAX_BYTES, 1024 * 1024);
    foreach ($calendars as $calendar) {
        $name = '“' . $calendar['name'] . '”';
        $text = match ($calendar['note'] ?? null) {
            'cut' => "The calendar {$name} is larger than {$megabytes} MB: only the events of its first "
                . "{$megabytes} MB are shown.",
            'unread' => "The calendar {$name} is not shown: the page lacks the memory to read it.",
            default => null,
        };
        if ($text !== null) {
            $html .= '<p class="left-out" role="status" data-calendar="' . h($calendar['name']) . '">' . h($text)
                . '</p>';
        }
    }
    if (page_budget_cut()) {
        $text = 'Some repetitions were left out: a page computes at most ' . VIEWER_PAGE_DATES . ' dates.';
        [$stopped, $more] = page_budget_stopped();
        if ($stopped) {
            $names = array_map(static fn(array $event): string => '“' . $event['summary'] . '” ('
                . ($calendars[$event['calendar']]['name'] ?? '') . ')', $stopped);
            $text .= ' Repetition rules stopped early: ' . implode(', ', $names)
                . ($more > 0 ? " and {$more} more" : '') . '.';
        }
        $html .= '<p class="left-out" role="status">' . h($text) . '</p>';
    }
    return $html;
}

// Prints the page, the view printed by $view in its middle (a year of events does not fit in memory as one text).
function page_render(array $range, callable $view, array $calendars, array $settings): void
{
    $title = page_title($range);
    $zone = $settings['zone']->getName();
    $last = range_end($range)->modify('-1 day');
    echo '<!DOCTYPE html>' . "\n"
        . '<html lang="en"><head><meta charset="utf-8"/>'
        . '<meta name="viewport" content="width=device-width, initial-scale=1"/>'
        . '<title>' . h($title . ' – Calendars') . '</title>'
        . '<link rel="stylesheet" href="viewer.css"/></head>' . "\n"
        . '<body data-view="' . h($range['view']) . '" data-timezone="' . h($zone) . '" data-range-start="'
        . h($range['first']->format('Y-m-d')) . '" data-range-end="' . h($last->format('Y-m-d')) . '">' . "\n"
        . '<header><h1>' . h($title) . '</h1>' . page_navigation($range) . '</header>' . "\n"
        . '<div class="page"><main>';
    $view();
    echo page_notices($calendars);
    echo '</main>' . "\n" . page_legend($calendars, $settings) . '</div>' . "\n"
        . '<footer>Times are shown in ' . h($zone) . '.</footer>' . "\n"
        . '</body></html>' . "\n";
}
