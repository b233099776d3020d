<?php
// The events of parsed calendars that touch the window shown, as occurrences in the page's zone:
// ['start' => DateTimeImmutable, 'end' => DateTimeImmutable, 'all_day' => bool, 'summary' => string,
//  'calendar' => index of the calendar]. Repeated events give one occurrence per repetition; EXDATE removes
// repetitions, and an event carrying a RECURRENCE-ID replaces the repetition it names.

function events_in_window(array $calendars, DateTimeZone $zone, DateTimeImmutable $from, DateTimeImmutable $to): array
{
    $occurrences = [];
    foreach ($calendars as $index => $calendar) {
        $replaced = events_replaced_repetitions($calendar['events'], $zone);
        foreach ($calendar['events'] as $props) {
            $uid = trim($props['UID'][0]['value'] ?? '');
            $skip = isset($props['RECURRENCE-ID']) ? [] : ($replaced[$uid] ?? []);
            foreach (event_occurrences($props, $zone, $from, $to, $skip) as $occurrence) {
                $occurrence['calendar'] = $index;
                $occurrences[] = $occurrence;
            }
        }
    }
    usort($occurrences, static fn(array $a, array $b): int => [$b['all_day'], $a['start'], $a['calendar'], $a['summary']]
        <=> [$a['all_day'], $b['start'], $b['calendar'], $b['summary']]);
    return $occurrences;
}

// For each UID, the keys of the repetitions that an event of their own replaces.
function events_replaced_repetitions(array $events, DateTimeZone $zone): array
{
    $replaced = [];
    foreach ($events as $props) {
        if (isset($props['RECURRENCE-ID'], $props['UID'])) {
            foreach (ical_moments($props['RECURRENCE-ID'], $zone) as $moment) {
                $replaced[trim($props['UID'][0]['value'])][] = event_moment_keys($moment);
            }
        }
    }
    return array_map(static fn(array $keys): array => array_merge(...$keys), $replaced);
}

// The keys a repetition is known by: its instant, and for a date its day.
function event_moment_keys(array $moment): array
{
    return $moment['all_day'] ? ['D' . $moment['time']->format('Ymd')] : ['U' . $moment['time']->getTimestamp()];
}

function event_occurrences(array $props, DateTimeZone $zone, DateTimeImmutable $from, DateTimeImmutable $to, array $skip): array
{
    $start = isset($props['DTSTART']) ? ical_moment($props['DTSTART'][0], $zone) : null;
    if ($start === null || strtoupper(trim($props['STATUS'][0]['value'] ?? '')) === 'CANCELLED') {
        return [];
    }
    $allDay = $start['all_day'];
    $length = event_length($props, $start, $zone);
    $summary = trim(ical_unescape($props['SUMMARY'][0]['value'] ?? ''));
    $summary = $summary === '' ? '(no title)' : $summary;

    $earliest = $from->modify('-' . ($allDay ? $length . ' days' : $length . ' seconds'))->setTimezone($zone);
    $starts = isset($props['RRULE']) && !isset($props['RECURRENCE-ID'])
        ? rrule_starts($start['time'], $props['RRULE'][0]['value'], $earliest, $to)
        : [$start['time']];
    $excluded = array_merge($skip, ...array_map('event_moment_keys', ical_moments($props['EXDATE'] ?? [], $start['time']->getTimezone())));

    $occurrences = [];
    foreach ($starts as $time) {
        if (in_array('U' . $time->getTimestamp(), $excluded, true) || in_array('D' . $time->format('Ymd'), $excluded, true)) {
            continue;
        }
        $occurrence = event_occurrence($time, $allDay, $length, $zone, $summary);
        if ($occurrence['start'] < $to && ($occurrence['end'] > $from || ($occurrence['end'] == $occurrence['start'] && $occurrence['start'] >= $from))) {
            $occurrences[] = $occurrence;
        }
    }
    return $occurrences;
}

// An all-day event's length in days (at least 1), a timed event's in seconds (at least 0).
function event_length(array $props, array $start, DateTimeZone $zone): int
{
    $end = isset($props['DTEND']) ? ical_moment($props['DTEND'][0], $zone) : null;
    $duration = isset($props['DURATION']) ? ical_duration($props['DURATION'][0]['value']) : null;
    $endTime = $end['time'] ?? ($duration !== null ? $start['time']->add($duration) : null);
    if ($start['all_day']) {
        $days = $endTime === null ? 1 : (int)$start['time']->diff($endTime)->format('%r%a');
        return max(1, $days);
    }
    return $endTime === null ? 0 : max(0, $endTime->getTimestamp() - $start['time']->getTimestamp());
}

function event_occurrence(DateTimeImmutable $time, bool $allDay, int $length, DateTimeZone $zone, string $summary): array
{
    if ($allDay) {
        // A day is the same day wherever it is shown.
        $start = new DateTimeImmutable($time->format('Y-m-d'), $zone);
        $end = $start->modify("+{$length} days");
    } else {
        $start = $time->setTimezone($zone);
        $end = $start->modify("+{$length} seconds");
    }
    return ['start' => $start, 'end' => $end, 'all_day' => $allDay, 'summary' => $summary];
}
