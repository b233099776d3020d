<?php
// The calendars the page shows: every *.ics file of the calendar folder, found by listing it (no name ever comes
// from the request), then each remote address of the settings. The remote calendars are fetched first, all at
// once (remote_calendar.php), each within CALENDAR_REMOTE_SECONDS and the page's time, their bodies kept in
// temporary files. Then each text goes to the reader given (events.php), one calendar at a time, so that the page
// never holds two calendar texts, and the reader returns the name the calendar gives itself. A calendar is ['name' =>
// X-WR-CALNAME, else the file name without ".ics" as text (file_names.php) or "Remote calendar N", cut to
// VIEW_NAME_CHARACTERS, 'file' => file name, or null for a remote one, 'note' => what the page says of it: null, 'cut'
// (only its first CALENDAR_MAX_BYTES were read), 'unread' (the page lacked the memory to read it), 'late' (the page's
// time was spent before it was read), 'part' (the page's time was spent while it was read, after some of its
// occurrences in the view were computed), 'stopped' (the same, before any of them was), or for a remote calendar that
// could not be read why not (remote_fetch_all's reasons, 'address', 'forbidden' or 'not-calendar'), 'cut' => whether
// only its first CALENDAR_MAX_BYTES were read (also when the page's time cut it too), 'shown' => false for a calendar
// left out]. No part of a remote calendar's address reaches the page (it may carry a secret of its owner): one that
// does not name itself is numbered by its place among the remote addresses of the settings, counted from 1 whether or
// not the others could be read.

const CALENDAR_MAX_BYTES = 8 * 1024 * 1024;
// Each remote calendar may take 5 seconds in all; they are fetched at once, so that with its own work a page
// comes within its time (budget.php).
const CALENDAR_REMOTE_SECONDS = 5;
// Of a calendar that is not read, the bytes searched for its name.
const CALENDAR_NAME_BYTES = 65536;

// The calendars, in the order of their numbers: the shown ones first, the files then the remote ones, then those
// left out; $read(text, number of the calendar) reads one and returns ['name' => its own name or null, 'read' =>
// whether it could be read, 'occurrences' => how many of its occurrences in the view it found]. A calendar that
// is not read is named from its first CALENDAR_NAME_BYTES.
function calendars_load(string $folder, array $settings, callable $read): array
{
    $remotes = calendars_fetch_remotes($settings['webcals']);
    $shown = [];
    $left = [];
    foreach (calendars_local_files($folder) as $file) {
        $path = $folder . '/' . $file;
        if (page_time_spent()) {
            $left[] = calendars_left_out(calendars_stream_head($path), file_name_text($file), $file, 'late');
            continue;
        }
        $text = calendars_read_local($path);
        if ($text === null) {
            continue;
        }
        calendars_add($shown, $left, $text, $settings, file_name_text($file), $file, $read);
    }
    foreach ($remotes as $place => $remote) {
        $fallbackName = 'Remote calendar ' . ($place + 1);
        if ($remote['body'] === null || page_time_spent()) {
            $why = $remote['why'] ?? 'late';
            $head = $remote['body'] ?? $remote['partial'];
            $left[] = calendars_left_out($head === null ? '' : calendars_text_of($head, CALENDAR_NAME_BYTES),
                $fallbackName, null, $why === 'time' && $remote['page_time'] ? 'late' : $why, $remote['status']);
            continue;
        }
        $text = calendars_text_of($remote['body'], CALENDAR_MAX_BYTES);
        fclose($remote['body']);
        // An error page served with a success status is not a calendar.
        if (stripos($text, 'BEGIN:VCALENDAR') === false) {
            $left[] = calendars_left_out('', $fallbackName, null, 'not-calendar');
            continue;
        }
        calendars_add($shown, $left, $text, $settings, $fallbackName, null, $read, $remote['cut']);
    }
    return array_merge($shown, $left);
}

// Reads one calendar's text into the shown calendars, or, when nothing of it could be read, into those left out.
function calendars_add(array &$shown, array &$left, string $text, array $settings, string $fallbackName,
                       ?string $file, callable $read, bool $cut = false): void
{
    if (strlen($text) > CALENDAR_MAX_BYTES) {
        $text = substr($text, 0, CALENDAR_MAX_BYTES);
        $cut = true;
    }
    if ($settings['latin1']) {
        $text = calendars_latin1_to_utf8($text);
    }
    // A calendar the page lacks the memory to read is named from its first bytes.
    $head = substr($text, 0, CALENDAR_NAME_BYTES);
    $wasLate = page_time_ran_out();
    $result = $read($text, count($shown));
    unset($text);
    $own = $result['name'] ?? ($result['read'] ? null : calendars_head_name($head));
    $name = calendars_name($own ?? $fallbackName);
    // The page's time stopped its reading: it shows what it computed of the calendar, if anything.
    $stopped = !$wasLate && page_time_ran_out();
    $note = match (true) {
        !$result['read'] => 'unread',
        $stopped => $result['occurrences'] > 0 ? 'part' : 'stopped',
        $cut => 'cut',
        default => null,
    };
    $isShown = $note !== 'unread' && $note !== 'stopped';
    page_budget_calendar_read($isShown);
    if ($isShown) {
        $shown[] = ['name' => $name, 'file' => $file, 'note' => $note, 'cut' => $cut, 'shown' => true];
    } else {
        $left[] = ['name' => $name, 'file' => $file, 'note' => $note, 'cut' => $cut, 'shown' => false];
    }
}

