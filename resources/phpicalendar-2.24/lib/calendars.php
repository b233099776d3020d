<?php
// The calendars the page shows: every *.ics file of the calendar folder, found by listing it (no name ever comes
// from the request), then each remote address of the settings that can be read in time. Each text goes to the
// reader given (events.php), one calendar at a time, so that the page never holds two calendar texts, and the
// reader returns the name the calendar gives itself. A calendar is ['name' => X-WR-CALNAME, else the file name
// without ".ics" or "Remote calendar N", 'file' => file name, or null for a remote one, 'note' => what the page
// says of it: null, 'cut' (only its first CALENDAR_MAX_BYTES were read) or 'unread' (the page lacked the memory
// to read it)]. No part of a remote calendar's address reaches the page (it may carry a secret of its owner): one
// that does not name itself is numbered by its place among the remote addresses of the settings, counted from 1
// whether or not the others could be read.

const CALENDAR_MAX_BYTES = 8 * 1024 * 1024;
// Each remote calendar may take 5 seconds in all, and all of them together 10, so that with its own work
// (bounded by its budget of dates) a page always comes within 15 seconds.
const CALENDAR_REMOTE_SECONDS = 5;
const CALENDAR_REMOTES_SECONDS = 10;

// The calendars, in the order of their numbers; $read(text, number of the calendar) reads one and returns
// ['name' => its own name or null, 'read' => whether it could be read].
function calendars_load(string $folder, array $settings, callable $read): array
{
    $calendars = [];
    foreach (calendars_local_files($folder) as $file) {
        $text = calendars_read_local($folder . '/' . $file);
        if ($text === null) {
            continue;
        }
        $cut = strlen($text) > CALENDAR_MAX_BYTES;
        if ($cut) {
            $text = substr($text, 0, CALENDAR_MAX_BYTES);
        }
        $calendar = calendars_make($text, $settings, substr($file, 0, -4), $file, $read, count($calendars));
        unset($text);
        $calendar['note'] ??= $cut ? 'cut' : null;
        $calendars[] = $calendar;
    }
    $remotesDeadline = microtime(true) + CALENDAR_REMOTES_SECONDS;
    foreach (array_values($settings['webcals']) as $place => $address) {
        $url = calendars_remote_url($address);
        $deadline = min(microtime(true) + CALENDAR_REMOTE_SECONDS, $remotesDeadline);
        $cut = false;
        $text = $url === null ? null : calendars_read_remote($url, $deadline, $cut);
        // An error page served with a success status is not a calendar.
        if ($text !== null && stripos($text, 'BEGIN:VCALENDAR') !== false) {
            $calendar = calendars_make($text, $settings, 'Remote calendar ' . ($place + 1), null, $read,
                count($calendars));
            $calendar['note'] ??= $cut ? 'cut' : null;
            $calendars[] = $calendar;
        }
    }
    return $calendars;
}

function calendars_make(string $text, array $settings, string $fallbackName, ?string $file, callable $read,
                        int $number): array
{
    if ($settings['latin1']) {
        $text = calendars_latin1_to_utf8($text);
    }
    $read = $read($text, $number);
    return ['name' => $read['name'] ?? $fallbackName, 'file' => $file, 'note' => $read['read'] ? null : 'unread'];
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

// The body of a remote calendar, or null when it cannot be read by $deadline (the page then goes on without it).
// The server's administrator may forbid reading addresses (allow_url_fopen): then none is read.
function calendars_read_remote(string $url, float $deadline, bool &$cut): ?string
{
    if (!filter_var(ini_get('allow_url_fopen'), FILTER_VALIDATE_BOOLEAN)) {
        return null;
    }
    return remote_fetch($url, $deadline, CALENDAR_MAX_BYTES, $cut);
}

// ISO 8859-1 bytes as UTF-8: every byte is the code point of the same number.
function calendars_latin1_to_utf8(string $text): string
{
    return preg_replace_callback('/[\x80-\xFF]/', static function (array $m): string {
        $byte = ord($m[0]);
        return chr(0xC0 | ($byte >> 6)) . chr(0x80 | ($byte & 0x3F));
    }, $text) ?? $text;
}
