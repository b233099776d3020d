<?php
// Settings of the calendar viewer. The publishing application rewrites the assignments below from its Setup
// tab; keep each of them on one line of its own, with its spacing, so that it still finds them.

// The view a visitor sees first: 'day', 'week', 'month' or 'year'.
$default_view 			= 'day';

// The language of the pages. This viewer shows English whatever is set here.
$language 				= 'English';

// The first day of a week in the week and month views: 'Monday' to 'Sunday'.
$week_start_day 		= 'Sunday';

// How many days the week view shows, from '2' to '9'.
$week_length			= '7';

// The first and the last hour of the day grid, as 'HHMM' from '0000' to '2300'.
$day_start 				= '0700';
$day_end				= '2300';

// The minutes between two rows of the day grid: '15', '30', '45' or '60'.
$gridLength 			= '15';

// The character set the calendar files are written in: 'UTF-8' or 'iso-8859-1'.
$charset				= 'UTF-8';

// The time zone events are shown in, a name such as 'Europe/Paris'; empty: the web server's own zone.
$timezone					= '';

// 'yes' offers a link to download each calendar file.
$support_ical			= 'no';

// The folder, beside this file, that holds the published calendar files (*.ics).
$calendar_path = 'calendars';

// Addresses of calendars kept on other servers (http, https or webcal), one line each:
// $list_webcals[] = 'https://example.org/team.ics';
$list_webcals = array();

?>
