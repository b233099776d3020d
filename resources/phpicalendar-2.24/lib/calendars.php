<?php
// The calendars the page shows: every *.ics file of the calendar folder, found by listing it (no name ever comes
// from the request), then each remote address of the settings that can be read. A calendar is
// ['name' => X-WR-CALNAME or the file name without ".ics", 'file' => file name or null, 'url' => address or null,
//  'events' => parsed events].

const CALENDAR_MAX_BYTES = 8 * 1024 * 1024;
const CALENDAR_REMOTE_TIMEOUT = 5;

function calendars_load(string $folder, array $settings): array
{
    $calendars = [];
    foreach (calendars_local_files($folder) as $file) {
        $text = calendars_read_local($folder . '/' . $file);
        if ($text !== null) {
            $calendars[] = calendars_make($text, $settings, substr($file, 0, -4), $file, null);
        }
    }
    foreach ($settings['webcals'] as $address) {
        $url = calendars_remote_url($address);
        $text = $url === null ? null : calendars_read_remote($url);
        // An error page served with a success status is not a calendar.
        if ($text !== null && stripos($text, 'BEGIN:VCALENDAR') !== false) {
            $path = (string)parse_url($url, PHP_URL_PATH);
            $calendars[] = calendars_make($text, $settings, preg_replace('/\.ics$/i', '', basename($path)) ?: (string)parse_url($url, PHP_URL_HOST), null, $url);
        }
    }
    return $calendars;
}

function calendars_make(string $text, array $settings, string $fallbackName, ?string $file, ?string $url): array
{
    if ($settings['latin1']) {
        $text = calendars_latin1_to_utf8($text);
    }
    $parsed = ical_parse($text);
    return ['name' => $parsed['name'] ?? $fallbackName, 'file' => $file, 'url' => $url, 'events' => $parsed['events']];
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

function calendars_read_local(string $path): ?string
{
    $text = file_get_contents($path, false, null, 0, CALENDAR_MAX_BYTES);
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

// The body of a remote calendar, or null when it cannot be read quickly (the page then goes on without it).
function calendars_read_remote(string $url): ?string
{
    if (!filter_var(ini_get('allow_url_fopen'), FILTER_VALIDATE_BOOLEAN)) {
        return null;
    }
    $context = stream_context_create([
        'http' => ['timeout' => CALENDAR_REMOTE_TIMEOUT, 'max_redirects' => 3, 'ignore_errors' => false,
                   'user_agent' => 'calendar viewer'],
    ]);
    set_error_handler(static fn(): bool => true);
    try {
        $stream = fopen($url, 'rb', false, $context);
        if ($stream === false) {
            return null;
        }
        stream_set_timeout($stream, CALENDAR_REMOTE_TIMEOUT);
        $text = stream_get_contents($stream, CALENDAR_MAX_BYTES);
        fclose($stream);
        return $text === false ? null : $text;
    } catch (Throwable $e) {
        return null;
    } finally {
        restore_error_handler();
    }
}

// ISO 8859-1 bytes as UTF-8: every byte is the code point of the same number.
function calendars_latin1_to_utf8(string $text): string
{
    return preg_replace_callback('/[\x80-\xFF]/', static function (array $m): string {
        $byte = ord($m[0]);
        return chr(0xC0 | ($byte >> 6)) . chr(0x80 | ($byte & 0x3F));
    }, $text) ?? $text;
}
