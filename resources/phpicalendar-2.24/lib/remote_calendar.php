<?php
// Remote calendars, read over HTTP or HTTPS all at once: each fetch is a non-blocking connection, and one
// stream_select loop drives them all, so that a slow server holds up only its own calendar. Each fetch has one
// deadline for the whole of it: connection, TLS handshake, request, headers and body; a server that trickles a
// byte now and then cannot hold it past that (a read time-out alone would restart with every byte). Sample
// exchange:
//
//   GET /team.ics HTTP/1.0                  HTTP/1.1 200 OK
//   Host: example.org                       Content-Type: text/calendar
//   Connection: close                       Content-Length: 1234
//                                           (blank line, then the calendar)
//
// A body is framed as HTTP/1.1 says (RFC 9112 6.3): by chunks, by its length, or by the server's orderly close:
//
//   Transfer-Encoding: chunked              3e8;name=value     a size in hex digits (leading zeros too), an
//   (also "identity, chunked"; any          (1000 bytes)       optional extension, then that many bytes and
//   Content-Length is then ignored)         0                  CR LF; a size of 0 is the last chunk (its trailer
//                                                              fields are not read)
//   Content-Length: 1234                    (also "001234", or "1234, 1234": a list of equal values)
//   neither (or Transfer-Encoding:          the bytes up to the close
//   identity)
//
// A reply framed in any other way (another transfer coding, lengths that differ or are not digits, a chunk whose
// size line or end is not as above, a Transfer-Encoding in an HTTP/1.0 reply) is broken: the page cannot tell
// where its body ends. A field line folded onto the next (that begins with a space or a TAB) is part of the field
// before it.
//
// Redirects are followed (at most REMOTE_MAX_REDIRECTS, http and https only); anything but a 200 page is no
// calendar. A user name and password in the address go to its server as Basic authentication. Bodies go to
// temporary files as they come (php://temp keeps no more than REMOTE_MEMORY_BYTES of one in memory), so that the
// page holds no calendar text while it waits. Of a page longer than the bytes asked for, the first of them are
// kept and the page is marked cut. (A host name is looked up before its connection starts, as PHP does, without
// a deadline of its own.)

const REMOTE_MAX_REDIRECTS = 3;
const REMOTE_MAX_HEADER_BYTES = 65536;
const REMOTE_READ_BYTES = 65536;
const REMOTE_MEMORY_BYTES = 65536;
// The longest chunk size line read, extension included.
const REMOTE_MAX_CHUNK_LINE_BYTES = 65536;

// Fetches the pages at $urls (key => address) at once, each by its own deadline (key => microtime). For each key:
// ['body' => the page, a stream at its start, or null; 'cut' => whether only its first $maxBytes were kept;
// 'why' => null, or why it could not be read: 'unreachable', 'time' (its deadline came first), 'status' (a
// status other than 200, in 'status'), 'redirects' (too many, or to an address not read), 'broken' (a reply
// that is not HTTP, whose body's framing cannot be read, or that ended before its announced length or its last
// chunk, or by a reset); 'partial' => what came of the body of a page not read, or null].
function remote_fetch_all(array $urls, array $deadlines, int $maxBytes): array
{
    set_error_handler(static fn(): bool => true);
    try {
        $fetches = [];
        foreach ($urls as $key => $url) {
            $fetch = ['url' => $url, 'hops' => 0, 'deadline' => $deadlines[$key], 'socket' => null, 'phase' => 'done',
                      'spool' => null, 'why' => null, 'status' => null, 'cut' => false];
            remote_start($fetch);
            $fetches[$key] = $fetch;
        }
        remote_loop($fetches, $maxBytes);
        $results = [];
        foreach ($fetches as $key => $fetch) {
            $results[$key] = remote_result($fetch);
        }
        return $results;
    } finally {
        restore_error_handler();
    }
}

