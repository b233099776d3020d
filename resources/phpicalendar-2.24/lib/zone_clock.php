<?php
// A zone's clock in integer arithmetic. A clock time counts seconds from 1970-01-01 00:00 as the zone's clocks
// show it (so its day is intdiv by 86400, and gmdate() formats it); a Unix time counts them at Greenwich. The
// offsets come from PHP's transitions of the zone, kept per zone and span of 64 days, so that hundreds of
// thousands of repetitions need no date object each.

const ZONE_SPAN_SECONDS = 64 * 86400;

function zone_floor_div(int $a, int $b): int
{
    return intdiv($a, $b) - (($a % $b !== 0 && ($a < 0) !== ($b < 0)) ? 1 : 0);
}

// [[Unix time from which it holds, offset], ...] for the span that holds Unix time $time, and two days around it.
function zone_spans(DateTimeZone $zone, int $time): array
{
    static $known = [];
    $span = zone_floor_div($time, ZONE_SPAN_SECONDS);
    $key = $zone->getName() . '|' . $span;
    if (isset($known[$key])) {
        return $known[$key];
    }
    $begin = $span * ZONE_SPAN_SECONDS - 2 * 86400;
    $transitions = $zone->getTransitions($begin, $begin + ZONE_SPAN_SECONDS + 4 * 86400);
    $spans = [];
    foreach ($transitions ?: [] as $transition) {
        $spans[] = [(int)$transition['ts'], (int)$transition['offset']];
    }
    if (!$spans) {
        $spans[] = [$begin, $zone->getOffset(new DateTimeImmutable('@' . $time))];
    }
    $spans[0][0] = PHP_INT_MIN;
    if (count($known) > 4096) {
        $known = [];
    }
    return $known[$key] = $spans;
}

// The zone's offset from UTC, in seconds, at Unix time $time.
function zone_offset_at(DateTimeZone $zone, int $time): int
{
    $offset = 0;
    foreach (zone_spans($zone, $time) as [$from, $spanOffset]) {
        if ($from > $time) {
            break;
        }
        $offset = $spanOffset;
    }
    return $offset;
}

// The zone's clock time at Unix time $time.
function zone_clock(DateTimeZone $zone, int $time): int
{
    return $time + zone_offset_at($zone, $time);
}

// The Unix time of a clock time of the zone: a clock time that a change to summer time skips is read with the
// offset before the change (02:30 becomes 03:30), one that occurs twice (the hour repeated when summer time
// ends) as the earlier of the two.
function zone_time(DateTimeZone $zone, int $clock): int
{
    $spans = zone_spans($zone, $clock);
    if (count($spans) === 1) {
        return $clock - $spans[0][1];
    }
    $holding = null;
    foreach ($spans as [, $offset]) {
        if (zone_offset_at($zone, $clock - $offset) === $offset && ($holding === null || $offset > $holding)) {
            $holding = $offset;
        }
    }
    if ($holding !== null) {
        return $clock - $holding;
    }
    $first = zone_offset_at($zone, $clock);
    return $clock - min($first, zone_offset_at($zone, $clock - $first));
}
