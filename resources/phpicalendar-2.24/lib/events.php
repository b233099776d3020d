<?php
// The events of calendar texts that touch the window shown, as occurrences. Repeated events give one occurrence
// per repetition (RRULE, RDATE: rdates.php); EXDATE removes repetitions, an event carrying a RECURRENCE-ID
// replaces the repetition it names or, with RANGE=THISANDFUTURE, changes the later ones too, and of the events
// one UID names without a RECURRENCE-ID only one stands (overrides.php). A page may hold hundreds of thousands of
// occurrences, so they are kept as columns of numbers, with their order for the views (all-day first, then by
// start, calendar and title); of an event, only its title and calendar are kept (of a series that a change of
// this and future repetitions renames, one title per name), and only when it has an occurrence in the window:
//
//   ['start' => [time, ...], 'end' => [...], 'all_day' => [bool, ...], 'event' => [index of the event, ...],
//    'summary' => [title of each event, ...], 'calendar' => [index of each event's calendar, ...],
//    'order' => [index, ...]]
//
// A timed occurrence's times are Unix times: where a clock is turned back, one clock time names two instants (an
// hour from 02:00 summer time to 02:00 winter time has a length), and where it is turned forward, a day may begin
// after its midnight. An all-day occurrence's are clock times of the page's zone (zone_clock.php), of the midnight
// of its first day and of the day after its last: a day is the same day wherever it is shown.

// The bits of an occurrence's sort key that hold the rank of its event (events_order): 8 million events, far
// more than a page reads in its time and memory.
const EVENTS_RANK_BITS = 23;

// No occurrences yet.
function events_none(): array
{
    return ['start' => [], 'end' => [], 'all_day' => [], 'event' => [], 'summary' => [], 'calendar' => []];
}

// The window of the days [$from, $to): [Unix time from, Unix time to, clock time from, clock time to].
function events_window(DateTimeImmutable $from, DateTimeImmutable $to): array
{
    return [$from->getTimestamp(), $to->getTimestamp(), day_of($from) * 86400, day_of($to) * 86400];
}

// Reads the text of calendar number $calendar: adds the occurrences of its events in the window to $found.
// Returns ['name' => the name the calendar gives itself (X-WR-CALNAME) or null, 'read' => false when the page
// lacks the memory to read it (page_memory_allows), its occurrences then left out, 'occurrences' => how many it
// added]. The text is read event by event, and nothing of an event outlives its reading but its occurrences in
// the window: the file's zones and the repetitions replaced by events of their own are read first, in passes of
// their own. A calendar whose first passes the page's time stopped adds no occurrences; one whose events it
// stopped, those of the events read by then (an event whose EXDATE it stopped, none).
function events_read_calendar(array &$found, string $text, int $calendar, DateTimeZone $zone, array $window): array
{
    // The text is copied twice while its lines are joined.
    if (!page_memory_allows(2 * strlen($text))) {
        return ['name' => null, 'read' => false, 'occurrences' => 0];
    }
    $text = ical_unfold($text);
    $head = ical_parse($text);
    $zones = $head['zones'];
    $overrides = overrides_of($text, $zone, $zones);
    // A calendar whose zones or changed repetitions the page's time kept it from reading whole shows nothing: any
    // event of it could be one that its own changes replace, move or cancel, or be read in the wrong zone.
    if (page_time_ran_out()) {
        return ['name' => $head['name'], 'read' => true, 'occurrences' => 0];
    }
    $counts = [count($found['start']), count($found['summary'])];
    $read = true;
    $number = 0;
    ical_parse($text, static function (array $props) use (&$found, &$read, &$number, $calendar, $zone, $zones,
                                                          $window, $overrides): bool {
        $index = $number++;
        if (!isset($overrides['dropped'][$index]) && !event_surely_outside($props, $window)) {
            $uid = trim($props['UID'][0]['value'] ?? '');
            $changed = isset($props['RECURRENCE-ID']);
            $skip = $changed ? [] : ($overrides['replaced'][$uid] ?? []);
            $ranges = $changed ? [] : ($overrides['ranges'][$uid] ?? []);
            event_occurrences($found, $props, $calendar, $index, $zone, $zones, $window, $skip, $ranges);
        }
        // Once the page's time is spent (the event's lists or rules may have found it so), no other event is read.
        $read = page_memory_allows(0);
        return $read && !page_time_ran_out();
    });
    if (!$read) {
        foreach (['start', 'end', 'all_day', 'event'] as $column) {
            array_splice($found[$column], $counts[0]);
        }
        array_splice($found['summary'], $counts[1]);
        array_splice($found['calendar'], $counts[1]);
    }
    return ['name' => $head['name'], 'read' => $read, 'occurrences' => count($found['start']) - $counts[0]];
}

