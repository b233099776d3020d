<?php
// The events of parsed calendars that touch the window shown, as occurrences. Repeated events give one
// occurrence per repetition; EXDATE removes repetitions, and an event carrying a RECURRENCE-ID replaces the
// repetition it names. A page may hold hundreds of thousands of occurrences, so they are kept as columns of
// numbers, with their order for the views (all-day first, then by start, calendar and title):
//
//   ['start' => [clock time, ...], 'end' => [...], 'all_day' => [bool, ...], 'event' => [index into 'events', ...],
//    'events' => [['summary' => text, 'calendar' => index of the calendar], ...], 'order' => [index, ...]]
//
// Times are clock times of the page's zone (zone_clock.php). An all-day occurrence runs from midnight to
// midnight of its days: a day is the same day wherever it is shown.

function events_in_window(array $calendars, DateTimeZone $zone, DateTimeImmutable $from, DateTimeImmutable $to): array
{
    $found = ['start' => [], 'end' => [], 'all_day' => [], 'event' => [], 'events' => []];
    $window = [$from->getTimestamp(), $to->getTimestamp(), day_of($from) * 86400, day_of($to) * 86400];
    foreach ($calendars as $index => $calendar) {
        $zones = $calendar['zones'] ?? [];
        $replaced = events_replaced_repetitions($calendar['events'], $zone, $zones);
        foreach ($calendar['events'] as $props) {
            $uid = trim($props['UID'][0]['value'] ?? '');
            $skip = isset($props['RECURRENCE-ID']) ? [] : ($replaced[$uid] ?? []);
            event_occurrences($found, $props, $index, $zone, $zones, $window, $skip);
        }
    }
    $found['order'] = events_order($found);
    return $found;
}

// The indexes of the occurrences in the views' order, sorted on one number each (an all-day mark, the start and
// the rank of the event by calendar and title), which keeps the memory of a sort small.
function events_order(array $found): array
{
    $ranks = array_keys($found['events']);
    usort($ranks, static fn(int $a, int $b): int => [$found['events'][$a]['calendar'], $found['events'][$a]['summary']]
        <=> [$found['events'][$b]['calendar'], $found['events'][$b]['summary']]);
    $rankOf = array_flip($ranks);
    $keys = [];
    foreach ($found['start'] as $i => $start) {
        // Clock times of the years 1 to 9999 fit in 39 bits once moved by 2^37; ranks in 20.
        $keys[] = ($found['all_day'][$i] ? 0 : 1 << 61) | (($start + (1 << 37)) << 20) | $rankOf[$found['event'][$i]];
    }
    asort($keys, SORT_NUMERIC);
    return array_keys($keys);
}

// For each UID, the keys of the repetitions that an event of their own replaces.
function events_replaced_repetitions(array $events, DateTimeZone $zone, array $zones): array
{
    $replaced = [];
    foreach ($events as $props) {
        if (isset($props['RECURRENCE-ID'], $props['UID'])) {
            foreach (ical_moments($props['RECURRENCE-ID'], $zone, $zones) as $moment) {
                $replaced[trim($props['UID'][0]['value'])][event_moment_key($moment)] = true;
            }
        }
    }
    return $replaced;
}

// The key a repetition is known by: its instant, or for a date its day.
function event_moment_key(array $moment): string
{
    return $moment['all_day'] ? 'D' . day_of($moment['time']) : 'U' . $moment['time']->getTimestamp();
}

// Adds to $found the occurrences of one event that touch the window [Unix time from, Unix time to, clock time
// from, clock time to].
function event_occurrences(array &$found, array $props, int $calendar, DateTimeZone $zone, array $zones,
                           array $window, array $skip): void
{
    $start = isset($props['DTSTART']) ? ical_moment($props['DTSTART'][0], $zone, $zones) : null;
    if ($start === null || strtoupper(trim($props['STATUS'][0]['value'] ?? '')) === 'CANCELLED') {
        return;
    }
    $allDay = $start['all_day'];
    $length = event_length($props, $start, $zone, $zones);
    $summary = trim(ical_unescape($props['SUMMARY'][0]['value'] ?? ''));

    [$from, $to, $clockFrom, $clockTo] = $window;
    $earliest = $from - ($allDay ? $length * 86400 + 2 * 86400 : $length);
    $starts = isset($props['RRULE']) && !isset($props['RECURRENCE-ID'])
        ? rrule_starts($start, $props['RRULE'][0]['value'], $earliest, $allDay ? $to + 2 * 86400 : $to)
        : [[$start['time']->getTimestamp(), day_of($start['time'])]];
    $excluded = $skip;
    foreach (ical_moments($props['EXDATE'] ?? [], $start['zone'], $zones) as $moment) {
        $excluded[event_moment_key($moment)] = true;
    }

    $event = count($found['events']);
    $added = false;
    foreach ($starts as [$time, $day]) {
        if ($excluded && (isset($excluded['U' . $time]) || isset($excluded['D' . $day]))) {
            continue;
        }
        if ($allDay) {
            [$begin, $end] = [$day * 86400, ($day + $length) * 86400];
        } else {
            [$begin, $end] = [zone_clock($zone, $time), zone_clock($zone, $time + $length)];
        }
        if ($begin < $clockTo && ($end > $clockFrom || ($end === $begin && $begin >= $clockFrom))) {
            $found['start'][] = $begin;
            $found['end'][] = $end;
            $found['all_day'][] = $allDay;
            $found['event'][] = $event;
            $added = true;
        }
    }
    if ($added) {
        $found['events'][] = ['summary' => $summary === '' ? '(no title)' : $summary, 'calendar' => $calendar];
    }
}

// An all-day event's length in days (at least 1), a timed event's in seconds (at least 0).
function event_length(array $props, array $start, DateTimeZone $zone, array $zones): int
{
    $end = isset($props['DTEND']) ? ical_moment($props['DTEND'][0], $zone, $zones) : null;
    $duration = isset($props['DURATION']) ? ical_duration($props['DURATION'][0]['value']) : null;
    $endTime = $end['time'] ?? ($duration !== null ? $start['time']->add($duration) : null);
    if ($start['all_day']) {
        $days = $endTime === null ? 1 : (int)$start['time']->diff($endTime)->format('%r%a');
        return max(1, $days);
    }
    return $endTime === null ? 0 : max(0, $endTime->getTimestamp() - $start['time']->getTimestamp());
}
