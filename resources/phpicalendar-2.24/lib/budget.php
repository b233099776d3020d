<?php
// The work one page may do: the dates it computes (each date of a repetition rule's periods), the time it takes
// (page_time.php), and the memory it reads calendars in. Once the dates or the time are spent the page shows what
// it has and says what was left out, naming the events whose rules were stopped and the limit that stopped them.

const VIEWER_PAGE_DATES = 400000;
// The events named in the page's notice of each limit; the others are counted.
const VIEWER_NAMED_STOPS = 5;
// The limits that stop a repetition rule early: the page's dates (VIEWER_PAGE_DATES), or the rule's own bound of
// the dates it computes before the days shown (RRULE_MAX_DATES_BEFORE).
const VIEWER_STOP_LIMITS = ['dates', 'rule'];

// The page's state: dates left, and for each limit the events whose rules it stopped early (['summary' => title,
// 'calendar' => index, 'number' => number in the calendar]: the first VIEWER_NAMED_STOPS in 'stopped', then the
// number of the others in 'more'). Those of the calendar being read wait in 'pending' (with 'pending_more' and
// the last event noted) until the page knows whether it shows that calendar.
function &page_budget(): array
{
    static $state = null;
    if ($state === null) {
        $none = array_fill_keys(VIEWER_STOP_LIMITS, []);
        $zero = array_fill_keys(VIEWER_STOP_LIMITS, 0);
        $state = ['left' => VIEWER_PAGE_DATES, 'stopped' => $none, 'more' => $zero, 'pending' => $none,
                  'pending_more' => $zero, 'last' => null];
    }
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

// Notes that the page left out repetitions of $event, whose rule $limit (of VIEWER_STOP_LIMITS) stopped before its
// repetitions in the window. An event is noted once: the walks of its rule (one per span of its changes) come one
// after the other.
function page_budget_leave_out(array $event, string $limit): void
{
    $state = &page_budget();
    if ($event === $state['last']) {
        return;
    }
    $state['last'] = $event;
    if (count($state['pending'][$limit]) < VIEWER_NAMED_STOPS) {
        $state['pending'][$limit][] = $event;
    } else {
        $state['pending_more'][$limit]++;
    }
}

// Ends the reading of a calendar: the events whose rules were stopped in it join those the page names when it
// shows the calendar, and are forgotten when it leaves the calendar out.
function page_budget_calendar_read(bool $shown): void
{
    $state = &page_budget();
    foreach (VIEWER_STOP_LIMITS as $limit) {
        if ($shown) {
            foreach ($state['pending'][$limit] as $event) {
                if (count($state['stopped'][$limit]) < VIEWER_NAMED_STOPS) {
                    $state['stopped'][$limit][] = $event;
                } else {
                    $state['more'][$limit]++;
                }
            }
            $state['more'][$limit] += $state['pending_more'][$limit];
        }
        $state['pending'][$limit] = [];
        $state['pending_more'][$limit] = 0;
    }
    $state['last'] = null;
}

// For each limit that stopped rules of the calendars the page shows: [the events whose rules it stopped early, as
// page_budget_leave_out got them (the first few), the number of further ones].
function page_budget_stopped(): array
{
    $state = page_budget();
    $stops = [];
    foreach (VIEWER_STOP_LIMITS as $limit) {
        if ($state['stopped'][$limit] || $state['more'][$limit] > 0) {
            $stops[$limit] = [$state['stopped'][$limit], $state['more'][$limit]];
        }
    }
    return $stops;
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