// The occurrences with their order for the views. Those the page's time for ordering left out are not in it.
function events_ordered(array $found): array
{
    $found['order'] = events_order($found);
    return $found;
}

// The indexes of the occurrences in the views' order, sorted on one whole number each (an all-day mark, the start
// and the rank of the event by calendar and title), which keeps the memory of a sort small. The numbers are
// compared as whole numbers: as floats, their low bits, where the ranks are, would be lost. Occurrences and events
// are found calendar by calendar, and numbered so, each calendar's events ranked as its first occurrence comes. The
// page looks at its clock before each calendar and every VIEWER_PAGE_CLOCK_STRIDE occurrences: once its time for
// ordering is spent, the occurrences not yet numbered are left out: those of the calendar it was at, and of the
// calendars after it, which the page names (page_time_leave_out).
function events_order(array $found): array
{
    $eventsOf = array_count_values($found['calendar']);
    $rankOf = [];
    $ranked = 0;
    $keys = [];
    $total = count($found['start']);
    for ($i = 0; $i < $total; $i++) {
        $event = $found['event'][$i];
        if ($event >= $ranked) {
            if (page_time_spent('order')) {
                break;
            }
            $events = $eventsOf[$found['calendar'][$event]];
            $rankOf += events_ranks($found['summary'], $ranked, $events);
            $ranked += $events;
        } elseif ($i % VIEWER_PAGE_CLOCK_STRIDE === 0 && page_time_spent('order')) {
            break;
        }
        // Unix and clock times of the years 1 to 9999 fit in 39 bits once moved by 2^37; ranks in EVENTS_RANK_BITS.
        $keys[] = ($found['all_day'][$i] ? 0 : 1 << 62)
            | (($found['start'][$i] + (1 << 37)) << EVENTS_RANK_BITS) | $rankOf[$event];
    }
    if ($i < $total) {
        $calendars = array_keys($eventsOf);
        $at = array_search($found['calendar'][$event], $calendars, true);
        // The calendar it was at keeps the occurrences numbered before, if its events were ranked.
        $kept = array_slice($calendars, 0, $event < $ranked ? $at + 1 : $at);
        page_time_leave_out(array_flip(array_slice($calendars, $at)), array_flip($kept));
    }
    asort($keys, SORT_REGULAR);
    return array_keys($keys);
}

// The ranks by title of the $count events of one calendar from event $from, counted from $from: event => rank.
// Titles are compared byte by byte: PHP's own comparison compares two titles that look like numbers as numbers,
// which is no order ("9" before "10", "10" before "1a", "1a" before "9").
function events_ranks(array $summaries, int $from, int $count): array
{
    $titles = array_slice($summaries, $from, $count, true);
    asort($titles, SORT_STRING);
    return array_combine(array_keys($titles), range($from, $from + $count - 1));
}

// The calendars of the occurrences at the places $from to $to - 1 of the order, as calendar => true.
function events_calendars_in_order(array $occurrences, int $from, int $to): array
{
    $calendars = [];
    for ($place = $from; $place < $to; $place++) {
        $calendars[$occurrences['calendar'][$occurrences['event'][$occurrences['order'][$place]]]] = true;
    }
    return $calendars;
}

// The keys (event_moment_key) of the moments of a list property, as a set; with $span [Unix time from, to], only
// of those within two days of it (an EXDATE may list a hundred thousand moments, of which a page needs a few).
// The moments themselves are not kept. Null when the page's time ran out before every value was read.
function events_moment_keys(array $lines, DateTimeZone|array $floating, array $zones, ?array $span = null): ?array
{
    $keys = [];
    $values = ical_list_values($lines);
    foreach ($values as [$value, $params]) {
        $moment = ical_moment(['value' => $value, 'params' => $params], $floating, $zones);
        if ($moment === null) {
            continue;
        }
        $time = $moment['time']->getTimestamp();
        if ($span === null || ($time >= $span[0] - 2 * 86400 && $time < $span[1] + 2 * 86400)) {
            $keys[event_moment_key($moment)] = true;
        }
    }
    return $values->getReturn() ? $keys : null;
}

// The key a repetition is known by: its instant, or for a date its day.
function event_moment_key(array $moment): string
{
    return $moment['all_day'] ? 'D' . day_of($moment['time']) : 'U' . $moment['time']->getTimestamp();
}

