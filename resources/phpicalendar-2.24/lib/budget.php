<?php
// The work one page may do: the dates it computes (each date of a repetition rule's periods, each further day
// an event is shown on), and the memory it reads calendars in. Once the dates are spent the page shows what it
// has and says that some were left out, naming the events whose rules were stopped.

const VIEWER_PAGE_DATES = 400000;
// The events named in the page's notice; the others are counted.
const VIEWER_NAMED_STOPS = 5;

// The page's state: dates left, whether something was left out, and the events whose rules were stopped early
// (['summary' => title, 'calendar' => index]) with the number of those not kept.
function &page_budget(): array
{
    static $state = ['left' => VIEWER_PAGE_DATES, 'cut' => false, 'stopped' => [], 'more' => 0];
    return $state;
}

// Takes $dates from what the page may still compute; false (and the page is marked cut) when they are not left.
function page_budget_take(int $dates): bool
{
    $state = &page_budget();
    if ($state['left'] < $dates) {
        $state['left'] = 0;
        $state['cut'] = true;
        return false;
    }
    $state['left'] -= $dates;
    return true;
}

// Marks the page as having left something out: the repetitions of $event, whose rule stopped before its
// repetitions in the window.
function page_budget_leave_out(array $event): void
{
    $state = &page_budget();
    $state['cut'] = true;
    if (in_array($event, $state['stopped'], true)) {
        return;
    }
    if (count($state['stopped']) < VIEWER_NAMED_STOPS) {
        $state['stopped'][] = $event;
    } else {
        $state['more']++;
    }
}

// Whether the page had to leave something out.
function page_budget_cut(): bool
{
    return page_budget()['cut'];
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
