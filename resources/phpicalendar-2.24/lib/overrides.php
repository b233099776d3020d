<?php
// Changed repetitions: an event carrying a RECURRENCE-ID replaces the repetition of its series (same UID) that
// it names; with RANGE=THISANDFUTURE it changes every later repetition too.
//
//   UID:weekly-1                        UID:weekly-1
//   DTSTART;VALUE=DATE:20200402         RECURRENCE-ID;TZID=GMT Standard Time:20200416T000000
//   RRULE:FREQ=WEEKLY                   DTSTART;VALUE=DATE:20200417
//                                       SEQUENCE:2
//
// A repetition is known by its instant, or for a date by its day (event_moment_key); a series of all-day events
// knows its repetitions by day only, so a RECURRENCE-ID written as a date-time names the day it is written on.
// Where several events replace the same repetition, the one with the highest SEQUENCE stands (of equal ones, the
// later in the file) and the others are dropped. So it is with several events of one UID that carry no
// RECURRENCE-ID: they are one series, written twice.
//
// An event whose RECURRENCE-ID says RANGE=THISANDFUTURE shows itself in place of the repetition it names, and
// each later repetition of the series moves as it moved (its start by the same clock time or days, its end with
// the event's own length) and takes its title (and its cancellation); a later changed repetition takes precedence
// from its own repetition: a single one for itself, another THISANDFUTURE for every repetition from it on.

// ['replaced' => [UID => [key of a repetition => true, ...], ...], 'dropped' => [number of an event => true, ...],
//  'ranges' => [UID => [range of override_range(), ...], ...]] for the unfolded text of a calendar (ical_unfold);
// events are numbered from 0 in the order ical_parse() reads them. The reading stops where the page's time is
// spent: the changes are then not all known (events.php shows no event of such a calendar).
function overrides_of(string $text, DateTimeZone $zone, array $zones): array
{
    $none = ['replaced' => [], 'dropped' => [], 'ranges' => []];
    $repeated = overrides_repeated_uids($text);
    if (!$repeated && stripos($text, 'RECURRENCE-ID') === false) {
        return $none;
    }
    $allDaySeries = []; // UID => true
    $series = []; // UID => [SEQUENCE, number of the event], of UIDs that may be written twice
    $changes = []; // [UID, number of the event, SEQUENCE, [[instant key, day key], ...], range or null]
    $result = $none;
    $number = 0;
    ical_parse($text, static function (array $props) use (&$allDaySeries, &$series, &$changes, &$result, &$number,
                                                          $repeated, $zone, $zones): bool {
        $index = $number++;
        if (!isset($props['UID'])) {
            return true;
        }
        $uid = trim($props['UID'][0]['value']);
        $sequence = (int)trim($props['SEQUENCE'][0]['value'] ?? '0');
        if (!isset($props['RECURRENCE-ID'])) {
            // Only the all-day series are noted (a calendar may hold tens of thousands of series).
            if (isset($props['DTSTART']) && preg_match('/^\d{8}$/', trim($props['DTSTART'][0]['value'])) === 1) {
                $allDaySeries[$uid] = true;
            }
            if (isset($repeated[overrides_uid_key($uid)])) {
                overrides_keep_one($series, $result['dropped'], $uid, $sequence, $index);
            }
            return true;
        }
        $keys = [];
        $moments = ical_moments($props['RECURRENCE-ID'], $zone, $zones);
        foreach ($moments as $moment) {
            $keys[] = [event_moment_key($moment), 'D' . day_of($moment['time'])];
        }
        if ($keys) {
            $range = strtoupper(trim($props['RECURRENCE-ID'][0]['params']['RANGE'] ?? '')) === 'THISANDFUTURE'
                ? override_range($props, $moments[0], $zone, $zones) : null;
            $changes[] = [$uid, $index, $sequence, $keys, $range];
        }
        // A list of RECURRENCE-ID values may have found the page's time spent.
        return !page_time_ran_out();
    });
    $standing = []; // UID => [key of the first repetition an event names => [SEQUENCE, number of the event]]
    $ranges = []; // number of the event => [UID, range]
    foreach ($changes as [$uid, $index, $sequence, $keys, $range]) {
        $byDay = isset($allDaySeries[$uid]);
        foreach ($keys as [$key, $dayKey]) {
            $result['replaced'][$uid][$byDay ? $dayKey : $key] = true;
        }
        if ($range !== null) {
            $ranges[$index] = [$uid, $range];
        }
        $first = $byDay ? $keys[0][1] : $keys[0][0];
        if (!isset($standing[$uid])) {
            $standing[$uid] = [];
        }
        overrides_keep_one($standing[$uid], $result['dropped'], $first, $sequence, $index);
    }
    foreach ($ranges as $index => [$uid, $range]) {
        if (!isset($result['dropped'][$index])) {
            $result['ranges'][$uid][] = $range;
        }
    }
    return $result;
}

