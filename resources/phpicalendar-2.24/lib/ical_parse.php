<?php
// Reading iCalendar text into its calendar name and the properties of its events. Sample input:
//
//   BEGIN:VCALENDAR
//   X-WR-CALNAME:Work
//   BEGIN:VEVENT
//   DTSTART;TZID=Europe/Paris:20250114T100000
//   SUMMARY:Review\, room 2
//    continued on a folded line
//   END:VEVENT
//   END:VCALENDAR
//
// Lines end with CR LF or LF (a lone CR is taken as one too); a line that begins with a space or a TAB continues
// the line before it. Lines that are not "NAME[;PARAM=value...]:value" are skipped, as are the properties of
// components nested in an event (alarms). Time-zone definitions (VTIMEZONE) are read by vtimezone.php.

// Joins folded lines and returns the content lines.
function ical_unfold(string $text): array
{
    if (str_starts_with($text, "\xEF\xBB\xBF")) {
        $text = substr($text, 3);
    }
    $text = str_replace(["\r\n", "\r"], "\n", $text);
    $text = preg_replace("/\n[ \t]/", '', $text) ?? '';
    return explode("\n", $text);
}

// One content line as ['name' => 'DTSTART', 'params' => ['TZID' => 'Europe/Paris'], 'value' => '...'], or null.
function ical_content_line(string $line): ?array
{
    $param = '[A-Za-z0-9-]+=(?:"[^"]*"|[^";:,]*)(?:,(?:"[^"]*"|[^";:,]*))*';
    if (!preg_match('/^([A-Za-z0-9-]+)((?:;' . $param . ')*):(.*)$/s', $line, $m)) {
        return null;
    }
    $params = [];
    if ($m[2] !== '' && preg_match_all('/;([A-Za-z0-9-]+)=((?:"[^"]*"|[^";:,]*)(?:,(?:"[^"]*"|[^";:,]*))*)/', $m[2], $all, PREG_SET_ORDER)) {
        foreach ($all as $p) {
            $params[strtoupper($p[1])] = trim($p[2], '"');
        }
    }
    return ['name' => strtoupper($m[1]), 'params' => $params, 'value' => $m[3]];
}

// A TEXT value with its escapes undone: \n and \N are line breaks, \, \; and \\ the characters themselves.
function ical_unescape(string $value): string
{
    return preg_replace_callback('/\\\\(.)/s', static function (array $m): string {
        return ($m[1] === 'n' || $m[1] === 'N') ? "\n" : $m[1];
    }, $value) ?? $value;
}

// ['name' => X-WR-CALNAME or null, 'events' => [[PROPERTY => [line, ...], ...], ...],
//  'zones' => [TZID => zone of vtimezone.php, ...]].
function ical_parse(string $text): array
{
    $name = null;
    $events = [];
    $zones = [];
    $stack = [];
    $event = null;
    $zone = null; // the VTIMEZONE being read: its TZID and its parts
    $part = null; // the properties of its STANDARD or DAYLIGHT part being read
    foreach (ical_unfold($text) as $raw) {
        $line = ical_content_line($raw);
        if ($line === null) {
            continue;
        }
        $value = strtoupper(trim($line['value']));
        if ($line['name'] === 'BEGIN') {
            $stack[] = $value;
            if ($value === 'VEVENT' && $event === null && $zone === null) {
                $event = ['depth' => count($stack), 'props' => []];
            } elseif ($value === 'VTIMEZONE' && $event === null && $zone === null) {
                $zone = ['depth' => count($stack), 'id' => null, 'rules' => []];
            } elseif ($zone !== null && count($stack) === $zone['depth'] + 1
                && in_array($value, ['STANDARD', 'DAYLIGHT'], true)) {
                $part = [];
            }
            continue;
        }
        if ($line['name'] === 'END') {
            if ($event !== null && count($stack) === $event['depth'] && $value === 'VEVENT') {
                $events[] = $event['props'];
                $event = null;
            } elseif ($zone !== null && $part !== null && count($stack) === $zone['depth'] + 1) {
                $rule = vtimezone_rule($part);
                if ($rule !== null) {
                    $zone['rules'][] = $rule;
                }
                $part = null;
            } elseif ($zone !== null && count($stack) === $zone['depth']) {
                if ($zone['id'] !== null && $zone['rules'] && !isset($zones[$zone['id']])) {
                    $zones[$zone['id']] = ['id' => $zone['id'], 'rules' => $zone['rules']];
                }
                $zone = null;
            }
            array_pop($stack);
            continue;
        }
        if ($event !== null) {
            if (count($stack) === $event['depth']) {
                $event['props'][$line['name']][] = $line;
            }
        } elseif ($zone !== null) {
            if ($part !== null && count($stack) === $zone['depth'] + 1) {
                $part[$line['name']][] = $line;
            } elseif ($line['name'] === 'TZID' && count($stack) === $zone['depth']) {
                $zone['id'] = trim($line['value']);
            }
        } elseif ($line['name'] === 'X-WR-CALNAME' && $name === null && end($stack) === 'VCALENDAR') {
            $name = trim(ical_unescape($line['value']));
        }
    }
    return ['name' => ($name === null || $name === '') ? null : $name, 'events' => $events, 'zones' => $zones];
}
