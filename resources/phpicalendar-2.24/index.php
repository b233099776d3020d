<?php
// The calendar viewer's page: the events of the published calendars in a day, week, month or year view, as
// config.inc.php sets it up. Query parameters: view (day, week, month or year) and date (YYYYMMDD).

declare(strict_types=1);

foreach (['page_time', 'budget', 'day_numbers', 'zone_clock', 'zone_names', 'settings', 'ical_parse', 'ical_time',
          'vtimezone', 'recurrence', 'rdates', 'overrides', 'events', 'remote_calendar', 'file_names', 'calendars',
          'range', 'html', 'view_days', 'view_grid', 'view_month', 'view_year', 'page'] as $part) {
    require_once __DIR__ . '/lib/' . $part . '.php';
}

(static function (): void {
    $settings = viewer_settings(__DIR__ . '/config.inc.php');
    $range = range_request($_GET, $settings);
    $window = events_window($range['first'], range_end($range));
    $found = events_none();
    $calendars = calendars_load(__DIR__ . '/' . $settings['calendar_folder'], $settings,
        static function (string $text, int $calendar) use (&$found, $settings, $window): array {
            return events_read_calendar($found, $text, $calendar, $settings['zone'], $window);
        });
    $occurrences = events_ordered($found);
    unset($found);
    $view = match ($range['view']) {
        'day', 'week' => static fn() => view_grid($range, $occurrences, $calendars, $settings),
        'month' => static fn() => view_month($range, $occurrences, $calendars),
        default => static fn() => view_year($range, $occurrences, $calendars),
    };
    page_headers();
    page_render($range, $view, $calendars, $settings);
})();
