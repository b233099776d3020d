<?php
// Output helpers: every text that reaches the page goes through h(), attributes and addresses included. What a
// view prints is bounded, so that any calendar the page reads gives a page of bounded size: a day lists at most
// view_day_limit() entries (then "and N more"), titles and calendar names are cut to a fixed length, and the
// entries of a page take at most VIEW_ENTRY_BYTES; with the rest of the page (its frame, at most
// VIEW_LEGEND_CALENDARS calendars in its legend and notices) it stays under VIEW_PAGE_BYTES.

// The entries a day lists in the day view, and in the other views.
const VIEW_DAY_ENTRIES = 100;
const VIEW_DAY_ENTRIES_SHORT = 12;
const VIEW_TITLE_CHARACTERS = 100;
const VIEW_NAME_CHARACTERS = 60;
const VIEW_ENTRY_BYTES = 1536 * 1024;
const VIEW_PAGE_BYTES = 2 * 1024 * 1024;
// The calendars the legend and the notices name; the others are counted.
const VIEW_LEGEND_CALENDARS = 100;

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

// The entries a day of $view lists.
function view_day_limit(string $view): int
{
    return $view === 'day' ? VIEW_DAY_ENTRIES : VIEW_DAY_ENTRIES_SHORT;
}

// $text cut to its first $characters characters (of UTF-8; a stray byte counts as one), "…" marking the cut.
function html_cut(string $text, int $characters): string
{
    if (strlen($text) <= $characters) {
        return $text;
    }
    preg_match('/^(?:[\x00-\x7F]|[\xC0-\xFF][\x80-\xBF]{0,3}|[\x80-\xBF]){0,' . $characters . '}/s', $text, $m);
    return strlen($m[0]) < strlen($text) ? $m[0] . '…' : $text;
}

// The entries not listed (a day's limit reached, or the page's bytes for entries spent), and whether the page
// still has room for one of $bytes (which it then takes).
function &html_entries(): array
{
    static $state = ['bytes' => 0, 'left_out' => 0, 'full' => false];
    return $state;
}

function html_entry_fits(int $bytes): bool
{
    $state = &html_entries();
    if ($state['bytes'] + $bytes > VIEW_ENTRY_BYTES) {
        $state['full'] = true;
        return false;
    }
    $state['bytes'] += $bytes;
    return true;
}

function html_left_out(int $entries): void
{
    $state = &html_entries();
    $state['left_out'] += $entries;
}

// Of a day's entries (key => HTML, in the order they are shown), those the page has room for; the others are
// counted as left out, in $missed too.
function html_fit(array $entries, int &$missed): array
{
    $fitted = [];
    foreach ($entries as $key => $html) {
        if (html_entry_fits(strlen($html))) {
            $fitted[$key] = $html;
        } else {
            $missed++;
            html_left_out(1);
        }
    }
    return $fitted;
}

// The "and N more" of a day.
function html_more(int $more): string
{
    return $more > 0 ? '<p class="more">and ' . number_format($more) . ' more</p>' : '';
}

// One event as the views show it. $time is the start as HH:MM, or '' for an all-day event or the later days of a
// long one; $label is what is printed before the title.
function html_event(array $occurrence, array $calendars, DateTimeImmutable $day, string $time, string $label): string
{
    $calendar = $calendars[$occurrence['calendar']]['name'];
    $summary = html_cut($occurrence['summary'], VIEW_TITLE_CHARACTERS);
    return '<div class="event cal-' . calendar_colour($occurrence['calendar']) . '" data-calendar="' . h($calendar)
        . '" data-date="' . h($day->format('Y-m-d')) . '" data-time="' . h($time) . '" title="' . h($calendar) . '">'
        . '<span class="time">' . h($label) . '</span> <span class="summary">' . h($summary) . '</span>'
        . '</div>';
}

// Calendars take the colours of the style sheet in turn.
function calendar_colour(int $index): int
{
    return $index % 8;
}
