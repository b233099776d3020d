"""Loopback SMTP server for the tests: aiosmtpd on 127.0.0.1 and a free port.

Every accepted message is written to <dir>/mail-<n>.eml (the DATA bytes as received, dot-unstuffed) with
<dir>/mail-<n>.json beside it (sender, recipients, AUTH mechanism and login), each through a temporary name
and a rename, the JSON last. Prints "PORT <n>" on stdout once it listens.

  smtp_server.py DIR [--user U --password P] [--mechanisms PLAIN,LOGIN] [--reject-rcpt ADDRESS]
"""
import argparse
import asyncio
import json
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def write_atomic(path, data):
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.rename(tmp, path)


class Capture:
    def __init__(self, folder, reject):
        self.folder = folder
        self.reject = set(reject or [])
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.reject:
            return "550 5.1.1 Recipient refused by the test server"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "mail-%d" % self.count)
        write_atomic(base + ".eml", envelope.content)
        info = {
            "from": envelope.mail_from,
            "to": list(envelope.rcpt_tos),
            "mechanism": getattr(session, "test_mechanism", ""),
            "login": getattr(session, "test_login", ""),
        }
        write_atomic(base + ".json", json.dumps(info).encode("utf-8"))
        return "250 Message accepted"


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        if ok:
            session.test_mechanism = mechanism
            session.test_login = user
        return AuthResult(success=ok, handled=False)
    return authenticate


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--mechanisms", default="PLAIN,LOGIN")
    parser.add_argument("--reject-rcpt", action="append")
    args = parser.parse_args()

    handler = Capture(args.folder, args.reject_rcpt)
    options = {"decode_data": False, "auth_require_tls": False}
    if args.user:
        wanted = set(args.mechanisms.upper().split(","))
        options["authenticator"] = make_authenticator(args.user, args.password)
        options["auth_required"] = True
        options["auth_exclude_mechanism"] = [m for m in ("PLAIN", "LOGIN") if m not in wanted]

    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, hostname="test.invalid", **options),
                                      host="127.0.0.1", port=0)
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    # End with the test: stdin closes when the test process goes away.
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


if __name__ == "__main__":
    import logging
    logging.disable(logging.WARNING)
    asyncio.run(main())
