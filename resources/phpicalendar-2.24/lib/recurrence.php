<?php
// Repeated events: the start times an RRULE gives inside the window shown. Rules read:
//
//   FREQ=DAILY;INTERVAL=2;COUNT=10              FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR
//   FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20250301T000000Z;WKST=MO
//   FREQ=MONTHLY;BYMONTHDAY=1,-1                FREQ=MONTHLY;BYDAY=2TU,-1FR
//   FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1           FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13
//   FREQ=YEARLY                                 FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=14
//   FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU            FREQ=YEARLY;BYDAY=20MO
//
// BYMONTH, BYMONTHDAY and BYDAY narrow the dates of a period where they are finer than the frequency and add
// dates where they are coarser (RFC 5545, 3.3.10); BYSETPOS then picks among the dates of each period. A rule
// with a part this viewer does not know gives the first start only, never a guess. A day that a month or a year
// lacks (the 31st, 29 February) is skipped, not moved.
//
// The walk runs on day numbers. Without COUNT it starts a little before the window; with COUNT, where every
// period holds the same number of dates, it starts there too, else at the first period; it ends at the first
// period that begins after the window, whether or not the rule gave a date (a BYSETPOS that no period reaches
// gives none). Every date an event's rule computes comes out of the page's budget, and one rule may compute at
// most RRULE_MAX_DATES_BEFORE dates before the window, so that a rule walking millennia stops early, is named on
// the page and leaves the budget to the other events; a rule the spent budget stops is named too. A zone's rule
// (vtimezone.php) has the same bounds and draws nothing from the page's budget: the events' times depend on it.

const RRULE_MAX_PERIODS = 100000;
const RRULE_MAX_DATES_BEFORE = 5000;
const RRULE_DAYS = ['MO' => 1, 'TU' => 2, 'WE' => 3, 'TH' => 4, 'FR' => 5, 'SA' => 6, 'SU' => 7];
const RRULE_FREQUENCIES = ['DAILY', 'WEEKLY', 'MONTHLY', 'YEARLY'];
const RRULE_PARTS = ['FREQ', 'INTERVAL', 'COUNT', 'UNTIL', 'WKST', 'BYDAY', 'BYMONTH', 'BYMONTHDAY', 'BYSETPOS'];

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
        if (!preg_match('/^([+-]?\d{1,2})?(MO|TU|WE|TH|FR|SA|SU)$/', trim($item), $m) || abs((int)$m[1]) > 53) {
            return null;
        }
        $days[] = [(int)($m[1] ?? 0), RRULE_DAYS[$m[2]]];
    }
    return $days;
}

// A whole number of up to nine digits, or null.
function rrule_whole_number(string $text): ?int
{
    return preg_match('/^\d{1,9}$/', $text) ? (int)$text : null;
}

// A list of whole numbers between -$max and $max (not 0; not negative unless $signed), or null.
function rrule_numbers(string $text, int $max, bool $signed): ?array
{
    $numbers = [];
    foreach (explode(',', $text) as $item) {
        $n = (int)$item;
        if (!preg_match('/^[+-]?\d{1,3}$/', trim($item)) || $n === 0 || abs($n) > $max || (!$signed && $n < 0)) {
            return null;
        }
        $numbers[] = $n;
    }
    return array_values(array_unique($numbers));
}

