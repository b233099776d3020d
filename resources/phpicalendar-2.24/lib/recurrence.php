<?php
// Repeated events: the start times an RRULE gives inside the window shown. Rules read:
//
//   FREQ=DAILY;INTERVAL=2;COUNT=10
//   FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20250301T000000Z;WKST=MO
//   FREQ=MONTHLY;BYMONTHDAY=1,-1        FREQ=MONTHLY;BYDAY=2TU,-1FR
//   FREQ=YEARLY
//
// A rule with a part this viewer does not know gives the first start only, never a guess. The work is bounded:
// without COUNT the walk starts a little before the window, no rule walks more than RRULE_MAX_PERIODS periods,
// and all the rules of a page share RRULE_PAGE_PERIODS periods, so that the page always comes. A day that a month or a year lacks (the 31st, 29 February) is skipped, not moved.

const RRULE_MAX_PERIODS = 50000;
const RRULE_PAGE_PERIODS = 1000000;
const RRULE_DAYS = ['MO' => 1, 'TU' => 2, 'WE' => 3, 'TH' => 4, 'FR' => 5, 'SA' => 6, 'SU' => 7];

function rrule_parts(string $rule): array
{
    $parts = [];
    foreach (explode(';', trim($rule)) as $pair) {
        $kv = explode('=', $pair, 2);
        if (count($kv) === 2) {
            $parts[strtoupper(trim($kv[0]))] = strtoupper(trim($kv[1]));
        }
    }
    return $parts;
}

// BYDAY as [[ordinal or 0, day number 1..7], ...], or null when malformed.
function rrule_by_day(string $text): ?array
{
    $days = [];
    foreach (explode(',', $text) as $item) {
        if (!preg_match('/^([+-]?\d{1,2})?(MO|TU|WE|TH|FR|SA|SU)$/', trim($item), $m)) {
            return null;
        }
        $days[] = [(int)($m[1] ?? 0), RRULE_DAYS[$m[2]]];
    }
    return $days;
}

// Start times in the zone of $start, from $earliest (included) to $end (excluded), in order.
function rrule_starts(DateTimeImmutable $start, string $text, DateTimeImmutable $earliest, DateTimeImmutable $end): array
{
    $rule = rrule_parts($text);
    $known = ['FREQ', 'INTERVAL', 'COUNT', 'UNTIL', 'WKST', 'BYDAY', 'BYMONTHDAY'];
    $freq = $rule['FREQ'] ?? '';
    $byDay = isset($rule['BYDAY']) ? rrule_by_day($rule['BYDAY']) : [];
    $byMonthDay = isset($rule['BYMONTHDAY']) ? rrule_month_days($rule['BYMONTHDAY']) : [];
    if (!in_array($freq, ['DAILY', 'WEEKLY', 'MONTHLY', 'YEARLY'], true) || array_diff(array_keys($rule), $known)
        || $byDay === null || $byMonthDay === null
        || ($byDay && !in_array($freq, ['WEEKLY', 'MONTHLY'], true)) || ($byMonthDay && $freq !== 'MONTHLY')
        || ($freq === 'WEEKLY' && array_filter($byDay, static fn(array $d): bool => $d[0] !== 0))) {
        return ($start >= $earliest && $start < $end) ? [$start] : [];
    }
    // A number that is not one is left out, as if the part were absent.
    $interval = preg_match('/^\d{1,9}$/', $rule['INTERVAL'] ?? '') ? max(1, min(1000, (int)$rule['INTERVAL'])) : 1;
    $count = preg_match('/^\d{1,9}$/', $rule['COUNT'] ?? '') && (int)$rule['COUNT'] > 0 ? (int)$rule['COUNT'] : null;
    $until = isset($rule['UNTIL']) ? ical_moment(['value' => $rule['UNTIL'], 'params' => []], $start->getTimezone()) : null;
    $weekStart = RRULE_DAYS[$rule['WKST'] ?? 'MO'] ?? 1;

    // Walk from a little before the window; with COUNT only where the repetitions before it can be counted.
    $period = rrule_first_useful_period($start, $freq, $interval, $earliest);
    $emitted = 0;
    if ($period > 0 && $count !== null) {
        $fixed = rrule_fixed_instances($start, $freq, $byDay, $weekStart);
        if ($fixed === null) {
            $period = 0;
        } else {
            $emitted = $fixed[0] + ($period - 1) * $fixed[1];
        }
    }
    $starts = [];
    for ($guard = 0; $guard < RRULE_MAX_PERIODS && rrule_page_budget(); $guard++, $period++) {
        foreach (rrule_period_dates($start, $freq, $interval * $period, $byDay, $byMonthDay, $weekStart) as $ymd) {
            $time = $start->setDate($ymd[0], $ymd[1], $ymd[2]);
            if ($time < $start) {
                continue;
            }
            if (($count !== null && $emitted >= $count) || $time >= $end || rrule_after_until($time, $until)) {
                return $starts;
            }
            $emitted++;
            if ($time >= $earliest) {
                $starts[] = $time;
            }
        }
    }
    return $starts;
}

