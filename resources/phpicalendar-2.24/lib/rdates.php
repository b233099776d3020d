<?php
// The repetitions RDATE adds to an event's own (its start, or the repetitions of its RRULE). Forms read:
//
//   RDATE;VALUE=DATE:20250120,20250127                     days
//   RDATE;TZID=Europe/Paris:20250120T100000                starts, each as long as the event
//   RDATE;VALUE=PERIOD:20250120T100000Z/20250120T113000Z   a start and its own end
//   RDATE;VALUE=PERIOD:20250120T100000Z/PT1H30M            a start and its own length
//
// A day adds the event at the clock time its start is written with, placed on that day as a rule's repetition is
// (rrule_starts); a date-time added to an all-day event adds the day it is written on. A repetition the event
// already has is not added again; EXDATE and changed repetitions apply to the added ones as to the others. A value
// that is not a date, or a period without a readable end, is skipped.

// The added repetitions that may reach the window, as [[Unix time, day number in the event's zone, length, clock
// time], ...], the length in days for an all-day event and in seconds for the others, or null where it is the
// event's own ($length), and the clock time of the event's zone the repetition is written with (a day's: the time
// of day of the event's start on that day), from which the nominal days of the event's DURATION count. $start is
// the event's first start (ical_moment); $given the repetitions it has, as [[Unix time, day number], ...]; $span
// [Unix time the window starts, Unix time after which no repetition is wanted].
function rdate_starts(array $lines, array $start, array $zones, array $given, array $span, int $length): array
{
    $allDay = $start['all_day'];
    $zone = $start['zone'];
    $known = [];
    foreach ($given as [$time, $day]) {
        $known[$allDay ? 'D' . $day : 'U' . $time] = true;
    }
    $clock = $start['written'] - zone_floor_div($start['written'], 86400) * 86400;
    $added = [];
    // Value by value: an event may list a great many, of which a page needs a few.
    foreach (ical_list_values($lines) as [$value, $params]) {
        $repetition = rdate_repetition($value, $params, $start, $zones, $clock);
        if ($repetition === null) {
            continue;
        }
        [$time, $day, $own] = $repetition;
        $reach = $allDay ? (($own ?? $length) + 2) * 86400 : ($own ?? $length);
        $key = $allDay ? 'D' . $day : 'U' . $time;
        if ($time < $span[1] && $time + $reach >= $span[0] && !isset($known[$key])) {
            $known[$key] = true;
            $added[] = $repetition;
        }
    }
    return $added;
}

// One value of RDATE as [Unix time, day number, length or null, clock time] (see rdate_starts), or null when it is
// none. $clock is the time of day the event's start is written with, in seconds.
function rdate_repetition(string $value, array $params, array $start, array $zones, int $clock): ?array
{
    $zone = $start['zone'];
    [$from, $till] = array_pad(explode('/', trim($value), 2), 2, null);
    $moment = ical_moment(['value' => $from, 'params' => $params], $zone, $zones);
    if ($moment === null) {
        return null;
    }
    $seconds = $till === null ? null : rdate_period_seconds($moment, $till, $params, $zones);
    if ($till !== null && $seconds === null) {
        return null;
    }
    $day = zone_floor_div($moment['written'], 86400);
    if ($start['all_day']) {
        $time = ical_time_at($zone, $day * 86400);
        return [$time->getTimestamp(), $day, $seconds === null ? null : max(1, intdiv($seconds + 86399, 86400)),
                $day * 86400];
    }
    if ($moment['all_day']) {
        $time = ical_time_at($zone, $day * 86400 + $clock);
        return [$time->getTimestamp(), $day, $seconds, $day * 86400 + $clock];
    }
    $time = $moment['time'];
    $day = $zone instanceof DateTimeZone ? day_of($time->setTimezone($zone)) : day_of($time);
    // A date-time of another zone is written with the clock time it has in the event's.
    $sameZone = $moment['zone'] instanceof DateTimeZone
        ? $zone instanceof DateTimeZone && $moment['zone']->getName() === $zone->getName()
        : $moment['zone'] === $zone;
    $written = $sameZone ? $moment['written'] : ical_clock_of($zone, $time->getTimestamp());
    return [$time->getTimestamp(), $day, $seconds, $written];
}

// The length in seconds (at least 0) of a period that starts at $moment and ends at $till (a date-time or a
// duration), or null when $till is neither.
function rdate_period_seconds(array $moment, string $till, array $params, array $zones): ?int
{
    $duration = ical_duration($till);
    $begin = $moment['time'];
    if ($duration !== null) {
        return max(0, ical_duration_end($moment, $duration) - $begin->getTimestamp());
    }
    $end = ical_moment(['value' => $till, 'params' => $params], $moment['zone'], $zones);
    return $end === null ? null : max(0, $end['time']->getTimestamp() - $begin->getTimestamp());
}
