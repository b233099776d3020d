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

// The calendars shown, each with its colour (the first VIEW_LEGEND_CALENDARS, the others counted); one the page's
// time let it show only in part says so.
function page_legend(array $calendars, array $settings): string
{
    $shown = array_filter($calendars, static fn(array $calendar): bool => $calendar['shown']);
    if (!$shown) {
        $text = $calendars ? 'No calendar could be shown.' : 'No calendars are published yet.';
        return '<aside class="legend"><h2>Calendars</h2><p class="none">' . $text . '</p></aside>';
    }
    $html = '<aside class="legend"><h2>Calendars</h2><ul>';
    foreach (array_slice($shown, 0, VIEW_LEGEND_CALENDARS, true) as $index => $calendar) {
        $html .= '<li class="cal-' . calendar_colour($index) . '" data-calendar="' . h($calendar['name']) . '">'
            . '<span class="swatch"></span> ' . h($calendar['name'])
            . (in_array($calendar['note'], ['part', 'shown-part'], true)
                ? ' <span class="in-part">(shown in part)</span>' : '');
        // Only the published files are offered: a remote calendar's address may carry a secret of its owner.
        if ($settings['downloads'] && $calendar['file'] !== null) {
            $href = $settings['calendar_folder'] . '/' . rawurlencode($calendar['file']);
            $html .= ' ' . html_link($href, 'download', ' class="download"');
        }
        $html .= '</li>';
    }
    $more = count($shown) - VIEW_LEGEND_CALENDARS;
    return $html . ($more > 0 ? '<li class="more">and ' . $more . ' more</li>' : '') . '</ul></aside>';
}

// What the page says of a calendar it cut or left out, or null. Of a calendar cut at the read limit whose events
// the page's time cut too, both.
function page_calendar_notice(array $calendar): ?string
{
    $megabytes = intdiv(CALENDAR_MAX_BYTES, 1024 * 1024);
    $name = '“' . $calendar['name'] . '”';
    $timeNotes = ['part', 'shown-part', 'stopped', 'unshown'];
    $cutToo = ($calendar['cut'] ?? false) && in_array($calendar['note'] ?? null, $timeNotes, true)
        ? " It is larger than {$megabytes} MB too: only the events of its first {$megabytes} MB could be shown."
        : '';
    $text = match ($calendar['note'] ?? null) {
        null => null,
        'cut' => "The calendar {$name} is larger than {$megabytes} MB: only the events of its first "
            . "{$megabytes} MB are shown.",
        'part' => "The calendar {$name} is shown in part: the page's " . page_seconds_text()
            . ' ran out while it was read.',
        'shown-part' => "The calendar {$name} is shown in part: the page's " . page_seconds_text()
            . ' ran out before all its events were shown.',
        default => "The calendar {$name} is not shown: " . page_left_out_why($calendar) . '.',
    };
    return $text === null ? null : $text . $cutToo;
}

// Why a calendar was left out (calendars.php's notes).
function page_left_out_why(array $calendar): string
{
    return match ($calendar['note']) {
        'unread' => 'the page lacks the memory to read it',
        'late' => "the page's " . page_seconds_text() . ' ran out before it was read',
        'stopped' => "the page's " . page_seconds_text() . ' ran out while it was read',
        'unshown' => "the page's " . page_seconds_text() . ' ran out before its events were shown',
        'time' => 'it did not come within ' . CALENDAR_REMOTE_SECONDS . ' seconds',
        'status' => 'its server answered with status ' . (int)($calendar['status'] ?? 0),
        'redirects' => 'its server sent the page elsewhere too many times, or to an address it does not read',
        'broken' => 'its server sent an incomplete or unreadable reply',
        'not-calendar' => 'its server sent something that is not a calendar',
        'address' => 'its address is not an http, https or webcal address',
        'forbidden' => 'this web server does not let pages read other addresses',
        default => 'its server could not be reached',
    };
}