// The rule as ['freq', 'interval', 'count', 'until', 'wkst', 'byday', 'bymonth', 'bymonthday', 'bysetpos'], or
// null when it holds something this viewer does not read.
function rrule_read(string $text, DateTimeZone|array $zone): ?array
{
    $rule = rrule_parts($text);
    $freq = $rule['FREQ'] ?? '';
    if (!in_array($freq, RRULE_FREQUENCIES, true) || array_diff(array_keys($rule), RRULE_PARTS)) {
        return null;
    }
    $byDay = isset($rule['BYDAY']) ? rrule_by_day($rule['BYDAY']) : [];
    $byMonth = isset($rule['BYMONTH']) ? rrule_numbers($rule['BYMONTH'], 12, false) : [];
    $byMonthDay = isset($rule['BYMONTHDAY']) ? rrule_numbers($rule['BYMONTHDAY'], 31, true) : [];
    $bySetPos = isset($rule['BYSETPOS']) ? rrule_numbers($rule['BYSETPOS'], 366, true) : [];
    if ($byDay === null || $byMonth === null || $byMonthDay === null || $bySetPos === null) {
        return null;
    }
    $ordinals = (bool)array_filter($byDay, static fn(array $d): bool => $d[0] !== 0);
    // Ordinals count within a month or a year only; BYMONTHDAY has no meaning for a week.
    if (($ordinals && (in_array($freq, ['DAILY', 'WEEKLY'], true) || $byMonthDay))
        || ($freq === 'WEEKLY' && $byMonthDay)) {
        return null;
    }
    $until = isset($rule['UNTIL']) ? ical_moment(['value' => $rule['UNTIL'], 'params' => []], $zone) : null;
    return [
        'freq' => $freq,
        // A number that is not one is left out, as if the part were absent.
        'interval' => max(1, min(1000, rrule_whole_number($rule['INTERVAL'] ?? '') ?? 1)),
        'count' => rrule_whole_number($rule['COUNT'] ?? '') ?: null,
        'until' => $until,
        'wkst' => RRULE_DAYS[$rule['WKST'] ?? 'MO'] ?? 1,
        'byday' => $byDay,
        'bymonth' => $byMonth,
        'bymonthday' => $byMonthDay,
        'bysetpos' => $bySetPos,
    ];
}

// The repetitions of an event whose first start is the moment $start (of ical_moment), from Unix time $earliest
// (included) to $end (excluded), in order, as [[Unix time, day number in the event's zone], ...]. $event is the
// event the rule repeats (['summary' => title, 'calendar' => index, 'number' => its number in the calendar]),
// named on the page when its rule is stopped early; null for a zone's rule. Each repetition is the clock time the
// start is written with, placed in the zone on its own day (ical_time_at): a start written in the hour a change
// to summer time skips is read an hour later on that day only, and the other days keep its written time.
function rrule_starts(array $start, string $text, int $earliest, int $end, ?array $event = null): array
{
    $time = $start['time'];
    $first = zone_floor_div($start['written'], 86400);
    $rule = rrule_read($text, $start['zone']);
    if ($rule === null) {
        $at = $time->getTimestamp();
        return ($at >= $earliest && $at < $end) ? [[$at, $first]] : [];
    }
    $zone = $start['zone'];
    $clock = $start['written'] - $first * 86400;
    // The window's days in the event's zone, with room for any zone's offset.
    $fromDay = zone_floor_div($earliest, 86400) - 2;
    $lastDay = zone_floor_div($end, 86400) + 2;
    $until = $rule['until'];
    $untilTime = $until === null ? null : $until['time']->getTimestamp();
    $untilDay = match (true) {
        $until === null => null,
        $until['all_day'] => day_of($until['time']),
        default => zone_floor_div($untilTime, 86400) + 2,
    };

    [$period, $emitted] = rrule_walk_from($rule, $first, $fromDay);
    $starts = [];
    // The start is always the first repetition and counts in COUNT, whether or not the rule names its day, and
    // even when UNTIL lies before it (RFC 5545, 3.3.10); the rule's own dates follow it.
    if ($period === 0) {
        $emitted = 1;
        $at = $time->getTimestamp();
        if ($at >= $earliest && $at < $end) {
            $starts[] = [$at, $first];
        }
    }
    $before = 0;
    for ($guard = 0; $guard < RRULE_MAX_PERIODS; $guard++, $period++) {
        // A period that begins after the window holds none of its dates, nor do the periods after it.
        if (rrule_period_first_day($rule, $first, $period * $rule['interval']) > $lastDay) {
            break;
        }
        $days = rrule_period_days($rule, $first, $period * $rule['interval']);
        $computed = max(1, count($days));
        if ($event !== null && !page_budget_take($computed)) {
            // Stopped by the page's dates, the rule is named; by the page's time, its calendar is (calendars.php).
            if (!page_time_ran_out()) {
                rrule_stopped($event, 'dates');
            }
            break;
        }
        // A period without dates, or all of them before the window, is walked through.
        if ((!$days || end($days) < $fromDay) && ($before += $computed) > RRULE_MAX_DATES_BEFORE) {
            rrule_stopped($event, 'rule');
            break;
        }
        foreach (rrule_set_positions($days, $rule['bysetpos']) as $day) {
            if ($day <= $first) {
                continue;
            }
            if (($rule['count'] !== null && $emitted >= $rule['count']) || $day > $lastDay
                || ($untilDay !== null && $day > $untilDay)) {
                return $starts;
            }
            $emitted++;
            if ($day < $fromDay && ($untilDay === null || $day < $untilDay - 4)) {
                continue;
            }
            $wall = $day * 86400 + $clock;
            $at = $zone instanceof DateTimeZone ? zone_time($zone, $wall) : $wall - vtimezone_offset($zone, $wall);
            if ($at >= $end || ($untilTime !== null && !$until['all_day'] && $at > $untilTime)) {
                return $starts;
            }
            if ($at >= $earliest) {
                $starts[] = [$at, $day];
            }
        }
    }
    return $starts;
}

