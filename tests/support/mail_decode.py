"""Decodes one captured mail with Python's email package and prints a JSON object:
subject (decoded text), subject_raw, headers (list of [name, value]), content_type, charset,
transfer_encoding, body (the decoded payload read as Windows Latin 1), body_bytes_hex, raw_lines_ok
(every line of the raw message at most 998 bytes and ended by CR LF)."""
import email
import email.header
import email.policy
import json
import sys

raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.compat32)
parts = email.header.decode_header(msg["Subject"] or "")
subject = "".join(p.decode(c or "ascii") if isinstance(p, bytes) else p for p, c in parts)
payload = msg.get_payload(decode=True) or b""
lines = raw.split(b"\r\n")
out = {
    "subject": subject,
    "subject_raw": msg["Subject"],
    "headers": [[k, v] for k, v in msg.items()],
    "content_type": msg.get_content_type(),
    "charset": msg.get_param("charset"),
    "transfer_encoding": msg["Content-Transfer-Encoding"],
    "body": payload.decode("cp1252", "replace"),
    "body_bytes_hex": payload.hex(),
    "raw_lines_ok": all(len(l) <= 998 and b"\n" not in l and b"\r" not in l for l in lines),
}
print(json.dumps(out))
