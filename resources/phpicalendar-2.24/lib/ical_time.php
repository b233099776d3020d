<?php
// Dates and times of iCalendar properties. Forms read:
//
//   DTSTART;VALUE=DATE:20250114           a day (all-day event)
//   DTSTART:20250114T150000Z              UTC
//   DTSTART;TZID=America/New_York:20250114T100000
//                                         local time of a zone PHP knows (zone_names.php: Windows names too)
//   DTSTART;TZID="Custom Zone":20250114T100000
//                                         local time of a zone the file defines in a VTIMEZONE (vtimezone.php)
//   DTSTART:20250114T100000               floating: the same clock time in whatever zone the page shows;
//                                         a zone neither PHP nor the file knows reads as floating too
//   DURATION:PT1H30M                      (also -P..., W, D, H, M, S); a day of it is a day of the clock, an
//                                         hour an hour of time (ical_duration_end)
//
// A moment keeps the zone it was written in and the clock time it was written with, so that a repeated event keeps
// that clock time there across daylight-saving changes: a start written in the hour a change to summer time skips
// (02:30, read as 03:30) repeats at 02:30 on the days that have it. The page converts a moment to its own zone
// when it shows it.

// ['time' => DateTimeImmutable, 'written' => the clock time it is written with (zone_clock.php; a date's midnight),
// 'all_day' => bool, 'zone' => DateTimeZone or a VTIMEZONE of the file] for one property line, or null when the
// value is not a date. $zones are the file's VTIMEZONEs by TZID.
function ical_moment(array $line, DateTimeZone|array $floating, array $zones = []): ?array
{
    $value = trim($line['value']);
    $floatingZone = $floating instanceof DateTimeZone ? $floating : new DateTimeZone('UTC');
    if (preg_match('/^(\d{4})(\d{2})(\d{2})$/', $value, $m)) {
        $written = ical_clock_time((int)$m[1], (int)$m[2], (int)$m[3], 0, 0, 0);
        return $written === null ? null
            : ['time' => ical_time_at($floatingZone, $written), 'written' => $written, 'all_day' => true,
               'zone' => $floatingZone];
    }
    if (!preg_match('/^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z?)$/i', $value, $m)) {
        return null;
    }
    $zone = $floating;
    if ($m[7] !== '') {
        $zone = new DateTimeZone('UTC');
    } elseif (isset($line['params']['TZID'])) {
        // Some writers put a "/" before the name of a zone of the common database.
        $name = trim($line['params']['TZID']);
        $zone = zone_by_name(ltrim($name, '/')) ?? $zones[$name] ?? $floating;
    }
    $written = ical_clock_time((int)$m[1], (int)$m[2], (int)$m[3], (int)$m[4], (int)$m[5], (int)$m[6]);
    return $written === null ? null
        : ['time' => ical_time_at($zone, $written), 'written' => $written, 'all_day' => false, 'zone' => $zone];
}

// Every moment of a list property (EXDATE may hold several values, comma separated, and occur several times); of
// one whose reading the page's time stopped, those read by then.
function ical_moments(array $lines, DateTimeZone|array $floating, array $zones = []): array
{
    $moments = [];
    foreach (ical_list_values($lines) as [$value, $params]) {
        $moment = ical_moment(['value' => $value, 'params' => $params], $floating, $zones);
        if ($moment !== null) {
            $moments[] = $moment;
        }
    }
    return $moments;
}

// The values of list properties (EXDATE and RDATE hold several, comma separated, and occur several times) one at
// a time, as [value, parameters of its line], without splitting a long list into an array. The page's clock is
// looked at before the first value and every VIEWER_PAGE_CLOCK_VALUES values; once its time is spent, no more
// come, and the generator returns false (true when it gave every value).
function ical_list_values(array $lines): Generator
{
    $given = 0;
    foreach ($lines as $line) {
        $values = $line['value'];
        for ($at = 0, $length = strlen($values); $at <= $length; $at = $comma + 1) {
            if ($given++ % VIEWER_PAGE_CLOCK_VALUES === 0 && page_time_spent()) {
                return false;
            }
            $comma = strpos($values, ',', $at);
            $comma = $comma === false ? $length : $comma;
            yield [substr($values, $at, $comma - $at), $line['params']];
        }
    }
    return true;
}

