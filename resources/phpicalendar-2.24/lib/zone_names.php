<?php
// Zone names as calendar files and the settings write them, read as zones of PHP's database:
//
//   Europe/Paris                   a name PHP knows, as it stands
//   W. Europe Standard Time        a name Windows programs write (windows_zones.php)
//   SystemV/EST5EDT, Asia/Riyadh87 an old name of the settings' zone list that the database has since dropped
//
// Anything else is unknown (null): the caller decides what stands in for it.

// The dropped names of the settings' zone list, each as the zone the database linked it to; the solar-time
// zones of Riyadh (1987 to 1989) as Riyadh itself, the nearest.
const ZONE_RETIRED_NAMES = [
    'SystemV/AST4' => 'America/Puerto_Rico',
    'SystemV/AST4ADT' => 'America/Halifax',
    'SystemV/CST6' => 'America/Regina',
    'SystemV/CST6CDT' => 'America/Chicago',
    'SystemV/EST5' => 'America/Panama',
    'SystemV/EST5EDT' => 'America/New_York',
    'SystemV/HST10' => 'Pacific/Honolulu',
    'SystemV/MST7' => 'America/Phoenix',
    'SystemV/MST7MDT' => 'America/Denver',
    'SystemV/PST8' => 'Pacific/Pitcairn',
    'SystemV/PST8PDT' => 'America/Los_Angeles',
    'SystemV/YST9' => 'Pacific/Gambier',
    'SystemV/YST9YDT' => 'America/Anchorage',
    'Canada/East-Saskatchewan' => 'America/Regina',
    'Asia/Riyadh87' => 'Asia/Riyadh',
    'Asia/Riyadh88' => 'Asia/Riyadh',
    'Asia/Riyadh89' => 'Asia/Riyadh',
    'Mideast/Riyadh87' => 'Asia/Riyadh',
    'Mideast/Riyadh88' => 'Asia/Riyadh',
    'Mideast/Riyadh89' => 'Asia/Riyadh',
];

function zone_by_name(string $name): ?DateTimeZone
{
    static $windows = null;
    static $known = [];
    $name = trim($name);
    if ($name === '' || strlen($name) > 64 || preg_match('/[\x00-\x1f\x7f]/', $name)) {
        return null;
    }
    if (array_key_exists($name, $known)) {
        return $known[$name];
    }
    $windows ??= array_change_key_case(require __DIR__ . '/windows_zones.php', CASE_LOWER);
    $candidates = [$name, ZONE_RETIRED_NAMES[$name] ?? null, $windows[strtolower($name)] ?? null];
    $zone = null;
    foreach (array_filter($candidates) as $candidate) {
        // Only names of the database's own form reach PHP, which would read "+05:00" or "EST" as well.
        if (!preg_match('#^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*$#', $candidate)) {
            continue;
        }
        try {
            $zone = new DateTimeZone($candidate);
            break;
        } catch (Throwable $e) {
            // not a zone of the database: try the next reading
        }
    }
    return $known[$name] = $zone;
}