// For rules whose periods all hold the same number of repetitions (daily, weekly), [repetitions of the first
// period, repetitions of each later one]; null for the others.
function rrule_fixed_instances(DateTimeImmutable $start, string $freq, array $byDay, int $weekStart): ?array
{
    if ($freq === 'DAILY' || ($freq === 'WEEKLY' && !$byDay)) {
        return [1, 1];
    }
    if ($freq !== 'WEEKLY') {
        return null;
    }
    $first = 0;
    foreach (rrule_period_dates($start, $freq, 0, $byDay, [], $weekStart) as $ymd) {
        $first += $start->setDate($ymd[0], $ymd[1], $ymd[2]) >= $start ? 1 : 0;
    }
    return [$first, count(array_unique(array_column($byDay, 1)))];
}

// Takes one period from what the page may walk; false once it is used up.
function rrule_page_budget(): bool
{
    static $left = RRULE_PAGE_PERIODS;
    return $left-- > 0;
}

function rrule_month_days(string $text): ?array
{
    $days = [];
    foreach (explode(',', $text) as $item) {
        $n = (int)$item;
        if (!preg_match('/^[+-]?\d{1,2}$/', trim($item)) || $n === 0 || abs($n) > 31) {
            return null;
        }
        $days[] = $n;
    }
    return $days;
}

function rrule_after_until(DateTimeImmutable $time, ?array $until): bool
{
    if ($until === null) {
        return false;
    }
    if ($until['all_day']) {
        return $time->format('Ymd') > $until['time']->format('Ymd');
    }
    return $time > $until['time'];
}

// Date arithmetic on days alone, free of the event's zone and its clock changes.
function rrule_date(int $y, int $m, int $d): DateTimeImmutable
{
    return (new DateTimeImmutable('2000-01-01', new DateTimeZone('UTC')))->setDate($y, $m, $d);
}

// The period (counted in INTERVALs from the first) to start walking from when no COUNT forces a walk from the
// first: one period before the one that holds $earliest.
function rrule_first_useful_period(DateTimeImmutable $start, string $freq, int $interval, DateTimeImmutable $earliest): int
{
    $from = rrule_date((int)$start->format('Y'), (int)$start->format('n'), (int)$start->format('j'));
    $to = rrule_date((int)$earliest->format('Y'), (int)$earliest->format('n'), (int)$earliest->format('j'));
    if ($to <= $from) {
        return 0;
    }
    $diff = $from->diff($to);
    $units = match ($freq) {
        'DAILY' => $diff->days,
        'WEEKLY' => intdiv($diff->days, 7),
        'MONTHLY' => $diff->y * 12 + $diff->m,
        default => $diff->y,
    };
    return max(0, intdiv($units, $interval) - 1);
}

// The dates [y, m, d] of one period, $offset frequency units after the first, in order.
function rrule_period_dates(DateTimeImmutable $start, string $freq, int $offset, array $byDay, array $byMonthDay, int $weekStart): array
{
    $y = (int)$start->format('Y');
    $m = (int)$start->format('n');
    $d = (int)$start->format('j');
    switch ($freq) {
        case 'DAILY':
            $day = rrule_date($y, $m, $d)->modify("+{$offset} days");
            return [[(int)$day->format('Y'), (int)$day->format('n'), (int)$day->format('j')]];
        case 'WEEKLY':
            $first = rrule_date($y, $m, $d);
            $back = ((int)$first->format('N') - $weekStart + 7) % 7;
            $week = $first->modify('-' . $back . ' days')->modify('+' . ($offset * 7) . ' days');
            $wanted = $byDay ? array_column($byDay, 1) : [(int)$first->format('N')];
            $dates = [];
            for ($i = 0; $i < 7; $i++) {
                $day = $week->modify("+{$i} days");
                if (in_array((int)$day->format('N'), $wanted, true)) {
                    $dates[] = [(int)$day->format('Y'), (int)$day->format('n'), (int)$day->format('j')];
                }
            }
            return $dates;
        case 'MONTHLY':
            $months = $y * 12 + ($m - 1) + $offset;
            return rrule_month_dates(intdiv($months, 12), $months % 12 + 1, $d, $byDay, $byMonthDay);
        default:
            return checkdate($m, $d, $y + $offset) ? [[$y + $offset, $m, $d]] : [];
    }
}

function rrule_month_dates(int $y, int $m, int $d, array $byDay, array $byMonthDay): array
{
    $length = (int)rrule_date($y, $m, 1)->format('t');
    $days = [];
    foreach ($byMonthDay as $n) {
        $days[] = $n > 0 ? $n : $length + 1 + $n;
    }
    foreach ($byDay as [$ordinal, $weekDay]) {
        $matches = [];
        for ($day = 1; $day <= $length; $day++) {
            if ((int)rrule_date($y, $m, $day)->format('N') === $weekDay) {
                $matches[] = $day;
            }
        }
        if ($ordinal === 0) {
            array_push($days, ...$matches);
        } elseif ($ordinal > 0 && isset($matches[$ordinal - 1])) {
            $days[] = $matches[$ordinal - 1];
        } elseif ($ordinal < 0 && isset($matches[count($matches) + $ordinal])) {
            $days[] = $matches[count($matches) + $ordinal];
        }
    }
    if (!$byDay && !$byMonthDay) {
        $days[] = $d;
    }
    $days = array_unique(array_filter($days, static fn(int $n): bool => $n >= 1 && $n <= $length));
    sort($days);
    return array_map(static fn(int $n): array => [$y, $m, $n], $days);
}
