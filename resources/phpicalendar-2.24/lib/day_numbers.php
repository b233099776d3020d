<?php
// Days as numbers (days after 1970-01-01 in the proleptic Gregorian calendar, negative before it), so that
// repetition rules walk in integer arithmetic, free of zones and clock changes.

function day_number(int $y, int $m, int $d): int
{
    $y -= $m <= 2 ? 1 : 0;
    $era = intdiv($y >= 0 ? $y : $y - 399, 400);
    $yoe = $y - $era * 400;
    $doy = intdiv(153 * ($m + ($m > 2 ? -3 : 9)) + 2, 5) + $d - 1;
    $doe = $yoe * 365 + intdiv($yoe, 4) - intdiv($yoe, 100) + $doy;
    return $era * 146097 + $doe - 719468;
}

// [year, month, day] of a day number.
function day_civil(int $z): array
{
    $z += 719468;
    $era = intdiv($z >= 0 ? $z : $z - 146096, 146097);
    $doe = $z - $era * 146097;
    $yoe = intdiv($doe - intdiv($doe, 1460) + intdiv($doe, 36524) - intdiv($doe, 146096), 365);
    $doy = $doe - (365 * $yoe + intdiv($yoe, 4) - intdiv($yoe, 100));
    $mp = intdiv(5 * $doy + 2, 153);
    $d = $doy - intdiv(153 * $mp + 2, 5) + 1;
    $m = $mp < 10 ? $mp + 3 : $mp - 9;
    return [$yoe + $era * 400 + ($m <= 2 ? 1 : 0), $m, $d];
}

// 1 (Monday) to 7 (Sunday); 1970-01-01 was a Thursday.
function day_week_day(int $z): int
{
    return (($z + 3) % 7 + 7) % 7 + 1;
}

function day_month_length(int $y, int $m): int
{
    if ($m === 2) {
        return ($y % 4 === 0 && ($y % 100 !== 0 || $y % 400 === 0)) ? 29 : 28;
    }
    return in_array($m, [4, 6, 9, 11], true) ? 30 : 31;
}

// The day number of a date-time's own calendar day, in its own zone.
function day_of(DateTimeImmutable $time): int
{
    return day_number((int)$time->format('Y'), (int)$time->format('n'), (int)$time->format('j'));
}
