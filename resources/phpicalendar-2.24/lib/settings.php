<?php
// The viewer's settings: config.inc.php read in a scope of its own, every value checked and brought into range.
// A missing, broken or odd setting takes its default; nothing here can stop the page.

const VIEWER_VIEWS = ['day', 'week', 'month', 'year'];
const VIEWER_WEEK_DAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

// The raw assignments of the settings file, or an empty array when it cannot be read.
function viewer_read_config_file(string $file): array
{
    if (!is_file($file) || !is_readable($file)) {
        return [];
    }
    // Whatever the file prints (a stray line after its closing tag) stays out of the page.
    ob_start();
    try {
        return (static function (string $__file): array {
            include $__file;
            unset($__file);
            return get_defined_vars();
        })($file);
    } catch (Throwable $e) {
        return [];
    } finally {
        ob_end_clean();
    }
}

function viewer_text_setting(array $raw, string $name, string $default): string
{
    $value = $raw[$name] ?? $default;
    return is_string($value) || is_int($value) ? trim((string)$value) : $default;
}

// An hour written 'HHMM' ('0700'), as minutes after midnight; null when it is not one.
function viewer_hour_minutes(string $text): ?int
{
    if (!preg_match('/^([01][0-9]|2[0-3])([0-5][0-9])$/', $text, $m)) {
        return null;
    }
    return (int)$m[1] * 60 + (int)$m[2];
}

// The zone events are shown in: the named one (zone_names.php), else the server's own; an unknown name ("Same
// as Server" among them) keeps the server's zone.
function viewer_time_zone(string $name): DateTimeZone
{
    $zone = zone_by_name($name);
    if ($zone !== null) {
        return $zone;
    }
    // PHP warns about a date.timezone setting it does not know, and then uses UTC.
    set_error_handler(static fn(): bool => true);
    try {
        return new DateTimeZone(date_default_timezone_get());
    } catch (Throwable $e) {
        return new DateTimeZone('UTC');
    } finally {
        restore_error_handler();
    }
}

// 1 (Monday) to 7 (Sunday), as PHP's 'N' format counts; the old misspelt "Thuesday" is Tuesday.
function viewer_week_day_number(string $name): int
{
    $name = strtolower($name);
    if ($name === 'thuesday') {
        return 2;
    }
    foreach (VIEWER_WEEK_DAYS as $i => $day) {
        if (strtolower($day) === $name) {
            return $i + 1;
        }
    }
    return 1;
}

// The calendar folder is a plain child of the viewer's folder, never a path leading elsewhere.
function viewer_folder_name(string $name): string
{
    return preg_match('/^[A-Za-z0-9_-][A-Za-z0-9_.-]*$/', $name) ? $name : 'calendars';
}

function viewer_settings(string $configFile): array
{
    $raw = viewer_read_config_file($configFile);

    $view = strtolower(viewer_text_setting($raw, 'default_view', 'week'));
    $weekLength = viewer_text_setting($raw, 'week_length', '7');
    $dayStart = viewer_hour_minutes(viewer_text_setting($raw, 'day_start', '0700')) ?? 7 * 60;
    $dayEnd = viewer_hour_minutes(viewer_text_setting($raw, 'day_end', '2300')) ?? 23 * 60;
    if ($dayEnd <= $dayStart) {
        $dayEnd = 24 * 60;
    }
    $grid = viewer_text_setting($raw, 'gridLength', '15');
    $charset = strtolower(viewer_text_setting($raw, 'charset', 'UTF-8'));
    $webcals = $raw['list_webcals'] ?? [];

    return [
        'view' => in_array($view, VIEWER_VIEWS, true) ? $view : 'week',
        'week_start' => viewer_week_day_number(viewer_text_setting($raw, 'week_start_day', 'Monday')),
        'week_length' => preg_match('/^\d{1,2}$/', $weekLength) ? max(1, min(9, (int)$weekLength)) : 7,
        'day_start' => $dayStart,
        'day_end' => $dayEnd,
        'grid' => in_array($grid, ['15', '30', '45', '60'], true) ? (int)$grid : 15,
        'latin1' => in_array($charset, ['iso-8859-1', 'iso8859-1', 'latin1'], true),
        'zone' => viewer_time_zone(viewer_text_setting($raw, 'timezone', '')),
        'downloads' => strtolower(viewer_text_setting($raw, 'support_ical', 'no')) === 'yes',
        'calendar_folder' => viewer_folder_name(viewer_text_setting($raw, 'calendar_path', 'calendars')),
        'webcals' => is_array($webcals) ? array_values(array_filter($webcals, 'is_string')) : [],
    ];
}
