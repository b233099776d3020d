<?php
// Zones a calendar file defines itself, for TZIDs that neither PHP nor the Windows table knows:
//
//   BEGIN:VTIMEZONE
//   TZID:Custom Eastern
//   BEGIN:STANDARD                     BEGIN:DAYLIGHT
//   DTSTART:16011104T020000            DTSTART:16010311T020000
//   RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU
//   TZOFFSETFROM:-0400                 TZOFFSETFROM:-0500
//   TZOFFSETTO:-0500                   TZOFFSETTO:-0400
//   END:STANDARD                       END:DAYLIGHT
//   END:VTIMEZONE
//
// A zone is ['id' => TZID, 'rules' => [['onset' => clock seconds of DTSTART, 'from' => offset, 'to' => offset,
// 'rrule' => text or null, 'rdates' => [clock seconds, ...]], ...], 'key' => what its rules are known by]; a zone
// is its file's own, and two files may define one TZID differently. Clock seconds count from 1970-01-01 00:00
// as the zone's clock shows it. The offset at a clock time is the TZOFFSETTO of the latest onset of any rule at
// or before it; before every onset, the TZOFFSETFROM of the earliest. An onset is a clock time before the change:
// a clock time that occurs twice is read with the offset before the change (the earlier instant), and so is one
// that the change skips (02:30 of a change from 02:00 to 03:00 is 03:30). A rule's UNTIL is an instant (UTC, RFC
// 5545, 3.6.5): an onset at it is the rule's last, and its offset holds until the next onset of any rule.

// A zone of the file from its TZID and its rules (vtimezone_rule).
function vtimezone_zone(string $id, array $rules): array
{
    return ['id' => $id, 'rules' => $rules, 'key' => md5(serialize($rules))];
}

// One STANDARD or DAYLIGHT part from its properties, or null when it lacks its start or offsets.
function vtimezone_rule(array $props): ?array
{
    $onset = vtimezone_clock($props['DTSTART'][0]['value'] ?? '');
    $from = vtimezone_offset_value($props['TZOFFSETFROM'][0]['value'] ?? '');
    $to = vtimezone_offset_value($props['TZOFFSETTO'][0]['value'] ?? '');
    if ($onset === null || $from === null || $to === null) {
        return null;
    }
    $rdates = [];
    foreach (ical_list_values($props['RDATE'] ?? []) as [$value]) {
        $clock = vtimezone_clock($value);
        if ($clock !== null) {
            $rdates[] = $clock;
        }
    }
    $rrule = $props['RRULE'][0]['value'] ?? null;
    return ['onset' => $onset, 'from' => $from, 'to' => $to, 'rrule' => $rrule, 'rdates' => $rdates];
}

// "19701025T030000" as clock seconds, or null.
function vtimezone_clock(string $value): ?int
{
    if (!preg_match('/^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2}))?$/', trim($value), $m)
        || !checkdate((int)$m[2], (int)$m[3], (int)$m[1])) {
        return null;
    }
    return day_number((int)$m[1], (int)$m[2], (int)$m[3]) * 86400 + (int)($m[4] ?? 0) * 3600 + (int)($m[5] ?? 0) * 60
        + (int)($m[6] ?? 0);
}

// "-0500" or "+053000" as seconds, or null.
function vtimezone_offset_value(string $value): ?int
{
    if (!preg_match('/^([+-])(\d{2})(\d{2})(\d{2})?$/', trim($value), $m) || (int)$m[2] > 23 || (int)$m[3] > 59) {
        return null;
    }
    $seconds = (int)$m[2] * 3600 + (int)$m[3] * 60 + (int)($m[4] ?? 0);
    return $m[1] === '-' ? -$seconds : $seconds;
}

// The zone's offset from UTC, in seconds, at a clock time of it.
function vtimezone_offset(array $zone, int $clock): int
{
    $year = day_civil(intdiv($clock, 86400) - ($clock % 86400 < 0 ? 1 : 0))[0];
    $onsets = vtimezone_onsets($zone, $year);
    $offset = null;
    foreach ($onsets as [$at, $to, $from]) {
        if ($at > $clock) {
            break;
        }
        // Within the hour a change skips, the clock still runs on the offset before it.
        $offset = $clock < $at + $to - $from ? $from : $to;
    }
    if ($offset !== null) {
        return $offset;
    }
    $rules = $zone['rules'];
    usort($rules, static fn(array $a, array $b): int => $a['onset'] <=> $b['onset']);
    return $rules[0]['from'] ?? 0;
}

// The onsets [clock seconds, offset after, offset before] of every rule up to the end of the year after $year,
// the last two years of each rule's repetitions and every fixed onset, sorted; kept per zone and year. A zone is
// known by its rules, not its TZID: the calendars of a page may each define "Office" as they please.
function vtimezone_onsets(array $zone, int $year): array
{
    static $known = [];
    $key = $zone['key'] . "\n" . $year;
    if (isset($known[$key])) {
        return $known[$key];
    }
    $from = day_number($year - 2, 1, 1) * 86400;
    $end = day_number($year + 2, 1, 1) * 86400;
    $onsets = [];
    foreach ($zone['rules'] as $rule) {
        foreach (array_merge([$rule['onset']], $rule['rdates']) as $at) {
            $onsets[] = [$at, $rule['to'], $rule['from']];
        }
        if ($rule['rrule'] !== null) {
            // The rule is walked on the clock of its TZOFFSETFROM, the one its onsets are written in, so that its
            // UNTIL (UTC) is compared with each onset as the instant it is; the onset at UNTIL is its last. That
            // clock's offset is TZOFFSETFROM less its seconds (vtimezone_fixed_zone), and its clock times the onsets.
            $before = intdiv($rule['from'], 60) * 60;
            $clock = vtimezone_fixed_zone($before);
            $start = ['time' => new DateTimeImmutable('@' . ($rule['onset'] - $before)), 'written' => $rule['onset'],
                      'all_day' => false, 'zone' => $clock];
            // A rule that ends (UNTIL, COUNT) is walked from its start so that its last onset is known.
            $ends = preg_match('/(^|;)\s*(UNTIL|COUNT)\s*=/i', $rule['rrule']) === 1;
            $walkFrom = ($ends ? $rule['onset'] : $from) - $before;
            foreach (rrule_starts($start, $rule['rrule'], $walkFrom, $end - $before) as [$at]) {
                $onsets[] = [$at + $before, $rule['to'], $rule['from']];
            }
        }
    }
    usort($onsets, static fn(array $a, array $b): int => $a[0] <=> $b[0]);
    return $known[$key] = $onsets;
}

// A zone of PHP whose offset is always $offset seconds, less its seconds (PHP before 8.1.7 reads an offset with
// seconds as UTC).
function vtimezone_fixed_zone(int $offset): DateTimeZone
{
    $size = abs($offset);
    $sign = $offset < 0 ? '-' : '+';
    return new DateTimeZone(sprintf('%s%02d:%02d', $sign, intdiv($size, 3600), intdiv($size % 3600, 60)));
}