// Runs the fetches until each is done or past its deadline.
function remote_loop(array &$fetches, int $maxBytes): void
{
    while (true) {
        $now = microtime(true);
        $read = [];
        $write = [];
        $next = null;
        foreach ($fetches as $key => &$fetch) {
            if ($fetch['phase'] === 'done') {
                continue;
            }
            if ($now >= $fetch['deadline']) {
                remote_fail($fetch, 'time');
                continue;
            }
            $next = $next === null ? $fetch['deadline'] : min($next, $fetch['deadline']);
            if ($fetch['phase'] === 'connect' || $fetch['phase'] === 'send') {
                $write[$key] = $fetch['socket'];
            } else {
                $read[$key] = $fetch['socket'];
            }
        }
        unset($fetch);
        if ($next === null) {
            return;
        }
        $left = max(0.0, $next - $now);
        $none = [];
        $seconds = (int)$left;
        if (stream_select($read, $write, $none, $seconds, (int)(($left - $seconds) * 1e6)) === false) {
            foreach ($fetches as &$fetch) {
                if ($fetch['phase'] !== 'done') {
                    remote_fail($fetch, 'broken');
                }
            }
            return;
        }
        foreach (array_keys($write) as $key) {
            remote_writable($fetches[$key]);
        }
        foreach (array_keys($read) as $key) {
            remote_readable($fetches[$key], $maxBytes);
        }
    }
}

// Starts (or, after a redirect, starts again) the connection of a fetch to its address.
function remote_start(array &$fetch): void
{
    $parts = parse_url($fetch['url']);
    $scheme = strtolower(is_array($parts) ? ($parts['scheme'] ?? '') : '');
    if (!in_array($scheme, ['http', 'https'], true) || !isset($parts['host']) || $parts['host'] === '') {
        remote_fail($fetch, $fetch['hops'] > 0 ? 'redirects' : 'unreachable');
        return;
    }
    $host = $parts['host'];
    $port = (int)($parts['port'] ?? ($scheme === 'https' ? 443 : 80));
    $path = ($parts['path'] ?? '') === '' ? '/' : $parts['path'];
    $request = 'GET ' . $path . (isset($parts['query']) ? '?' . $parts['query'] : '') . " HTTP/1.0\r\n"
        . 'Host: ' . $host . (isset($parts['port']) ? ':' . $port : '') . "\r\n"
        . "User-Agent: calendar viewer\r\nAccept: text/calendar, */*\r\nConnection: close\r\n";
    if (isset($parts['user'])) {
        $request .= 'Authorization: Basic '
            . base64_encode(rawurldecode($parts['user']) . ':' . rawurldecode($parts['pass'] ?? '')) . "\r\n";
    }
    $left = $fetch['deadline'] - microtime(true);
    if ($left <= 0) {
        remote_fail($fetch, 'time');
        return;
    }
    $context = stream_context_create(['ssl' => ['peer_name' => trim($host, '[]'), 'SNI_enabled' => true]]);
    $socket = stream_socket_client("tcp://{$host}:{$port}", $errno, $error, $left,
        STREAM_CLIENT_CONNECT | STREAM_CLIENT_ASYNC_CONNECT, $context);
    if ($socket === false) {
        remote_fail($fetch, 'unreachable');
        return;
    }
    stream_set_blocking($socket, false);
    $fetch['socket'] = $socket;
    $fetch['tls'] = $scheme === 'https';
    $fetch['phase'] = 'connect';
    $fetch['out'] = $request . "\r\n";
    $fetch['in'] = '';
    if ($fetch['spool'] === null) {
        $fetch['spool'] = fopen('php://temp/maxmemory:' . REMOTE_MEMORY_BYTES, 'w+b');
    } else {
        ftruncate($fetch['spool'], 0);
        rewind($fetch['spool']);
    }
    $fetch['bytes'] = 0;
}

function remote_writable(array &$fetch): void
{
    if ($fetch['phase'] === 'connect') {
        // A connection that failed is writable too, but has no peer.
        if (stream_socket_get_name($fetch['socket'], true) === false) {
            remote_fail($fetch, 'unreachable');
            return;
        }
        $fetch['phase'] = $fetch['tls'] ? 'tls' : 'send';
        if ($fetch['tls']) {
            remote_handshake($fetch);
        }
        return;
    }
    $written = fwrite($fetch['socket'], $fetch['out']);
    if ($written === false) {
        remote_fail($fetch, 'unreachable');
        return;
    }
    $fetch['out'] = (string)substr($fetch['out'], $written);
    if ($fetch['out'] === '') {
        $fetch['phase'] = 'head';
    }
}