// Of the events written for one $key, keeps in $kept the one with the highest SEQUENCE, else the later in the
// file ($index counts in the file's order), and notes the others in $dropped.
function overrides_keep_one(array &$kept, array &$dropped, string $key, int $sequence, int $index): void
{
    $rival = $kept[$key] ?? null;
    if ($rival !== null && $rival[0] > $sequence) {
        $dropped[$index] = true;
        return;
    }
    if ($rival !== null) {
        $dropped[$rival[1]] = true;
    }
    $kept[$key] = [$sequence, $index];
}

// The keys (overrides_uid_key) of the UIDs written on more than one UID line of the text, as a set: only a
// calendar holding some is read for series written twice, and only those UIDs are kept while it is read. The keys
// seen are bits of a string of 2 MB rather than a set of the UIDs, which keeps this small for a calendar of a
// hundred thousand events; where two lines share a key, the UIDs of that key are compared in a second look.
function overrides_repeated_uids(string $text): array
{
    $seen = '';
    $shared = [];
    foreach (overrides_uid_lines($text) as $uid) {
        $seen = $seen === '' ? str_repeat("\0", 1 << 21) : $seen;
        $key = overrides_uid_key($uid);
        $byte = ord($seen[$key >> 3]);
        $bit = 1 << ($key & 7);
        if ($byte & $bit) {
            $shared[$key] = true;
        }
        $seen[$key >> 3] = chr($byte | $bit);
    }
    unset($seen);
    $uids = [];
    $repeated = [];
    if ($shared) {
        foreach (overrides_uid_lines($text) as $uid) {
            $key = overrides_uid_key($uid);
            if (isset($shared[$key]) && isset($uids[$uid])) {
                $repeated[$key] = true;
            } elseif (isset($shared[$key])) {
                $uids[$uid] = true;
            }
        }
    }
    return $repeated;
}

// The UID of each UID line of the text (of events and of whatever else carries one), a piece of the text at a time;
// none after the page's time is spent (the page looks at its clock before each piece).
function overrides_uid_lines(string $text): Generator
{
    $length = strlen($text);
    for ($at = 0; $at < $length; $at = $next) {
        if (page_time_spent()) {
            return;
        }
        $next = strpos($text, "\n", min($length, $at + 262144));
        $next = $next === false ? $length : $next + 1;
        preg_match_all('/^UID([;:][^\n]*)/im', substr($text, $at, $next - $at), $lines);
        foreach ($lines[1] as $rest) {
            // Most are "UID:value"; only those with parameters need the whole reading.
            $line = $rest[0] === ':' ? ['value' => substr($rest, 1)] : ical_content_line('UID' . $rest);
            if ($line !== null) {
                yield trim($line['value']);
            }
        }
    }
}

// A number from 0 to 2^24 - 1 for a UID.
function overrides_uid_key(string $uid): int
{
    return crc32($uid) & 0xFFFFFF;
}

// What a changed repetition with RANGE=THISANDFUTURE does to the later repetitions, independent of its series:
// ['time' => Unix time of the repetition it names, 'day' => its day, 'clock' => how far it moved the start in
// clock seconds of the zone the repetition is named in, from the clock time it is named with (one named at 02:30
// in the hour a change to summer time skips moves from 02:30, where the later ones are), 'days' => how many days it
// moved it, 'all_day' => whether the event is an all-day one, 'length' => its length (event_length), 'nominal_days'
// => the days of it that are nominal (event_nominal_days), 'summary' => its title, 'cancelled' => whether it cancels
// them]. $named is its RECURRENCE-ID (ical_moment).
function override_range(array $props, array $named, DateTimeZone $zone, array $zones): ?array
{
    $start = isset($props['DTSTART']) ? ical_moment($props['DTSTART'][0], $zone, $zones) : $named;
    if ($start === null) {
        return null;
    }
    $from = $named['time']->getTimestamp();
    $to = $start['time']->getTimestamp();
    return [
        'time' => $from,
        'day' => day_of($named['time']),
        'clock' => ical_clock_of($named['zone'], $to) - $named['written'],
        'days' => day_of($start['time']) - day_of($named['time']),
        'all_day' => $start['all_day'],
        'length' => event_length($props, $start, $zone, $zones),
        'nominal_days' => event_nominal_days($props, $start, $zone, $zones),
        'summary' => event_summary($props),
        'cancelled' => strtoupper(trim($props['STATUS'][0]['value'] ?? '')) === 'CANCELLED',
    ];
}

