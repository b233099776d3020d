<?php
// Dates and times of iCalendar properties. Forms read:
//
//   DTSTART;VALUE=DATE:20250114           a day (all-day event)
//   DTSTART:20250114T150000Z              UTC
//   DTSTART;TZID=America/New_York:20250114T100000
//                                         local time of a zone PHP knows; an unknown zone reads as floating
//   DTSTART:20250114T100000               floating: the same clock time in whatever zone the page shows
//   DURATION:PT1H30M                      (also -P..., W, D, H, M, S)
//
// A moment keeps the zone it was written in, so that a repeated event keeps its clock time there across
// daylight-saving changes; the page converts it to its own zone when it shows it.

// ['time' => DateTimeImmutable, 'all_day' => bool] for one property line, or null when the value is not a date.
function ical_moment(array $line, DateTimeZone $floating): ?array
{
    $value = trim($line['value']);
    if (preg_match('/^(\d{4})(\d{2})(\d{2})$/', $value, $m)) {
        $time = ical_make_time((int)$m[1], (int)$m[2], (int)$m[3], 0, 0, 0, $floating);
        return $time === null ? null : ['time' => $time, 'all_day' => true];
    }
    if (!preg_match('/^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z?)$/i', $value, $m)) {
        return null;
    }
    $zone = $floating;
    if ($m[7] !== '') {
        $zone = new DateTimeZone('UTC');
    } elseif (isset($line['params']['TZID'])) {
        $zone = ical_zone_named($line['params']['TZID']) ?? $floating;
    }
    $time = ical_make_time((int)$m[1], (int)$m[2], (int)$m[3], (int)$m[4], (int)$m[5], (int)$m[6], $zone);
    return $time === null ? null : ['time' => $time, 'all_day' => false];
}

// Every moment of a list property (EXDATE may hold several values, comma separated, and occur several times).
function ical_moments(array $lines, DateTimeZone $floating): array
{
    $moments = [];
    foreach ($lines as $line) {
        foreach (explode(',', $line['value']) as $value) {
            $moment = ical_moment(['value' => $value, 'params' => $line['params']], $floating);
            if ($moment !== null) {
                $moments[] = $moment;
            }
        }
    }
    return $moments;
}

function ical_zone_named(string $name): ?DateTimeZone
{
    // Some writers put a "/" before the name of a zone of the common database.
    $name = ltrim(trim($name), '/');
    if ($name === '' || !preg_match('#^[A-Za-z0-9_+/-]+$#', $name)) {
        return null;
    }
    try {
        return new DateTimeZone($name);
    } catch (Throwable $e) {
        return null;
    }
}

function ical_make_time(int $y, int $mo, int $d, int $h, int $mi, int $s, DateTimeZone $zone): ?DateTimeImmutable
{
    if (!checkdate($mo, $d, $y) || $h > 23 || $mi > 59 || $s > 60) {
        return null;
    }
    return (new DateTimeImmutable('now', $zone))->setDate($y, $mo, $d)->setTime($h, $mi, min($s, 59));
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