// One step of the TLS handshake; the request follows once it is done.
function remote_handshake(array &$fetch): void
{
    $done = stream_socket_enable_crypto($fetch['socket'], true, STREAM_CRYPTO_METHOD_TLS_CLIENT);
    if ($done === true) {
        $fetch['phase'] = 'send';
    } elseif ($done === false) {
        remote_fail($fetch, 'unreachable');
    }
}

function remote_readable(array &$fetch, int $maxBytes): void
{
    if ($fetch['phase'] === 'tls') {
        remote_handshake($fetch);
        return;
    }
    if ($fetch['phase'] !== 'head' && $fetch['phase'] !== 'body') {
        return;
    }
    $bytes = fread($fetch['socket'], REMOTE_READ_BYTES);
    if ($bytes === false) {
        remote_fail($fetch, 'broken');
        return;
    }
    if ($bytes === '') {
        if (feof($fetch['socket'])) {
            remote_closed($fetch);
        }
        return;
    }
    if ($fetch['phase'] === 'head') {
        remote_head($fetch, $bytes, $maxBytes);
    } else {
        remote_body($fetch, $bytes, $maxBytes);
    }
}

// Bytes of the header block; once it is whole, the status decides: a redirect starts again, a 200 page goes on
// with its body.
function remote_head(array &$fetch, string $bytes, int $maxBytes): void
{
    $fetch['in'] .= $bytes;
    $split = strpos($fetch['in'], "\r\n\r\n");
    if ($split === false || $split > REMOTE_MAX_HEADER_BYTES) {
        if ($split !== false || strlen($fetch['in']) > REMOTE_MAX_HEADER_BYTES) {
            remote_fail($fetch, 'broken');
        }
        return;
    }
    if (!preg_match('#^HTTP/(\d\.\d) (\d{3})#', $fetch['in'], $status)) {
        remote_fail($fetch, 'broken');
        return;
    }
    $fields = remote_fields(array_slice(explode("\r\n", substr($fetch['in'], 0, $split)), 1));
    $rest = (string)substr($fetch['in'], $split + 4);
    $fetch['in'] = '';
    $code = (int)$status[2];
    if ($code >= 300 && $code < 400 && isset($fields['location'])) {
        fclose($fetch['socket']);
        $fetch['socket'] = null;
        $target = remote_redirect_target($fetch['url'], end($fields['location']));
        if ($target === null || ++$fetch['hops'] > REMOTE_MAX_REDIRECTS) {
            remote_fail($fetch, 'redirects');
            return;
        }
        $fetch['url'] = $target;
        remote_start($fetch);
        return;
    }
    if ($code !== 200) {
        $fetch['status'] = $code;
        remote_fail($fetch, 'status');
        return;
    }
    $framing = remote_framing($fields, $status[1]);
    if ($framing === null) {
        remote_fail($fetch, 'broken');
        return;
    }
    $fetch['phase'] = 'body';
    $fetch['mode'] = $framing['mode'];
    $fetch['chunk'] = null; // bytes left of the chunk being read; null: its size line comes next
    $fetch['left'] = $framing['length']; // bytes left of a body of announced length
    if ($fetch['mode'] === 'length' && $fetch['left'] === 0) {
        remote_done($fetch);
    } elseif ($rest !== '') {
        remote_body($fetch, $rest, $maxBytes);
    }
}

// The header fields of a reply from its lines after the status line, as name => its values in order (a field may
// come on several lines). A line that begins with a space or a TAB continues the field before it (an obsolete
// fold, RFC 9112 5.2): it joins that field's value after a space; one before any field is passed over.
function remote_fields(array $lines): array
{
    $fields = [];
    $last = null; // the name of the field of the line before
    foreach ($lines as $line) {
        if ($line !== '' && ($line[0] === ' ' || $line[0] === "\t")) {
            if ($last !== null) {
                $at = count($fields[$last]) - 1;
                $fields[$last][$at] = trim($fields[$last][$at] . ' ' . ltrim($line, " \t"), " \t");
            }
            continue;
        }
        $pair = explode(':', $line, 2);
        $last = null;
        if (count($pair) === 2) {
            $last = strtolower(trim($pair[0]));
            $fields[$last][] = trim($pair[1], " \t");
        }
    }
    return $fields;
}