// The ranges of a series as its repetitions use them, sorted by the repetition each begins after: ['from' =>
// Unix time (a series of all-day events: day) of the repetition named, 'shift' => clock seconds (days) the
// repetitions move by, 'change' => what is added to their length in seconds (days), 'nominal_days' => the days of
// their length that are nominal (of a series of timed events: event_nominal_days), 'summary', 'cancelled'].
// $allDay and $length (event_length) are the series' own.
function override_ranges_of_series(array $ranges, bool $allDay, int $length): array
{
    $resolved = [];
    foreach ($ranges as $range) {
        if ($allDay) {
            $own = $range['all_day'] ? $range['length'] : max(1, intdiv($range['length'] + 86399, 86400));
            $resolved[] = ['from' => $range['day'], 'shift' => $range['days'], 'change' => $own - $length,
                           'nominal_days' => 0, 'summary' => $range['summary'], 'cancelled' => $range['cancelled']];
        } else {
            $own = $range['all_day'] ? $range['length'] * 86400 : $range['length'];
            $resolved[] = ['from' => $range['time'], 'shift' => $range['clock'], 'change' => $own - $length,
                           'nominal_days' => $range['all_day'] ? 0 : $range['nominal_days'],
                           'summary' => $range['summary'], 'cancelled' => $range['cancelled']];
        }
    }
    usort($resolved, static fn(array $a, array $b): int => $a['from'] <=> $b['from']);
    return $resolved;
}

// The spans [Unix time from, Unix time to] in which the series' repetitions are computed, sorted and apart: the
// span its own repetitions need ([$earliest, $latest]) and, for each range, the span of the repetitions it moves
// into the window [$from, $to) (a range ends where the next begins). $length is the series' length (seconds, or
// days for an all-day series); a day more each side allows for changes of clock.
function override_spans(array $ranges, bool $allDay, int $length, int $from, int $to, int $earliest,
                        int $latest): array
{
    $unit = $allDay ? 86400 : 1;
    $spans = [[$earliest, $latest]];
    foreach ($ranges as $n => $range) {
        $shift = $range['shift'] * $unit;
        $reach = ($length + max(0, $range['change'])) * $unit + ($allDay ? 2 : 1) * 86400;
        $begin = max($from - $reach - $shift, $range['from'] * $unit - 86400);
        $end = $to - $shift + ($allDay ? 3 : 1) * 86400;
        if (isset($ranges[$n + 1])) {
            $end = min($end, $ranges[$n + 1]['from'] * $unit + 86400);
        }
        if ($begin < $end) {
            $spans[] = [$begin, $end];
        }
    }
    usort($spans, static fn(array $a, array $b): int => $a[0] <=> $b[0]);
    $merged = [];
    foreach ($spans as [$begin, $end]) {
        $last = count($merged) - 1;
        if ($last >= 0 && $begin <= $merged[$last][1]) {
            $merged[$last][1] = max($merged[$last][1], $end);
        } else {
            $merged[] = [$begin, $end];
        }
    }
    return $merged;
}

// The number of the range in force for a repetition at $at (Unix time, or for an all-day series its day): the
// last that begins before it; null when none does.
function override_range_at(array $ranges, int $at): ?int
{
    [$low, $high] = [0, count($ranges) - 1];
    $found = null;
    while ($low <= $high) {
        $middle = intdiv($low + $high, 2);
        if ($ranges[$middle]['from'] < $at) {
            $found = $middle;
            $low = $middle + 1;
        } else {
            $high = $middle - 1;
        }
    }
    return $found;
}
