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

// The text with its line ends made LF and its folded lines joined (one string: a calendar of 8 MB as an array of
// lines would take several times its size).
function ical_unfold(string $text): string
{
    if (str_starts_with($text, "\xEF\xBB\xBF")) {
        $text = substr($text, 3);
    }
    $text = str_replace(["\r\n", "\r"], "\n", $text);
    return preg_replace("/\n[ \t]/", '', $text) ?? '';
}

const ICAL_NAME_CHARACTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-';

// One content line as ['name' => 'DTSTART', 'params' => ['TZID' => 'Europe/Paris'], 'value' => '...'], or null.
function ical_content_line(string $line): ?array
{
    // Most lines carry no parameters: "NAME:value".
    $colon = strpos($line, ':');
    if ($colon > 0 && strspn($line, ICAL_NAME_CHARACTERS, 0, $colon) === $colon) {
        return ['name' => strtoupper(substr($line, 0, $colon)), 'params' => [], 'value' => substr($line, $colon + 1)];
    }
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

// The properties of an event the page reads; the others (descriptions, attendees, alarms' parts) are dropped as the
// event is read, so that what one event holds stays small whatever the file carries.
const ICAL_EVENT_PROPERTIES = ['UID', 'DTSTART', 'DTEND', 'DURATION', 'SUMMARY', 'STATUS', 'RRULE', 'EXDATE', 'RDATE',
                               'RECURRENCE-ID', 'SEQUENCE'];
// Properties whose value is a list: their lines with the same parameters are joined into one line, values comma
// separated (an event with 100,000 EXDATE lines holds one line). Of the others, the first line is kept.
const ICAL_LIST_PROPERTIES = ['EXDATE', 'RDATE'];

// Reads unfolded text (ical_unfold): returns ['name' => X-WR-CALNAME or null, 'zones' => [TZID => zone of
// vtimezone.php, ...]] and, when $onEvent is given, calls it for each event in turn with its properties
// [PROPERTY => [line, ...], ...] (ICAL_EVENT_PROPERTIES only); $onEvent returning false stops the reading. No
// event is kept: a caller that needs the file's zones for its events reads the text a second time. Reading stops
// where the page's time is spent.
function ical_parse(string $text, ?callable $onEvent = null): array
{
    $name = null;
    $zones = [];
    $stack = [];
    $event = null;
    $zone = null; // the VTIMEZONE being read: its TZID and its parts
    $part = null; // the properties of its STANDARD or DAYLIGHT part being read
    $wanted = array_flip(ICAL_EVENT_PROPERTIES);
    $lists = array_flip(ICAL_LIST_PROPERTIES);
    $length = strlen($text);
    $lines = 0;
    for ($at = 0; $at < $length; $at = $next + 1) {
        // Once the page's time is spent (budget.php), the rest of the text is left unread.
        if ((++$lines & 1023) === 0 && page_time_spent()) {
            break;
        }
        $next = strpos($text, "\n", $at);
        if ($next === false) {
            $next = $length;
        }
        $raw = substr($text, $at, $next - $at);
        // Inside an event that is not read, only its BEGIN and END lines matter.
        if ($event !== null && $onEvent === null && strncasecmp($raw, 'BEGIN', 5) !== 0
            && strncasecmp($raw, 'END', 3) !== 0) {
            continue;
        }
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
                if ($onEvent !== null && $onEvent($event['props']) === false) {
                    break;
                }
                $event = null;
            } elseif ($zone !== null && $part !== null && count($stack) === $zone['depth'] + 1) {
                $rule = vtimezone_rule($part);
                if ($rule !== null) {
                    $zone['rules'][] = $rule;
                }
                $part = null;
            } elseif ($zone !== null && count($stack) === $zone['depth']) {
                if ($zone['id'] !== null && $zone['rules'] && !isset($zones[$zone['id']])) {
                    $zones[$zone['id']] = vtimezone_zone($zone['id'], $zone['rules']);
                }
                $zone = null;
            }
            array_pop($stack);
            continue;
        }
        if ($event !== null) {
            if (count($stack) === $event['depth'] && isset($wanted[$line['name']])) {
                ical_event_property($event['props'], $line, isset($lists[$line['name']]));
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
    return ['name' => ($name === null || $name === '') ? null : $name, 'zones' => $zones];
}

// Adds one line to an event's properties: the first of a property, or for a list a line whose values join those
// of the line of the same parameters. Looking for that line, the page looks at its clock every
// VIEWER_PAGE_CLOCK_STRIDE lines of the property (an event may hold 200,000 EXDATE lines, each with parameters of
// its own); once its time is spent the line is left out (the event's lists are then not read: events.php).
function ical_event_property(array &$props, array $line, bool $list): void
{
    $name = $line['name'];
    if (!isset($props[$name])) {
        $props[$name] = [$line];
        return;
    }
    if (!$list) {
        return;
    }
    // By index, not by a copy of the lines: the joined value grows in place.
    foreach (array_keys($props[$name]) as $i) {
        if ($i > 0 && $i % VIEWER_PAGE_CLOCK_STRIDE === 0 && page_time_spent()) {
            return;
        }
        if ($props[$name][$i]['params'] === $line['params']) {
            $props[$name][$i]['value'] .= ',' . $line['value'];
            return;
        }
    }
    $props[$name][] = $line;
}