// Whether an event that does not repeat lies, by the days its DTSTART and DTEND are written with, more than two
// days (room for any zone's offset) outside the window: most events of a large calendar, which the page then
// passes over without reading their times.
function event_surely_outside(array $props, array $window): bool
{
    if (isset($props['RRULE']) || isset($props['RDATE']) || isset($props['DURATION'])) {
        return false;
    }
    $first = event_written_day($props['DTSTART'][0]['value'] ?? '');
    $last = isset($props['DTEND']) ? event_written_day($props['DTEND'][0]['value']) : $first;
    if ($first === null || $last === null) {
        return false;
    }
    return max($first, $last) < intdiv($window[2], 86400) - 2 || $first > intdiv($window[3], 86400) + 2;
}

// The day number of a date or date-time value as written ("20250114", "20250114T100000Z"), or null.
function event_written_day(string $value): ?int
{
    if (!preg_match('/^\s*(\d{4})(\d{2})(\d{2})/', $value, $m) || !checkdate((int)$m[2], (int)$m[3], (int)$m[1])) {
        return null;
    }
    return day_number((int)$m[1], (int)$m[2], (int)$m[3]);
}

// The title of an event as the views show it.
function event_summary(array $props): string
{
    $summary = trim(ical_unescape($props['SUMMARY'][0]['value'] ?? ''));
    return $summary === '' ? '(no title)' : $summary;
}

// Adds to $found the occurrences of one event, number $number of calendar $calendar, that touch the window [Unix
// time from, Unix time to, clock time from, clock time to]. $skip holds the keys of the repetitions that events
// of their own replace; $ranges the changes of the event's later repetitions (override_range(), those of
// RANGE=THISANDFUTURE).
function event_occurrences(array &$found, array $props, int $calendar, int $number, DateTimeZone $zone,
                           array $zones, array $window, array $skip, array $ranges = []): void
{
    $start = isset($props['DTSTART']) ? ical_moment($props['DTSTART'][0], $zone, $zones) : null;
    $cancelled = strtoupper(trim($props['STATUS'][0]['value'] ?? '')) === 'CANCELLED';
    if ($start === null || ($cancelled && !$ranges)) {
        return;
    }
    $allDay = $start['all_day'];
    $length = event_length($props, $start, $zone, $zones);
    $days = event_nominal_days($props, $start, $zone, $zones);
    // What a repetition's length may reach beyond $length: its nominal days may be longer than 86400 seconds.
    $reach = $length + ($days > 0 ? 86400 : 0);
    // Variant -1 is the event as written, variant n its repetitions as range n changes them.
    $summaries = [-1 => event_summary($props)];
    $ranges = override_ranges_of_series($ranges, $allDay, $length);
    foreach ($ranges as $n => $range) {
        $summaries[$n] = $range['summary'];
    }

    [$from, $to, $clockFrom, $clockTo] = $window;
    $earliest = $from - ($allDay ? $length * 86400 + 2 * 86400 : $reach);
    $latest = $allDay ? $to + 2 * 86400 : $to;
    $rdateFrom = $from;
    $spans = [[$earliest, $latest]];
    if ($ranges) {
        $spans = override_spans($ranges, $allDay, $length, $from, $to, $earliest, $latest);
        [$earliest, $latest] = [min($earliest, $spans[0][0]), max($latest, end($spans)[1])];
        $rdateFrom = min($from, $earliest);
    }
    $starts = [[$start['time']->getTimestamp(), zone_floor_div($start['written'], 86400)]];
    // The time of day the start is written with: a repetition's nominal days count from it, on its own day.
    $clockOfDay = $start['written'] - zone_floor_div($start['written'], 86400) * 86400;
    if (isset($props['RRULE']) && !isset($props['RECURRENCE-ID'])) {
        $starts = [];
        foreach ($spans as [$spanFrom, $spanTo]) {
            array_push($starts, ...rrule_starts($start, $props['RRULE'][0]['value'], $spanFrom, $spanTo,
                ['summary' => $summaries[-1], 'calendar' => $calendar, 'number' => $number]));
        }
    }
    if (isset($props['RDATE']) && !isset($props['RECURRENCE-ID'])) {
        $extra = rdate_starts($props['RDATE'], $start, $zones, $starts, [$rdateFrom, $latest],
            $allDay ? $length : $reach);
        array_push($starts, ...$extra);
        // EXDATE is read for the repetitions added before the window too (a long period reaches into it).
        foreach ($extra as [$time]) {
            $earliest = min($earliest, $time);
        }
    }
    // An event whose exceptions the page's time kept it from reading whole is left out: it would show repetitions
    // its calendar excludes.
    $exceptions = events_moment_keys($props['EXDATE'] ?? [], $start['zone'], $zones, [$earliest, $latest]);
    if ($exceptions === null) {
        return;
    }
    $excluded = $skip + $exceptions;

    $events = []; // variant => index of the event in $found
    foreach ($starts as $repetition) {
        [$time, $day] = $repetition;
        if ($excluded && (isset($excluded['U' . $time]) || isset($excluded['D' . $day]))) {
            continue;
        }
        // A repetition added by a period of RDATE has a length of its own, exact; one added by RDATE is written with
        // a clock time of its own.
        $own = $repetition[2] ?? $length;
        $ownDays = isset($repetition[2]) ? 0 : $days;
        $written = $repetition[3] ?? $day * 86400 + $clockOfDay;
        $variant = $ranges ? (override_range_at($ranges, $allDay ? $day : $time) ?? -1) : -1;
        if ($variant >= 0) {
            $range = $ranges[$variant];
            if ($range['cancelled']) {
                continue;
            }
            if ($allDay) {
                $day += $range['shift'];
                $own = max(1, $own + $range['change']);
            } else {
                $time = ical_time_moved($start['zone'], $time, $range['shift']);
                $written += $range['shift'];
                $own = max(0, $own + $range['change']);
                $ownDays = $range['nominal_days'];
            }
        } elseif ($cancelled) {
            continue;
        }
        if ($allDay) {
            [$begin, $end, $windowFrom, $windowTo] = [$day * 86400, ($day + $own) * 86400, $clockFrom, $clockTo];
        } else {
            [$begin, $end, $windowFrom, $windowTo] = [$time, event_end($start['zone'], $time, $written, $own,
                $ownDays), $from, $to];
        }
        if ($begin < $windowTo && ($end > $windowFrom || ($end === $begin && $begin >= $windowFrom))) {
            if (!isset($events[$variant])) {
                $events[$variant] = count($found['summary']);
                $found['summary'][] = $summaries[$variant];
                $found['calendar'][] = $calendar;
            }
            $found['start'][] = $begin;
            $found['end'][] = $end;
            $found['all_day'][] = $allDay;
            $found['event'][] = $events[$variant];
        }
    }
}