// "15 seconds", or the page's shorter time.
function page_seconds_text(): string
{
    $seconds = page_seconds();
    $text = rtrim(rtrim(sprintf('%.1f', $seconds), '0'), '.');
    return $text . ($text === '1' ? ' second' : ' seconds');
}

// The limit that stopped repetition rules (of VIEWER_STOP_LIMITS), as the page's notice names it.
function page_stop_limit_text(string $limit): string
{
    return $limit === 'dates'
        ? 'a page computes at most ' . number_format(VIEWER_PAGE_DATES) . ' dates'
        : 'a repetition rule computes at most ' . number_format(RRULE_MAX_DATES_BEFORE)
            . ' dates before the days shown';
}

// The calendars once the view is printed: one of whose occurrences in the view the page's time kept it from
// ordering or printing some is shown in part, and one of them all not shown. The note of a calendar shown in part
// while it was read stands; the time's note takes the place of any other (a calendar cut at the read limit too
// keeps its 'cut', and the page names both).
function page_calendars_as_shown(array $calendars): array
{
    foreach (page_time_cuts() as $index => $someShown) {
        $note = $calendars[$index]['note'];
        $calendars[$index]['note'] = $someShown ? ($note === 'part' ? 'part' : 'shown-part') : 'unshown';
        $calendars[$index]['shown'] = $someShown;
    }
    return $calendars;
}

function page_notice(string $text, ?string $calendar = null): string
{
    return '<p class="left-out" role="status"' . ($calendar === null ? '' : ' data-calendar="' . h($calendar) . '"')
        . '>' . h($text) . '</p>';
}

// What the page left out: the calendars it cut or could not read (the first VIEW_LEGEND_CALENDARS, the others
// counted), the repetitions it did not compute, with the events whose repetition rules stopped early for each
// limit that stopped them, and the entries the days did not list.
function page_notices(array $calendars): string
{
    $html = '';
    $more = 0;
    foreach ($calendars as $calendar) {
        $text = page_calendar_notice($calendar);
        if ($text === null) {
            continue;
        }
        if (++$more <= VIEW_LEGEND_CALENDARS) {
            $html .= page_notice($text, $calendar['name']);
        }
    }
    if ($more > VIEW_LEGEND_CALENDARS) {
        $html .= page_notice(number_format($more - VIEW_LEGEND_CALENDARS) . ' more calendars are cut or not shown.');
    }
    if (page_time_ran_out(null)) {
        $html .= page_notice("The page's " . page_seconds_text() . ' ran out: it shows what it computed by then.');
    }
    foreach (page_budget_stopped() as $limit => [$stopped, $more]) {
        $names = array_map(static fn(array $event): string => '“'
            . html_cut($event['summary'], VIEW_TITLE_CHARACTERS) . '” ('
            . ($calendars[$event['calendar']]['name'] ?? '') . ')', $stopped);
        $html .= page_notice('Some repetitions were left out: ' . page_stop_limit_text($limit)
            . '. Repetition rules stopped early: ' . implode(', ', $names)
            . ($more > 0 ? ' and ' . number_format($more) . ' more' : '') . '.');
    }
    $entries = html_entries();
    if ($entries['left_out'] > 0) {
        $text = number_format($entries['left_out']) . ' entries are not listed: a day lists at most '
            . VIEW_DAY_ENTRIES_SHORT . ' (in the day view ' . VIEW_DAY_ENTRIES . '), then says how many more it has';
        $text .= $entries['full'] ? ', and a page at most ' . intdiv(VIEW_ENTRY_BYTES, 1024) . ' KB of them.' : '.';
        $html .= page_notice($text);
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
    $calendars = page_calendars_as_shown($calendars);
    echo page_notices($calendars);
    echo '</main>' . "\n" . page_legend($calendars, $settings) . '</div>' . "\n"
        . '<footer>Times are shown in ' . h($zone) . '.</footer>' . "\n"
        . '</body></html>' . "\n";
}
