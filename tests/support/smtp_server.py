"""Loopback SMTP server for the tests: aiosmtpd on 127.0.0.1 and a free port.

Every accepted message is written to <dir>/mail-<n>.eml (the DATA bytes as received, dot-unstuffed) with
<dir>/mail-<n>.json beside it (sender, recipients, AUTH mechanism and login), each through a temporary name
and a rename, the JSON last. Prints "PORT <n>" on stdout once it listens.

  smtp_server.py DIR [--user U --password P] [--mechanisms PLAIN,LOGIN] [--reject-rcpt ADDRESS]
                     [--reject-sender ADDRESS] [--refuse-data REPLY] [--refuse-message REPLY]
                     [--drop-at EHLO|MAIL|RCPT|DATA|message]

--reject-sender refuses MAIL FROM of that address (553); --refuse-data answers the DATA command itself with
REPLY (for example "451 4.3.0 Try later") instead of 354; --refuse-message answers the end of the data with
REPLY and keeps nothing; --drop-at closes the connection instead of answering that command (EHLO, MAIL, RCPT,
DATA) or the end of the data ("message"), keeping nothing.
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
    def __init__(self, folder, reject, reject_sender=None, refuse_message=None, drop_message=False):
        self.folder = folder
        self.drop_message = drop_message
        self.reject = set(reject or [])
        self.reject_sender = set(reject_sender or [])
        self.refuse_message = refuse_message
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address in self.reject_sender:
            return "553 5.7.1 Sender refused by the test server"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.reject:
            return "550 5.1.1 Recipient refused by the test server"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.drop_message:
            server.transport.close()
            return "250 Never sent"
        if self.refuse_message:
            return self.refuse_message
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


class RefusingSMTP(SMTP):
    """Answers the DATA command with a set reply (when one is given) instead of 354; closes the connection
    instead of answering the command drop_at names."""
    refuse_data = None
    drop_at = None

    def dropped(self, command):
        if self.drop_at != command:
            return False
        self.transport.close()
        return True

    async def smtp_EHLO(self, hostname):
        if not self.dropped("EHLO"):
            await super().smtp_EHLO(hostname)

    async def smtp_MAIL(self, arg):
        if not self.dropped("MAIL"):
            await super().smtp_MAIL(arg)

    async def smtp_RCPT(self, arg):
        if not self.dropped("RCPT"):
            await super().smtp_RCPT(arg)

    async def smtp_DATA(self, arg):
        if self.dropped("DATA"):
            return
        if self.refuse_data and self.envelope.rcpt_tos and not arg:
            await self.push(self.refuse_data)
            return
        await super().smtp_DATA(arg)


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
    parser.add_argument("--reject-sender", action="append")
    parser.add_argument("--refuse-data")
    parser.add_argument("--refuse-message")
    parser.add_argument("--drop-at")
    args = parser.parse_args()

    handler = Capture(args.folder, args.reject_rcpt, args.reject_sender, args.refuse_message,
                      args.drop_at == "message")
    RefusingSMTP.refuse_data = args.refuse_data
    RefusingSMTP.drop_at = args.drop_at
    options = {"decode_data": False, "auth_require_tls": False}
    if args.user:
        wanted = set(args.mechanisms.upper().split(","))
        options["authenticator"] = make_authenticator(args.user, args.password)
        options["auth_required"] = True
        options["auth_exclude_mechanism"] = [m for m in ("PLAIN", "LOGIN") if m not in wanted]

    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: RefusingSMTP(handler, hostname="test.invalid", **options),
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