// Notes on the page that the rule of $event (null: a zone's rule) stopped before its repetitions in the window,
// and which limit stopped it (page_budget_leave_out()).
function rrule_stopped(?array $event, string $limit): void
{
    if ($event !== null) {
        page_budget_leave_out($event, $limit);
    }
}

// [the period to start walking from, the repetitions before it]: one period before the one that holds the
// window's first day when that count is known (no COUNT, or periods of a fixed number of dates), else the first.
function rrule_walk_from(array $rule, int $first, int $fromDay): array
{
    if ($fromDay <= $first) {
        return [0, 0];
    }
    [$y0, $m0] = day_civil($first);
    [$y1, $m1] = day_civil($fromDay);
    $units = match ($rule['freq']) {
        'DAILY' => $fromDay - $first,
        'WEEKLY' => intdiv($fromDay - $first, 7),
        'MONTHLY' => ($y1 - $y0) * 12 + $m1 - $m0,
        default => $y1 - $y0,
    };
    $period = max(0, intdiv($units, $rule['interval']) - 1);
    if ($period === 0 || $rule['count'] === null) {
        return [$period, 0];
    }
    $fixed = rrule_fixed_dates($rule, $first);
    return $fixed === null ? [0, 0] : [$period, $fixed[0] + ($period - 1) * $fixed[1]];
}

// For rules whose periods all hold the same number of dates, [repetitions of the first period: the start and the
// rule's dates after it, dates of each later period]; null for the others.
function rrule_fixed_dates(array $rule, int $first): ?array
{
    if ($rule['bymonth'] || $rule['bymonthday'] || $rule['bysetpos']) {
        return null;
    }
    if ($rule['freq'] === 'DAILY' && !$rule['byday']) {
        return [1, 1];
    }
    if ($rule['freq'] !== 'WEEKLY') {
        return null;
    }
    $days = rrule_period_days($rule, $first, 0);
    return [1 + count(array_filter($days, static fn(int $day): bool => $day > $first)), count($days)];
}

// The days of one period, $offset frequency units after the first, in order (before BYSETPOS).
function rrule_period_days(array $rule, int $first, int $offset): array
{
    [$y, $m, $d] = day_civil($first);
    switch ($rule['freq']) {
        case 'DAILY':
            $day = $first + $offset;
            return rrule_day_matches($rule, $day) ? [$day] : [];
        case 'WEEKLY':
            $weekStart = $first - (day_week_day($first) - $rule['wkst'] + 7) % 7 + 7 * $offset;
            $wanted = $rule['byday'] ? array_column($rule['byday'], 1) : [day_week_day($first)];
            $days = [];
            for ($day = $weekStart; $day < $weekStart + 7; $day++) {
                if (in_array(day_week_day($day), $wanted, true)
                    && (!$rule['bymonth'] || in_array(day_civil($day)[1], $rule['bymonth'], true))) {
                    $days[] = $day;
                }
            }
            return $days;
        case 'MONTHLY':
            $months = $y * 12 + ($m - 1) + $offset;
            [$y, $m] = [intdiv($months, 12), $months % 12 + 1];
            if ($rule['bymonth'] && !in_array($m, $rule['bymonth'], true)) {
                return [];
            }
            return rrule_month_days($y, $m, $d, $rule['byday'], $rule['bymonthday']);
        default:
            return rrule_year_days($rule, $y + $offset, $m, $d);
    }
}

// The first day of the period $offset frequency units after the first: the day, the week's first day (WKST), the
// first of the month or of the year.
function rrule_period_first_day(array $rule, int $first, int $offset): int
{
    [$y, $m] = day_civil($first);
    switch ($rule['freq']) {
        case 'DAILY':
            return $first + $offset;
        case 'WEEKLY':
            return $first - (day_week_day($first) - $rule['wkst'] + 7) % 7 + 7 * $offset;
        case 'MONTHLY':
            $months = $y * 12 + ($m - 1) + $offset;
            return day_number(intdiv($months, 12), $months % 12 + 1, 1);
        default:
            return day_number($y + $offset, 1, 1);
    }
}

