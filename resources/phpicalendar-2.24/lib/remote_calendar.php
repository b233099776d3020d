<?php
// Remote calendars, read over HTTP or HTTPS with one deadline for the whole fetch: connection, TLS handshake,
// request, headers and body. A server that trickles a byte now and then cannot hold the page past it (a read
// time-out alone would restart with every byte). Sample exchange:
//
//   GET /team.ics HTTP/1.0                  HTTP/1.1 200 OK
//   Host: example.org                       Content-Type: text/calendar
//   Connection: close                       Content-Length: 1234
//                                           (blank line, then the calendar)
//
// Redirects are followed (at most REMOTE_MAX_REDIRECTS, http and https only); anything but a 200 page is no
// calendar. A user name and password in the address go to its server as Basic authentication. Of a page longer
// than the bytes asked for, the first of them are kept and the page is marked cut.

const REMOTE_MAX_REDIRECTS = 3;
const REMOTE_MAX_HEADER_BYTES = 65536;

// The page at $url, or null when it cannot be read before $deadline (microtime); a page larger than $maxBytes is
// cut to them, and $cut set.
function remote_fetch(string $url, float $deadline, int $maxBytes, bool &$cut = false): ?string
{
    set_error_handler(static fn(): bool => true);
    try {
        for ($hop = 0; $hop <= REMOTE_MAX_REDIRECTS; $hop++) {
            $response = remote_get($url, $deadline, $maxBytes);
            if ($response === null) {
                return null;
            }
            [$status, $headers, $body, $cut] = $response;
            if ($status >= 300 && $status < 400 && isset($headers['location'])) {
                $url = remote_redirect_target($url, $headers['location']);
                if ($url === null) {
                    return null;
                }
                continue;
            }
            return $status === 200 ? $body : null;
        }
        return null;
    } catch (Throwable $e) {
        return null;
    } finally {
        restore_error_handler();
    }
}

// [status, headers (lower-case names), body, whether the body was cut] of one GET, or null.
function remote_get(string $url, float $deadline, int $maxBytes): ?array
{
    $parts = parse_url($url);
    $scheme = strtolower($parts['scheme'] ?? '');
    if (!in_array($scheme, ['http', 'https'], true) || !isset($parts['host']) || $parts['host'] === '') {
        return null;
    }
    $host = $parts['host'];
    $port = (int)($parts['port'] ?? ($scheme === 'https' ? 443 : 80));
    $socket = remote_connect($scheme, $host, $port, $deadline);
    if ($socket === null) {
        return null;
    }
    try {
        $path = ($parts['path'] ?? '') === '' ? '/' : $parts['path'];
        $request = 'GET ' . $path . (isset($parts['query']) ? '?' . $parts['query'] : '') . " HTTP/1.0\r\n"
            . 'Host: ' . $host . (isset($parts['port']) ? ':' . $port : '') . "\r\n"
            . "User-Agent: calendar viewer\r\nAccept: text/calendar, */*\r\nConnection: close\r\n";
        if (isset($parts['user'])) {
            $request .= 'Authorization: Basic '
                . base64_encode(rawurldecode($parts['user']) . ':' . rawurldecode($parts['pass'] ?? '')) . "\r\n";
        }
        if (!remote_send($socket, $request . "\r\n", $deadline)) {
            return null;
        }
        $more = false;
        $reply = remote_receive($socket, $deadline, $maxBytes + REMOTE_MAX_HEADER_BYTES, $more);
        return $reply === null ? null : remote_response($reply, $maxBytes, $more);
    } finally {
        fclose($socket);
    }
}

