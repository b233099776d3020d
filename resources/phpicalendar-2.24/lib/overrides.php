<?php
// Changed repetitions: an event carrying a RECURRENCE-ID replaces the repetition of its series (same UID) that
// it names.
//
//   UID:weekly-1                        UID:weekly-1
//   DTSTART;VALUE=DATE:20200402         RECURRENCE-ID;TZID=GMT Standard Time:20200416T000000
//   RRULE:FREQ=WEEKLY                   DTSTART;VALUE=DATE:20200417
//                                       SEQUENCE:2
//
// A repetition is known by its instant, or for a date by its day (event_moment_key); a series of all-day events
// knows its repetitions by day only, so a RECURRENCE-ID written as a date-time names the day it is written on.
// Where several events replace the same repetition, the one with the highest SEQUENCE stands (of equal ones, the
// later in the file) and the others are dropped.

// ['replaced' => [UID => [key of a repetition => true, ...], ...], 'dropped' => [number of an event => true, ...]]
// for the unfolded text of a calendar (ical_unfold); events are numbered from 0 in the order ical_parse() reads
// them.
function overrides_of(string $text, DateTimeZone $zone, array $zones): array
{
    $none = ['replaced' => [], 'dropped' => []];
    if (stripos($text, 'RECURRENCE-ID') === false) {
        return $none;
    }
    $allDaySeries = []; // UID => true
    $changes = []; // [UID, number of the event, SEQUENCE, [[instant key, day key], ...]]
    $number = 0;
    ical_parse($text, static function (array $props) use (&$allDaySeries, &$changes, &$number, $zone, $zones): void {
        $index = $number++;
        if (!isset($props['UID'])) {
            return;
        }
        $uid = trim($props['UID'][0]['value']);
        if (!isset($props['RECURRENCE-ID'])) {
            // Only the all-day series are noted (a calendar may hold tens of thousands of series).
            if (isset($props['DTSTART']) && preg_match('/^\d{8}$/', trim($props['DTSTART'][0]['value'])) === 1) {
                $allDaySeries[$uid] = true;
            }
            return;
        }
        $keys = [];
        foreach (ical_moments($props['RECURRENCE-ID'], $zone, $zones) as $moment) {
            $keys[] = [event_moment_key($moment), 'D' . day_of($moment['time'])];
        }
        if ($keys) {
            $changes[] = [$uid, $index, (int)trim($props['SEQUENCE'][0]['value'] ?? '0'), $keys];
        }
    });
    $result = $none;
    $standing = []; // UID => [key of the first repetition an event names => [SEQUENCE, number of the event]]
    foreach ($changes as [$uid, $index, $sequence, $keys]) {
        $byDay = isset($allDaySeries[$uid]);
        foreach ($keys as [$key, $dayKey]) {
            $result['replaced'][$uid][$byDay ? $dayKey : $key] = true;
        }
        $first = $byDay ? $keys[0][1] : $keys[0][0];
        $rival = $standing[$uid][$first] ?? null;
        if ($rival !== null && $rival[0] > $sequence) {
            $result['dropped'][$index] = true;
            continue;
        }
        if ($rival !== null) {
            $result['dropped'][$rival[1]] = true;
        }
        $standing[$uid][$first] = [$sequence, $index];
    }
    return $result;
}