// How the body of a reply is framed, from its header fields (name => values) and its HTTP version ("1.1"):
// ['mode' => 'chunked', 'length' or 'close', 'length' => the bytes announced, or null]; null when the page cannot
// tell where the body ends, as in an HTTP/1.0 reply with a Transfer-Encoding (RFC 9112 6.1: its framing is faulty).
function remote_framing(array $fields, string $version): ?array
{
    if (isset($fields['transfer-encoding']) && version_compare($version, '1.1', '<')) {
        return null;
    }
    if (isset($fields['transfer-encoding'])) {
        // The codings in the order they were applied; identity changes nothing. Only chunked is read, and the
        // chunks then end the body whatever Content-Length says.
        $codings = [];
        foreach (explode(',', implode(',', $fields['transfer-encoding'])) as $coding) {
            $coding = strtolower(trim($coding, " \t"));
            if ($coding !== '') {
                $codings[] = $coding;
            }
        }
        $applied = array_values(array_diff($codings, ['identity']));
        if ($codings === [] || ($applied !== [] && $applied !== ['chunked'])) {
            return null;
        }
        return ['mode' => $applied === [] ? 'close' : 'chunked', 'length' => null];
    }
    if (!isset($fields['content-length'])) {
        return ['mode' => 'close', 'length' => null];
    }
    // One length, however often it is given ("1234, 1234", or on two lines), with leading zeros or without.
    $digits = null;
    foreach (explode(',', implode(',', $fields['content-length'])) as $value) {
        $value = trim($value, " \t");
        if (!preg_match('/^\d+$/D', $value)) {
            return null;
        }
        $value = ltrim($value, '0');
        if ($digits !== null && $value !== $digits) {
            return null;
        }
        $digits = $value;
    }
    return ['mode' => 'length', 'length' => remote_whole_number($digits, 10)];
}

// A number of digits in base 10 or 16 without leading zeros ('' is 0); PHP_INT_MAX for one too large for an int
// (the page reads no more than its limit of it anyway).
function remote_whole_number(string $digits, int $base): int
{
    if (strlen($digits) > ($base === 16 ? 15 : 18)) {
        return PHP_INT_MAX;
    }
    return $base === 16 ? (int)hexdec($digits) : (int)$digits;
}

// Bytes of the body: spooled as they stand, to the length announced, or as chunks.
function remote_body(array &$fetch, string $bytes, int $maxBytes): void
{
    if ($fetch['mode'] === 'close') {
        remote_spool($fetch, $bytes, $maxBytes);
        return;
    }
    if ($fetch['mode'] === 'length') {
        $bytes = (string)substr($bytes, 0, $fetch['left']);
        $fetch['left'] -= strlen($bytes);
        if (remote_spool($fetch, $bytes, $maxBytes) && $fetch['left'] === 0) {
            remote_done($fetch);
        }
        return;
    }
    $fetch['in'] .= $bytes;
    remote_chunks($fetch, $maxBytes);
}