// A date and a time of day as a clock time (zone_clock.php), or null when it is not a date. A leap second is the
// second before it.
function ical_clock_time(int $y, int $mo, int $d, int $h, int $mi, int $s): ?int
{
    if (!checkdate($mo, $d, $y) || $h > 23 || $mi > 59 || $s > 60) {
        return null;
    }
    return day_number($y, $mo, $d) * 86400 + $h * 3600 + $mi * 60 + min($s, 59);
}

// The instant a clock time of a zone (PHP's, or a VTIMEZONE of the file) stands for, in that zone. A clock time
// that a change to summer time skips is read with the offset before the change; one that occurs twice is the
// earlier instant (zone_clock.php, vtimezone.php).
function ical_time_at(DateTimeZone|array $zone, int $clock): DateTimeImmutable
{
    if ($zone instanceof DateTimeZone) {
        return (new DateTimeImmutable('@' . zone_time($zone, $clock)))->setTimezone($zone);
    }
    $offset = vtimezone_offset($zone, $clock);
    return (new DateTimeImmutable('@' . ($clock - $offset)))->setTimezone(vtimezone_fixed_zone($offset));
}

// The clock time of a zone (PHP's, or a VTIMEZONE of the file) at Unix time $time.
function ical_clock_of(DateTimeZone|array $zone, int $time): int
{
    if ($zone instanceof DateTimeZone) {
        return zone_clock($zone, $time);
    }
    return $time + vtimezone_offset($zone, $time + vtimezone_offset($zone, $time));
}

// The Unix time of a clock time of a zone (PHP's, or a VTIMEZONE of the file), as ical_time_at places it.
function ical_instant(DateTimeZone|array $zone, int $clock): int
{
    return $zone instanceof DateTimeZone ? zone_time($zone, $clock) : $clock - vtimezone_offset($zone, $clock);
}

// The Unix time $time moved by $shift seconds of the clock of a zone (PHP's, or a VTIMEZONE of the file): a
// repetition moved by an hour keeps its clock time across a change of offset.
function ical_time_moved(DateTimeZone|array $zone, int $time, int $shift): int
{
    return ical_instant($zone, ical_clock_of($zone, $time) + $shift);
}

// The Unix time at which a DURATION (ical_duration) from a moment (ical_moment) ends: its days and weeks are
// nominal, ending at the clock time the moment is written with that many days later, placed in its zone anew; its
// hours, minutes and seconds are exact (RFC 5545, 3.3.6). A day of 23 or 25 hours, where the clock changes, is one
// day.
function ical_duration_end(array $moment, DateInterval $duration): int
{
    return ical_nominal_end($moment['zone'], $moment['time']->getTimestamp(), $moment['written'], $duration->d,
        $duration->h * 3600 + $duration->i * 60 + $duration->s);
}

// The Unix time at which a span that starts at Unix time $time, written with the clock time $written of a zone
// (PHP's, or a VTIMEZONE of the file), ends when it lasts $days nominal days, ending at $written that many days later
// placed in the zone anew, and then $exact seconds.
function ical_nominal_end(DateTimeZone|array $zone, int $time, int $written, int $days, int $exact): int
{
    return ($days <= 0 ? $time : ical_instant($zone, $written + $days * 86400)) + $exact;
}

// A DURATION value as a DateInterval, or null for a malformed or negative one.
function ical_duration(string $value): ?DateInterval
{
    if (!preg_match('/^\+?P(?:(\d+)W)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$/i', trim($value), $m)
        || trim($value, "+Pp \t") === '') {
        return null;
    }
    $n = static fn(int $i): int => min((int)($m[$i] ?? 0), 100000);
    try {
        return new DateInterval(sprintf('P%dDT%dH%dM%dS', $n(1) * 7 + $n(2), $n(3), $n(4), $n(5)));
    } catch (Throwable $e) {
        return null;
    }
}