// Whether a day of a daily rule passes its BYMONTH, BYMONTHDAY and BYDAY.
function rrule_day_matches(array $rule, int $day): bool
{
    if ($rule['byday'] && !in_array(day_week_day($day), array_column($rule['byday'], 1), true)) {
        return false;
    }
    if (!$rule['bymonth'] && !$rule['bymonthday']) {
        return true;
    }
    [$y, $m, $d] = day_civil($day);
    if ($rule['bymonth'] && !in_array($m, $rule['bymonth'], true)) {
        return false;
    }
    return !$rule['bymonthday'] || in_array($d, rrule_month_day_numbers($y, $m, $rule['bymonthday']), true);
}

function rrule_year_days(array $rule, int $y, int $m, int $d): array
{
    if ($rule['byday'] && !$rule['bymonth'] && !$rule['bymonthday']) {
        // Week days counted within the whole year ("the 20th Monday").
        $first = day_number($y, 1, 1);
        return rrule_week_days_in($first, day_number($y + 1, 1, 1) - $first, $rule['byday']);
    }
    $months = $rule['bymonth'] ?: (($rule['bymonthday'] || $rule['byday']) ? range(1, 12) : [$m]);
    sort($months);
    $days = [];
    foreach ($months as $month) {
        array_push($days, ...rrule_month_days($y, $month, $d, $rule['byday'], $rule['bymonthday']));
    }
    return $days;
}

// The days of one month a monthly (or yearly) rule gives: its BYMONTHDAY days and its BYDAY days (both: the
// days in both), or the start's own day of the month.
function rrule_month_days(int $y, int $m, int $d, array $byDay, array $byMonthDay): array
{
    $length = day_month_length($y, $m);
    $first = day_number($y, $m, 1);
    if (!$byDay && !$byMonthDay) {
        return $d <= $length ? [$first + $d - 1] : [];
    }
    $fromMonthDays = array_map(static fn(int $n): int => $first + $n - 1, rrule_month_day_numbers($y, $m, $byMonthDay));
    if (!$byDay) {
        sort($fromMonthDays);
        return $fromMonthDays;
    }
    $fromWeekDays = rrule_week_days_in($first, $length, $byDay);
    return $byMonthDay ? array_values(array_intersect($fromWeekDays, $fromMonthDays)) : $fromWeekDays;
}

// BYMONTHDAY numbers as days 1..length of that month (negative ones count from its end).
function rrule_month_day_numbers(int $y, int $m, array $byMonthDay): array
{
    $length = day_month_length($y, $m);
    $days = [];
    foreach ($byMonthDay as $n) {
        $day = $n > 0 ? $n : $length + 1 + $n;
        if ($day >= 1 && $day <= $length) {
            $days[] = $day;
        }
    }
    return array_values(array_unique($days));
}

// The days of [$first, $first + $length) that BYDAY names: every such week day, or the nth (from the end when
// negative); sorted, without repeats.
function rrule_week_days_in(int $first, int $length, array $byDay): array
{
    $days = [];
    foreach ($byDay as [$ordinal, $weekDay]) {
        $firstMatch = $first + ($weekDay - day_week_day($first) + 7) % 7;
        $matches = intdiv($first + $length - 1 - $firstMatch, 7) + 1;
        if ($ordinal === 0) {
            for ($i = 0; $i < $matches; $i++) {
                $days[] = $firstMatch + 7 * $i;
            }
        } elseif (abs($ordinal) <= $matches) {
            $days[] = $firstMatch + 7 * ($ordinal > 0 ? $ordinal - 1 : $matches + $ordinal);
        }
    }
    $days = array_unique($days);
    sort($days);
    return $days;
}

// The days BYSETPOS picks among the days of a period (all of them when it is absent), in order.
function rrule_set_positions(array $days, array $bySetPos): array
{
    if (!$bySetPos) {
        return $days;
    }
    $count = count($days);
    $picked = [];
    foreach ($bySetPos as $position) {
        $index = $position > 0 ? $position - 1 : $count + $position;
        if ($index >= 0 && $index < $count) {
            $picked[] = $days[$index];
        }
    }
    $picked = array_unique($picked);
    sort($picked);
    return $picked;
}