// The chunks that have come whole, or in part, of a chunked body: each a size line, that many bytes, CR LF.
function remote_chunks(array &$fetch, int $maxBytes): void
{
    while ($fetch['phase'] === 'body') {
        if ($fetch['chunk'] === null) {
            $end = strpos($fetch['in'], "\r\n");
            if ($end === false || $end > REMOTE_MAX_CHUNK_LINE_BYTES) {
                if ($end !== false || strlen($fetch['in']) > REMOTE_MAX_CHUNK_LINE_BYTES) {
                    remote_fail($fetch, 'broken');
                }
                return;
            }
            $size = remote_chunk_size(substr($fetch['in'], 0, $end));
            if ($size === null) {
                remote_fail($fetch, 'broken');
                return;
            }
            $fetch['in'] = (string)substr($fetch['in'], $end + 2);
            if ($size === 0) {
                remote_done($fetch);
                return;
            }
            $fetch['chunk'] = $size;
            continue;
        }
        $take = min($fetch['chunk'], strlen($fetch['in']));
        if ($take > 0) {
            if (!remote_spool($fetch, substr($fetch['in'], 0, $take), $maxBytes)) {
                return;
            }
            $fetch['in'] = (string)substr($fetch['in'], $take);
            $fetch['chunk'] -= $take;
        }
        if ($fetch['chunk'] > 0 || strlen($fetch['in']) < 2) {
            return;
        }
        // A chunk that carries more bytes than its size says ends in something else.
        if (!str_starts_with($fetch['in'], "\r\n")) {
            remote_fail($fetch, 'broken');
            return;
        }
        $fetch['in'] = (string)substr($fetch['in'], 2);
        $fetch['chunk'] = null;
    }
}

// The size a chunk's size line gives ("3e8", "00000003E8", "3e8;name=value"), or null for a line that is not
// one.
function remote_chunk_size(string $line): ?int
{
    if (!preg_match('/^([0-9A-Fa-f]+)(?:[ \t]*;[^\r\n]*)?$/D', $line, $size)) {
        return null;
    }
    return remote_whole_number(ltrim($size[1], '0'), 16);
}

// Writes body bytes to the fetch's file; false when the page is complete (cut at $maxBytes) or failed.
function remote_spool(array &$fetch, string $bytes, int $maxBytes): bool
{
    $room = $maxBytes - $fetch['bytes'];
    $over = strlen($bytes) > $room;
    if ($over) {
        $bytes = substr($bytes, 0, $room);
    }
    if ($bytes !== '' && fwrite($fetch['spool'], $bytes) !== strlen($bytes)) {
        remote_fail($fetch, 'broken');
        return false;
    }
    $fetch['bytes'] += strlen($bytes);
    if ($over) {
        $fetch['cut'] = true;
        remote_done($fetch);
        return false;
    }
    return true;
}

// The server closed the connection in order: the end of a body that runs to the close (no length announced, not
// chunked). A close before the announced length or the last chunk leaves the reply incomplete, as a reset does
// (fread fails then).
function remote_closed(array &$fetch): void
{
    if ($fetch['phase'] === 'body' && $fetch['mode'] === 'close') {
        remote_done($fetch);
    } else {
        remote_fail($fetch, 'broken');
    }
}

function remote_done(array &$fetch): void
{
    if ($fetch['socket'] !== null) {
        fclose($fetch['socket']);
        $fetch['socket'] = null;
    }
    rewind($fetch['spool']);
    $fetch['phase'] = 'done';
}

function remote_fail(array &$fetch, string $why): void
{
    if ($fetch['socket'] !== null) {
        fclose($fetch['socket']);
        $fetch['socket'] = null;
    }
    if ($fetch['spool'] !== null) {
        rewind($fetch['spool']);
    }
    $fetch['why'] = $why;
    $fetch['phase'] = 'done';
}

function remote_result(array $fetch): array
{
    $ok = $fetch['why'] === null && $fetch['spool'] !== null;
    return ['body' => $ok ? $fetch['spool'] : null, 'cut' => $ok && $fetch['cut'], 'why' => $ok ? null : $fetch['why'],
            'status' => $fetch['status'], 'partial' => $ok ? null : $fetch['spool']];
}

// The address a Location header leads to (absolute, or a path on the same server), or null.
function remote_redirect_target(string $from, string $location): ?string
{
    if (preg_match('#^https?://#i', $location)) {
        return $location;
    }
    if (!str_starts_with($location, '/') || str_starts_with($location, '//')) {
        return null;
    }
    $parts = parse_url($from);
    $login = isset($parts['user']) ? $parts['user'] . (isset($parts['pass']) ? ':' . $parts['pass'] : '') . '@' : '';
    return $parts['scheme'] . '://' . $login . $parts['host'] . (isset($parts['port']) ? ':' . $parts['port'] : '')
        . $location;
}