// An all-day event's length in days (at least 1), a timed event's in seconds (at least 0): to its DTEND, the time
// between them (of two dates, the dates between them, however long the page's zone makes those days); by its
// DURATION, its days counted as 86400 seconds each, which event_end places on the clock of each repetition's own
// days (event_nominal_days).
function event_length(array $props, array $start, DateTimeZone $zone, array $zones): int
{
    $end = isset($props['DTEND']) ? ical_moment($props['DTEND'][0], $zone, $zones) : null;
    $duration = isset($props['DURATION']) ? ical_duration($props['DURATION'][0]['value']) : null;
    if ($start['all_day'] && ($end['all_day'] ?? false)) {
        return max(1, intdiv($end['written'] - $start['written'], 86400));
    }
    if ($start['all_day']) {
        $endTime = $end['time'] ?? ($duration !== null ? $start['time']->add($duration) : null);
        $days = $endTime === null ? 1 : (int)$start['time']->diff($endTime)->format('%r%a');
        return max(1, $days);
    }
    if ($end !== null) {
        return max(0, $end['time']->getTimestamp() - $start['time']->getTimestamp());
    }
    return $duration === null ? 0 : $duration->d * 86400 + $duration->h * 3600 + $duration->i * 60 + $duration->s;
}

// The days (weeks as seven) of a timed event's DURATION, which are nominal (RFC 5545, 3.3.6): each repetition ends
// at the clock time it is written with that many days later, in its zone, then runs the rest of its length exactly.
// 0 for an event whose length is its DTEND's (the same exact length for every repetition) and for an all-day event.
function event_nominal_days(array $props, array $start, DateTimeZone $zone, array $zones): int
{
    if ($start['all_day'] || (isset($props['DTEND']) && ical_moment($props['DTEND'][0], $zone, $zones) !== null)) {
        return 0;
    }
    $duration = isset($props['DURATION']) ? ical_duration($props['DURATION'][0]['value']) : null;
    return $duration === null ? 0 : $duration->d;
}

// The Unix time at which a timed occurrence that starts at Unix time $time, written with the clock time $written
// of its event's zone, ends: it lasts $length seconds (event_length), the first $days days of which are nominal
// (event_nominal_days), ending at $written that many days later, placed in the zone anew (RFC 5545, 3.3.6).
function event_end(DateTimeZone|array $zone, int $time, int $written, int $length, int $days): int
{
    $days = max(0, min($days, intdiv($length, 86400)));
    return ical_nominal_end($zone, $time, $written, $days, $length - $days * 86400);
}
