<?php
// The work one page may do: the dates it computes (each date of a repetition rule's periods), the time it takes
// (VIEWER_PAGE_SECONDS from the request's start, the waits for remote calendars included), and the memory it
// reads calendars in. Once the dates or the time are spent the page shows what it has and says what was left
// out, naming the events whose rules were stopped.

const VIEWER_PAGE_DATES = 400000;
// A page's time in all. The environment variable VIEWER_PAGE_SECONDS may set a shorter one (never a longer).
const VIEWER_PAGE_SECONDS = 15;
// The events named in the page's notice; the others are counted.
const VIEWER_NAMED_STOPS = 5;

// The page's state: dates left, whether the time was spent ('late'), and the events whose rules were stopped
// early (['summary' => title, 'calendar' => index, 'number' => number in the
// calendar]: the first VIEWER_NAMED_STOPS in 'stopped', then the number of the others in 'more'). Those of the
// calendar being read wait in 'pending' (with 'pending_more' and the last one noted) until the page knows whether
// it shows that calendar.
function &page_budget(): array
{
    static $state = ['left' => VIEWER_PAGE_DATES, 'late' => false, 'stopped' => [], 'more' => 0, 'pending' => [],
                     'pending_more' => 0, 'last' => null];
    return $state;
}

// Takes $dates from what the page may still compute; false when the page's time is spent, or when they are not
// left.
function page_budget_take(int $dates): bool
{
    if (page_time_spent()) {
        return false;
    }
    $state = &page_budget();
    if ($state['left'] < $dates) {
        $state['left'] = 0;
        return false;
    }
    $state['left'] -= $dates;
    return true;
}

// Notes that the page left out repetitions of $event, whose rule stopped before its repetitions in the window.
// An event is noted once: the walks of its rule (one per span of its changes) come one after the other.
function page_budget_leave_out(array $event): void
{
    $state = &page_budget();
    if ($event === $state['last']) {
        return;
    }
    $state['last'] = $event;
    if (count($state['pending']) < VIEWER_NAMED_STOPS) {
        $state['pending'][] = $event;
    } else {
        $state['pending_more']++;
    }
}

// Ends the reading of a calendar: the events whose rules were stopped in it join those the page names when it
// shows the calendar, and are forgotten when it leaves the calendar out.
function page_budget_calendar_read(bool $shown): void
{
    $state = &page_budget();
    if ($shown) {
        foreach ($state['pending'] as $event) {
            if (count($state['stopped']) < VIEWER_NAMED_STOPS) {
                $state['stopped'][] = $event;
            } else {
                $state['more']++;
            }
        }
        $state['more'] += $state['pending_more'];
    }
    $state['pending'] = [];
    $state['pending_more'] = 0;
    $state['last'] = null;
}

// Whether the page left out repetitions of a calendar it shows.
function page_budget_cut(): bool
{
    $state = page_budget();
    return $state['stopped'] || $state['more'] > 0;
}

// The page's time in seconds: VIEWER_PAGE_SECONDS, or the shorter one the environment sets.
function page_seconds(): float
{
    $set = getenv('VIEWER_PAGE_SECONDS');
    if (is_string($set) && is_numeric($set) && (float)$set > 0) {
        return min((float)$set, (float)VIEWER_PAGE_SECONDS);
    }
    return (float)VIEWER_PAGE_SECONDS;
}

// The moment (microtime) by which the page stops reading calendars and computing their dates, counted from the
// start of the request: VIEWER_PAGE_RESERVE of its time (2 of 15 seconds) is kept for ordering what it found and
// printing it.
const VIEWER_PAGE_RESERVE = 2 / 15;
function page_deadline(): float
{
    static $deadline = null;
    if ($deadline === null) {
        $start = $_SERVER['REQUEST_TIME_FLOAT'] ?? null;
        $start = is_float($start) && $start <= microtime(true) ? $start : microtime(true);
        $deadline = $start + page_seconds() * (1 - VIEWER_PAGE_RESERVE);
    }
    return $deadline;
}

// Whether the page found its time spent when it looked (it then left the rest out), without looking again.
function page_time_ran_out(): bool
{
    return page_budget()['late'];
}

// Whether the page's time is spent; once it is, it stays spent (and the page says so).
function page_time_spent(): bool
{
    $state = &page_budget();
    if (!$state['late'] && microtime(true) >= page_deadline()) {
        $state['late'] = true;
    }
    return $state['late'];
}

// [the events whose rules were stopped early, as page_budget_leave_out got them (the first few), the number of
// further ones].
function page_budget_stopped(): array
{
    $state = page_budget();
    return [$state['stopped'], $state['more']];
}

// Whether the page may take $more bytes and still use at most half of PHP's memory limit while it reads
// calendars: the other half is for showing what they hold (the order of the occurrences, the views' days).
function page_memory_allows(int $more): bool
{
    $limit = page_memory_limit();
    return $limit === null || memory_get_usage() + $more <= intdiv($limit, 2);
}

// PHP's memory limit in bytes ("128M", "1G", "524288"), or null when there is none.
function page_memory_limit(): ?int
{
    $text = trim((string)ini_get('memory_limit'));
    if (!preg_match('/^(\d+)\s*([KMG]?)$/i', $text, $m)) {
        return null;
    }
    $shift = ['' => 0, 'K' => 10, 'M' => 20, 'G' => 30][strtoupper($m[2])];
    $bytes = (int)$m[1] << $shift;
    return $bytes > 0 ? $bytes : null;
}
