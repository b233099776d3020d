<?php
// The names of calendar files as text. The publishing application names a file on an FTP server in the encoding
// its configuration speaks to that server (ISO Latin 1, Windows Latin 1 or Mac Roman) and a file in a local folder
// in UTF-8, and the server keeps the bytes as they came: "Réunions.ics" is R\xE9unions.ics in ISO and Windows
// Latin 1, R\x8Eunions.ics in Mac Roman. The page is UTF-8, and knows none of these encodings from the file alone:
// a name that is valid UTF-8 is read as UTF-8; another is read both as Windows Latin 1 (which ISO Latin 1's
// printable characters are part of) and as Mac Roman, and the reading that looks more like a name (more letters in
// the case they have in words, apostrophes, dashes) is taken, Windows Latin 1 when neither does.

// The characters of Windows Latin 1's bytes 0x80 to 0x9F (the others are ISO Latin 1's, the code point of the byte);
// the five bytes it leaves undefined stand for the control character of their number.
const FILE_NAME_WINDOWS_LATIN1 = [
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
];

// The characters of Mac Roman's bytes 0x80 to 0xFF.
const FILE_NAME_MAC_ROMAN = [
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
];

// The characters outside ASCII that names are written with, in a case they have in words (a capital where a word
// begins, or within one in capitals): the letters of ISO Latin 1, the apostrophe (a right quote), guillemets, and a
// dash, an ellipsis, a euro or a copyright sign apart from letters; then, counting half as much, the other letters
// of the Latin alphabets of Europe (Œ, š, ž ...), rarer in names.
const FILE_NAME_LETTER_IN_CASE = '(?:(?<!\p{L})\p{Lu}|(?<=\p{Lu})\p{Lu}(?!\p{Ll})|\p{Ll})';
const FILE_NAME_COMMON_CHARACTER = '/(?=[\x{C0}-\x{FF}])(?![\x{D7}\x{F7}])' . FILE_NAME_LETTER_IN_CASE
    . '|[\x{2019}\x{AB}\x{BB}]|(?<!\p{L})[\x{2013}\x{2014}\x{2026}\x{20AC}\x{A9}](?!\p{L})/u';
const FILE_NAME_RARER_CHARACTER = '/(?=[\x{100}-\x{17F}])' . FILE_NAME_LETTER_IN_CASE . '/u';

// The name a calendar file gives the calendar: its name without ".ics", as UTF-8 text.
function file_name_text(string $file): string
{
    $name = substr($file, 0, -4);
    if (preg_match('//u', $name) === 1) {
        return $name;
    }
    $windows = file_name_decoded($name, static fn(int $byte): int => FILE_NAME_WINDOWS_LATIN1[$byte - 0x80] ?? $byte);
    $mac = file_name_decoded($name, static fn(int $byte): int => FILE_NAME_MAC_ROMAN[$byte - 0x80]);
    return file_name_likeness($mac) > file_name_likeness($windows) ? $mac : $windows;
}

// Bytes of a one-byte encoding as UTF-8: ASCII as it is, each other byte as the character $character gives it.
function file_name_decoded(string $bytes, callable $character): string
{
    return preg_replace_callback('/[\x80-\xFF]/', static fn(array $m): string => file_name_utf8($character(ord($m[0]))),
        $bytes) ?? $bytes;
}

// A character of the Basic Multilingual Plane, from U+0080, as UTF-8.
function file_name_utf8(int $code): string
{
    if ($code < 0x800) {
        return chr(0xC0 | ($code >> 6)) . chr(0x80 | ($code & 0x3F));
    }
    return chr(0xE0 | ($code >> 12)) . chr(0x80 | (($code >> 6) & 0x3F)) . chr(0x80 | ($code & 0x3F));
}

// How much a UTF-8 name looks like one: its characters that names are written with, the rarer counting half.
function file_name_likeness(string $name): int
{
    $common = (int)preg_match_all(FILE_NAME_COMMON_CHARACTER, $name);
    return 2 * $common + (int)preg_match_all(FILE_NAME_RARER_CHARACTER, $name);
}