// A connected, non-blocking socket (TLS set up for https), or null once the deadline has passed.
function remote_connect(string $scheme, string $host, int $port, float $deadline)
{
    $left = $deadline - microtime(true);
    if ($left <= 0) {
        return null;
    }
    $context = stream_context_create(['ssl' => ['peer_name' => trim($host, '[]'), 'SNI_enabled' => true]]);
    $socket = stream_socket_client("tcp://{$host}:{$port}", $errno, $error, $left, STREAM_CLIENT_CONNECT, $context);
    if ($socket === false) {
        return null;
    }
    stream_set_blocking($socket, false);
    while ($scheme === 'https') {
        $done = stream_socket_enable_crypto($socket, true, STREAM_CRYPTO_METHOD_TLS_CLIENT);
        if ($done === true) {
            break;
        }
        if ($done === false || !remote_wait($socket, false, $deadline)) {
            fclose($socket);
            return null;
        }
    }
    return $socket;
}

// Waits until the socket can be read (or written); false when the deadline comes first.
function remote_wait($socket, bool $write, float $deadline): bool
{
    $left = $deadline - microtime(true);
    if ($left <= 0) {
        return false;
    }
    $read = $write ? [] : [$socket];
    $writable = $write ? [$socket] : [];
    $none = [];
    $seconds = (int)$left;
    return stream_select($read, $writable, $none, $seconds, (int)(($left - $seconds) * 1e6)) > 0;
}

function remote_send($socket, string $bytes, float $deadline): bool
{
    while ($bytes !== '') {
        if (!remote_wait($socket, true, $deadline)) {
            return false;
        }
        $written = fwrite($socket, $bytes);
        if ($written === false) {
            return false;
        }
        $bytes = (string)substr($bytes, $written);
    }
    return true;
}

// Everything the server sends until it closes the connection, or null (deadline); once more than $maxBytes have
// come, what came and $more set.
function remote_receive($socket, float $deadline, int $maxBytes, bool &$more): ?string
{
    $reply = '';
    while (!feof($socket)) {
        if (!remote_wait($socket, false, $deadline)) {
            return null;
        }
        $chunk = fread($socket, 65536);
        if ($chunk === false) {
            return null;
        }
        $reply .= $chunk;
        if (strlen($reply) > $maxBytes) {
            $more = true;
            return $reply;
        }
    }
    return $reply;
}

// The reply cut into [status, headers, body, cut]; a chunked body is joined, a Content-Length one cut to it.
// With $more (the reply was not read to its end), and for a body longer than $maxBytes, the body is cut.
function remote_response(string $reply, int $maxBytes, bool $more): ?array
{
    $split = strpos($reply, "\r\n\r\n");
    if ($split === false || $split > REMOTE_MAX_HEADER_BYTES
        || !preg_match('#^HTTP/\d\.\d (\d{3})#', $reply, $status)) {
        return null;
    }
    $headers = [];
    foreach (array_slice(explode("\r\n", substr($reply, 0, $split)), 1) as $line) {
        $pair = explode(':', $line, 2);
        if (count($pair) === 2) {
            $headers[strtolower(trim($pair[0]))] = trim($pair[1]);
        }
    }
    $body = (string)substr($reply, $split + 4);
    if (strtolower($headers['transfer-encoding'] ?? '') === 'chunked') {
        $body = remote_unchunk($body, $more);
    } elseif (isset($headers['content-length']) && preg_match('/^\d{1,10}$/', $headers['content-length'])) {
        $body = (string)substr($body, 0, (int)$headers['content-length']);
    }
    if ($body === null) {
        return null;
    }
    $cut = $more || strlen($body) > $maxBytes;
    return [(int)$status[1], $headers, $cut ? (string)substr($body, 0, $maxBytes) : $body, $cut];
}

// The chunks of a chunked body joined; null when it lacks its final chunk, unless $unfinished (it was not read
// to its end), which gives the chunks that came.
function remote_unchunk(string $body, bool $unfinished): ?string
{
    $out = '';
    $at = 0;
    while (preg_match('/\G([0-9A-Fa-f]{1,8})[^\r\n]*\r\n/', $body, $m, 0, $at)) {
        $size = hexdec($m[1]);
        $at += strlen($m[0]);
        if ($size === 0) {
            return $out;
        }
        $out .= substr($body, $at, $size);
        $at += $size + 2;
    }
    return $unfinished ? $out : null;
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
