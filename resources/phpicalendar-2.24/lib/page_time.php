<?php
// The page's time: VIEWER_PAGE_SECONDS from the request's start, the waits for remote calendars included, in
// which it reads its calendars, orders the occurrences it found and prints them. Each of these stages stops at its
// own moment (VIEWER_PAGE_STAGE_ENDS) and leaves out what it had not done by then; the page then says that its
// time ran out and names the calendars it shows in part or not at all.

// A page's time in all. The environment variable VIEWER_PAGE_SECONDS may set a shorter one (never a longer).
const VIEWER_PAGE_SECONDS = 15;
// The share of the page's time, counted from the start of the request, by which each stage stops: of 15 seconds,
// 13 to fetch and read calendars and compute their dates, 1.3 to number the occurrences found for their order,
// 0.5 to sort those numbers (at once) and print the occurrences, that is place them on the days shown; the last
// 0.2 write those days out (at most VIEW_PAGE_BYTES, however many occurrences were found).
const VIEWER_PAGE_STAGE_ENDS = ['read' => 13 / 15, 'order' => 14.3 / 15, 'print' => 14.8 / 15];
// A stage that walks through the occurrences looks at the clock once per this many of them; reading, once per
// this many lines of a calendar, and once per VIEWER_PAGE_CLOCK_VALUES values of a list property (one line of
// RDATE may hold hundreds of thousands, each a date to compute).
const VIEWER_PAGE_CLOCK_STRIDE = 1024;
const VIEWER_PAGE_CLOCK_VALUES = 256;

// The clock the page's time is read on: a function giving the time as microtime(true) does, or null for
// microtime itself. A script that runs the page may set another one before the page starts, one that keeps
// microtime's count (the fetches of remote calendars wait by microtime itself).
function &page_clock_source(): ?Closure
{
    static $clock = null;
    return $clock;
}

// The time now, on the page's clock.
function page_clock(): float
{
    $clock = page_clock_source();
    return $clock === null ? microtime(true) : (float)$clock();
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

// The moment (on page_clock) by which $stage stops, counted from the start of the request.
function page_deadline(string $stage = 'read'): float
{
    static $deadlines = null;
    if ($deadlines === null) {
        $start = $_SERVER['REQUEST_TIME_FLOAT'] ?? null;
        $start = is_float($start) && $start <= page_clock() ? $start : page_clock();
        $seconds = page_seconds();
        $deadlines = array_map(static fn(float $share): float => $start + $seconds * $share, VIEWER_PAGE_STAGE_ENDS);
    }
    return $deadlines[$stage];
}

// The stages whose time the page found spent when it looked (stage => true).
function &page_time_state(): array
{
    static $late = [];
    return $late;
}

// Whether the time of $stage is spent; once it is, it stays spent (and the page says so).
function page_time_spent(string $stage = 'read'): bool
{
    $late = &page_time_state();
    if (!isset($late[$stage]) && page_clock() >= page_deadline($stage)) {
        $late[$stage] = true;
    }
    return isset($late[$stage]);
}

// Whether the page found the time of $stage spent when it looked (it then left the rest out), without looking
// again; with no stage, whether it found the time of any stage spent.
function page_time_ran_out(?string $stage = 'read'): bool
{
    $late = page_time_state();
    return $stage === null ? $late !== [] : isset($late[$stage]);
}

// The calendars the page read but whose occurrences in the view its time kept it from ordering or printing, each
// as calendar => whether some of its occurrences were still ordered and printed.
function &page_time_cuts(): array
{
    static $cuts = [];
    return $cuts;
}

// Notes that a stage's time kept the page from showing occurrences of the calendars $left, and that it shows no
// others than those of the calendars $kept (both as calendar => anything): a later stage shows only what an
// earlier one kept.
function page_time_leave_out(array $left, array $kept): void
{
    $cuts = &page_time_cuts();
    foreach ($cuts + $left as $calendar => $unused) {
        $cuts[$calendar] = isset($kept[$calendar]);
    }
}