// A calendar left out, named by its own name when $head (its first bytes) holds it.
function calendars_left_out(string $head, string $fallbackName, ?string $file, string $why, ?int $status = null): array
{
    return ['name' => calendars_name(calendars_head_name($head) ?? $fallbackName), 'file' => $file, 'note' => $why,
            'status' => $status, 'shown' => false];
}

// The name a calendar gives itself (X-WR-CALNAME) in $head, its first bytes, before its first event; or null.
// The last line of $head may be cut short, and is not read.
function calendars_head_name(string $head): ?string
{
    $text = ical_unfold($head);
    if (preg_match('/^BEGIN:VEVENT[ \t]*$/mi', $text, $event, PREG_OFFSET_CAPTURE)) {
        $text = substr($text, 0, $event[0][1]);
    } else {
        $end = strrpos($text, "\n");
        $text = $end === false ? '' : substr($text, 0, $end + 1);
    }
    return ical_parse($text)['name'];
}

// A calendar's name as the page prints it: cut to VIEW_NAME_CHARACTERS.
function calendars_name(string $name): string
{
    return html_cut($name, VIEW_NAME_CHARACTERS);
}

// The remote calendars of the settings, fetched at once: for each place in the list, remote_fetch_all's result
// with 'page_time' => whether its deadline was the page's own.
function calendars_fetch_remotes(array $webcals): array
{
    $results = [];
    $urls = [];
    $deadlines = [];
    $allowed = filter_var(ini_get('allow_url_fopen'), FILTER_VALIDATE_BOOLEAN);
    $pageDeadline = page_deadline();
    foreach (array_values($webcals) as $place => $address) {
        $url = calendars_remote_url($address);
        $results[$place] = ['body' => null, 'cut' => false, 'why' => null, 'status' => null, 'partial' => null,
                            'page_time' => false];
        if ($url === null || !$allowed) {
            $results[$place]['why'] = $url === null ? 'address' : 'forbidden';
            continue;
        }
        $urls[$place] = $url;
        $own = microtime(true) + CALENDAR_REMOTE_SECONDS;
        $deadlines[$place] = min($own, $pageDeadline);
        $results[$place]['page_time'] = $pageDeadline < $own;
    }
    foreach ($urls ? remote_fetch_all($urls, $deadlines, CALENDAR_MAX_BYTES) : [] as $place => $fetched) {
        $results[$place] = $fetched + $results[$place];
    }
    return $results;
}

// At most $bytes of a stream, from where it stands.
function calendars_text_of($stream, int $bytes): string
{
    $text = stream_get_contents($stream, $bytes);
    return $text === false ? '' : $text;
}

// The first bytes of a file, for its name.
function calendars_stream_head(string $path): string
{
    $text = file_get_contents($path, false, null, 0, CALENDAR_NAME_BYTES);
    return $text === false ? '' : $text;
}

// The names of the readable *.ics files of the folder, sorted; hidden files and everything else are left out.
function calendars_local_files(string $folder): array
{
    $names = is_dir($folder) ? scandir($folder) : false;
    if ($names === false) {
        return [];
    }
    $files = array_filter($names, static fn(string $name): bool => $name[0] !== '.'
        && preg_match('/\.ics$/i', $name) === 1 && is_file($folder . '/' . $name) && is_readable($folder . '/' . $name));
    sort($files, SORT_STRING);
    return array_values($files);
}

// The file's text, one byte more than CALENDAR_MAX_BYTES when it is longer (it is then cut), or null.
function calendars_read_local(string $path): ?string
{
    $text = file_get_contents($path, false, null, 0, CALENDAR_MAX_BYTES + 1);
    return $text === false ? null : $text;
}

// The address to fetch for a remote calendar: http and https as they stand, webcal read over http and webcals
// over https; anything else (files, other schemes) is refused.
function calendars_remote_url(string $address): ?string
{
    $address = preg_replace(['#^webcal://#i', '#^webcals://#i'], ['http://', 'https://'], trim($address)) ?? '';
    if (!preg_match('#^https?://[^/\s]+#i', $address) || preg_match('/[\s\x00-\x1f]/', $address)) {
        return null;
    }
    return $address;
}

// ISO 8859-1 bytes as UTF-8: every byte is the code point of the same number.
function calendars_latin1_to_utf8(string $text): string
{
    return preg_replace_callback('/[\x80-\xFF]/', static function (array $m): string {
        $byte = ord($m[0]);
        return chr(0xC0 | ($byte >> 6)) . chr(0x80 | ($byte & 0x3F));
    }, $text) ?? $text;
}
