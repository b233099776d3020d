#!/usr/bin/python3
"""Loopback FTP server for the tests: Debian's pyftpdlib with a few knobs for server behaviours.

Prints "PORT <n>" on stdout once it listens (on 127.0.0.1 and a free port unless --host and --port say
otherwise). A fixed port that another process holds (another run of the tests) is tried again for
--address-patience seconds; when it stays taken, the server ends with the reason on stderr. Every command line it
receives is appended to the transcript file (one per line, as received).
"""
import argparse
import asynchat
import errno
import logging
import os
import socket
import struct
import sys
import time

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def parse_pairs(values):
    pairs = {}
    for value in values or []:
        key, _, rest = value.partition("=")
        pairs[key.upper()] = rest
    return pairs


def listen(address, handler, patience):
    """The server on `address`. A fixed port in use is tried again every 0.2 s for `patience` seconds."""
    deadline = time.monotonic() + patience
    while True:
        try:
            return FTPServer(address, handler, backlog=1024)
        except OSError as error:
            # pyftpdlib raises the system's error wrapped in one of its own.
            cause = error.args[0] if error.errno is None and error.args and isinstance(error.args[0], OSError) \
                else error
            taken = cause.errno == errno.EADDRINUSE and address[1] != 0
            if not taken or time.monotonic() >= deadline:
                sys.exit("cannot listen on %s:%d: %s%s" % (address[0], address[1], cause.strerror or cause,
                                                           " (tried for %g s)" % patience if taken else ""))
            time.sleep(0.2)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", default="tester")
    p.add_argument("--password", default="secret")
    p.add_argument("--transcript", required=True)
    p.add_argument("--encoding", default="utf8")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--address-patience", type=float, default=0,
                   help="seconds a fixed port that is in use is tried again before the server gives up")
    p.add_argument("--microsoft", action="store_true", help="Microsoft greeting and DOS listings")
    p.add_argument("--override", action="append", help="CMD=reply line sent instead of handling CMD")
    p.add_argument("--delay", action="append", help="CMD=seconds to wait before handling CMD")
    p.add_argument("--hold-data", action="store_true", help="send 226 but never close outgoing data connections")
    p.add_argument("--hostile-names", action="store_true", help="add hostile names to every listing")
    p.add_argument("--merge-150-226", action="store_true", help="send 125/150 with the next reply in one packet")
    p.add_argument("--accept-before-150", action="store_true",
                   help="send a transfer's 150 only once its data connection is taken, not while it is awaited")
    p.add_argument("--max-cons-per-ip", type=int, default=0,
                   help="refuse (421) control connections past this many per client")
    p.add_argument("--refusal", default="421 Too many connections from the same IP address.",
                   help="the reply line sent to a control connection refused for --max-cons-per-ip")
    p.add_argument("--reset-refused", action="store_true", help="reset a refused control connection after its reply")
    p.add_argument("--refuse-at-user", action="store_true",
                   help="greet a connection past --max-cons-per-ip and answer its USER with --refusal instead")
    p.add_argument("--refuse-at-pass", action="store_true",
                   help="greet a connection past --max-cons-per-ip, answer its USER with 331 and its PASS with --refusal")
    p.add_argument("--count-at-pass", action="store_true",
                   help="greet every connection, and answer a PASS with --refusal while its address has "
                        "--max-cons-per-ip other connections")
    p.add_argument("--hold-refusals-until-quit", action="store_true",
                   help="a connection past --max-cons-per-ip gets its refusal only right after a session's 221 to QUIT")
    p.add_argument("--close-listener-while-full", action="store_true",
                   help="stop listening (connections are refused) while a client's sessions fill --max-cons-per-ip")
    p.add_argument("--hold-greeting-of", type=int, action="append",
                   help="the Nth control connection (from 1) is never greeted")
    p.add_argument("--refuse-once-after-end", action="store_true",
                   help="refuse (--refusal) the first connection that comes after a session ended, once")
    p.add_argument("--place-release-delay", type=float, default=0,
                   help="seconds a session's place still counts toward --max-cons-per-ip after it closed")
    p.add_argument("--hold-stor-reply-until", default="",
                   help="the reply that ends an upload waits until this file exists")
    p.add_argument("--stor-reply-delay", type=float, default=0,
                   help="seconds the reply that ends an upload waits")
    p.add_argument("--extra-user", action="append", help="NAME=PASSWORD of a further user with the same home")
    p.add_argument("--user-reply", action="append", help="NAME=reply line sent to USER NAME instead of handling it")
    p.add_argument("--auth-failed-delay", type=float, default=-1,
                   help="seconds before a refused PASS is answered (-1: pyftpdlib's own)")
    p.add_argument("--auth-failed-text", default="",
                   help="the words after 530 of a refused PASS (default pyftpdlib's 'Authentication failed.')")
    p.add_argument("--failed-logons-log", default="",
                   help="file that gets 'failed USER' for each refused PASS of a wrong password")
    p.add_argument("--max-cons-per-user", type=int, default=0,
                   help="answer the PASS of a user with this many sessions logged on with --user-refusal")
    p.add_argument("--user-refusal",
                   default="530 Sorry, the maximum number of clients (%d) for this user are already connected.",
                   help="the reply line to such a PASS (%%d: the limit)")
    p.add_argument("--upload-rate", type=int, default=0, help="bytes a second taken from each upload (0: no limit)")
    p.add_argument("--pause-uploads-while", default="",
                   help="while this file exists, an upload that wrote --pause-upload-after bytes reads no more")
    p.add_argument("--pause-upload-after", type=int, default=0)
    p.add_argument("--uploads-log", default="",
                   help="file that gets 'complete NAME' (an orderly end) or 'incomplete NAME' (a reset) as each "
                        "upload's data connection ends")
    args = p.parse_args()

    overrides = parse_pairs(args.override)
    user_replies = dict(value.partition("=")[::2] for value in args.user_reply or [])
    delays = {k: float(v) for k, v in parse_pairs(args.delay).items()}
    encoding = args.encoding
    transcript = open(args.transcript, "a", encoding="utf-8", buffering=1)
    uploads_log = open(args.uploads_log, "a", encoding="utf-8", buffering=1) if args.uploads_log else None
    failed_logons_log = open(args.failed_logons_log, "a", encoding="utf-8", buffering=1) \
        if args.failed_logons_log else None
    root = os.path.realpath(args.root)

    def log_upload(outcome, path):
        if uploads_log:
            uploads_log.write("%s %s\n" % (outcome, os.path.relpath(os.path.realpath(path), root)))

    class TestFS(AbstractedFS):
        def _reencode(self, lines):
            for line in lines:
                yield line.decode("utf8", "replace").encode(encoding, "replace")

        def _extra(self):
            if not args.hostile_names:
                return []
            names = ["../escape.ics", "a/b.ics", "..", "evil\rDELE x", "My Calendar.ics"]
            out = []
            for name in names:
                if args.microsoft:
                    out.append("01-15-08  10:31AM                   12 %s\r\n" % name)
                else:
                    out.append("-rw-r--r--   1 owner group          12 Jan 15 10:31 %s\r\n" % name)
            return [line.encode("utf8") for line in out]

        def format_list(self, basedir, listing, ignore_err=True):
            if not args.microsoft:
                lines = list(AbstractedFS.format_list(self, basedir, listing, ignore_err))
                return self._reencode(lines + self._extra())
            lines = []
            for name in listing:
                path = basedir + "/" + name
                try:
                    st = self.lstat(path)
                except OSError:
                    continue
                date = time.strftime("%m-%d-%y  %I:%M%p", time.localtime(st.st_mtime))
                if self.isdir(path):
                    lines.append("%s       <DIR>          %s\r\n" % (date, name))
                else:
                    lines.append("%s %20d %s\r\n" % (date, st.st_size, name))
            return self._reencode([line.encode("utf8") for line in lines] + self._extra())

    class RateDTP(ThrottledDTPHandler):
        read_limit = args.upload_rate

    dtp_base = RateDTP if args.upload_rate > 0 else DTPHandler

    class HoldDTP(dtp_base):
        def recv(self, buffer_size):
            # pyftpdlib takes a reset for an orderly end (both end the file it writes): a reset met once every byte
            # before it was read is noted, so that the upload is logged as cut.
            try:
                self.socket.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT)
            except ConnectionResetError:
                self.cmd_channel.data_reset = True
            except OSError:
                pass
            if self._pause_set():
                # Never past the pause point, so that the file stops there.
                buffer_size = max(1, min(buffer_size, args.pause_upload_after - self.tot_bytes_received))
            return dtp_base.recv(self, buffer_size)

        def _pause_set(self):
            return self.receive and args.pause_uploads_while and os.path.exists(args.pause_uploads_while)

        def handle_read(self):
            if self._pause_set() and self.tot_bytes_received >= args.pause_upload_after:
                self.file_obj.flush()
                self.del_channel()
                self._resume_when_unpaused()
                return
            dtp_base.handle_read(self)

        handle_read_event = handle_read  # pyftpdlib's own is bound to its handle_read

        def _resume_when_unpaused(self):
            if self._closed:
                return
            if self._pause_set():
                self.ioloop.call_later(0.05, self._resume_when_unpaused, _errback=self.handle_error)
            else:
                self.add_channel(events=self.ioloop.READ)

        def close_when_done(self):
            if not args.hold_data or self.receive:
                return dtp_base.close_when_done(self)
            # All queued data is sent; report the transfer complete but keep the connection open.
            self.cmd_channel.ioloop.call_later(0.05, self.cmd_channel.respond, "226 Transfer complete.")

    def store_reply_released(since):
        if args.hold_stor_reply_until and os.path.exists(args.hold_stor_reply_until):
            return True
        if args.stor_reply_delay > 0 and time.monotonic() - since >= args.stor_reply_delay:
            return True
        return not args.hold_stor_reply_until and args.stor_reply_delay <= 0

    once_after_end = {"ended": False, "refused": False}
    held_refusals = []
    admitted = {"open": 0}

    def send_held_refusals():
        while held_refusals:
            refused = held_refusals.pop(0)
            if refused.connected and not refused._closed:
                refused.respond(args.refusal)
                refused.close_when_done()
    connections = {"count": 0}
    # The listening socket, and the one that replaced it after the server stopped listening while full.
    listener = {"server": None, "port": 0, "closed": False}

    def full(ip):
        return args.max_cons_per_ip and listener["server"].ip_map.count(ip) >= args.max_cons_per_ip

    def place_freed(ip):
        if not listener["closed"] or full(ip):
            return
        old = listener["server"]
        listener["server"] = listen((args.host, listener["port"]), Handler, 5)
        listener["server"].ip_map = old.ip_map
        listener["server"].max_cons_per_ip = args.max_cons_per_ip
        listener["closed"] = False

    def release_place(ip):
        listener["server"].ip_map.remove(ip)
        place_freed(ip)

    # Sessions logged on, by user (a closed one counted until --place-release-delay has passed).
    logged_on = {}

    def release_user(name):
        logged_on[name] -= 1

    class Handler(FTPHandler):
        dtp_handler = HoldDTP
        abstracted_fs = TestFS
        banner = "Microsoft FTP Service" if args.microsoft else "pyftpdlib test server ready."
        if args.auth_failed_delay >= 0:
            auth_failed_timeout = args.auth_failed_delay
        _held = None
        _held_150 = None
        _storing = False
        _admitted = False
        _refuse_user = False
        _refuse_pass = False
        _logged_on_as = None

        def handle(self):
            # Only connections within the limit get here.
            connections["count"] += 1
            if args.refuse_once_after_end and once_after_end["ended"] and not once_after_end["refused"]:
                once_after_end["refused"] = True
                self.respond(args.refusal)
                self.close_when_done()
                return
            self._admitted = True
            admitted["open"] += 1
            if args.close_listener_while_full and full(self.remote_ip) and not listener["closed"]:
                listener["closed"] = True
                listener["server"].close()
            if connections["count"] in (args.hold_greeting_of or []):
                return
            FTPHandler.handle(self)

        def handle_max_cons_per_ip(self):
            if args.refuse_at_user or args.refuse_at_pass:
                self._refuse_user = args.refuse_at_user
                self._refuse_pass = args.refuse_at_pass
                FTPHandler.handle(self)
                return
            if args.hold_refusals_until_quit and admitted["open"] > 0:
                held_refusals.append(self)
                return
            if not args.reset_refused:
                self.respond(args.refusal)
                self.close_when_done()
                return
            try:
                self.socket.send((args.refusal + "\r\n").encode(encoding))
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            except OSError:
                pass
            self.close()

        def close(self):
            # A server whose session process ends a little after its connection: the place is freed later.
            hold = args.place_release_delay > 0 and self._admitted and not self._closed
            if self._admitted and not self._closed:
                admitted["open"] -= 1
            if self._admitted:
                once_after_end["ended"] = True
            user, self._logged_on_as = self._logged_on_as, None
            if user is not None:
                if args.place_release_delay > 0:
                    self.ioloop.call_later(args.place_release_delay, release_user, user)
                else:
                    release_user(user)
            FTPHandler.close(self)
            if hold:
                self.server.ip_map.append(self.remote_ip)
                self.ioloop.call_later(args.place_release_delay, release_place, self.remote_ip)
            elif self._admitted:
                place_freed(self.remote_ip)
            if self._admitted and admitted["open"] == 0:
                send_held_refusals()

        def on_login(self, username):
            logged_on[username] = logged_on.get(username, 0) + 1
            self._logged_on_as = username

        def ftp_QUIT(self, line):
            FTPHandler.ftp_QUIT(self, line)
            # The connections refused meanwhile hear of it only now, with this session's end.
            send_held_refusals()

        data_reset = False

        def on_file_received(self, file):
            log_upload("incomplete" if self.data_reset else "complete", file)

        def on_incomplete_file_received(self, file):
            log_upload("incomplete", file)

        def ftp_STOR(self, file, mode="w"):
            self._storing = True
            self.data_reset = False
            return FTPHandler.ftp_STOR(self, file, mode)

        def _send_when_released(self, resp, since):
            if getattr(self, "_closed", False) or not self.connected:
                return
            if store_reply_released(since):
                FTPHandler.respond(self, resp)
                return
            wait = 0.05
            if args.stor_reply_delay > 0:
                wait = min(wait, max(0.0, since + args.stor_reply_delay - time.monotonic()))
            self.ioloop.call_later(wait, self._send_when_released, resp, since, _errback=self.handle_error)

        def decode(self, data):
            return data.decode(encoding, self.unicode_errors)

        def push(self, s):
            asynchat.async_chat.push(self, s.encode(encoding, "replace"))

        def _on_dtp_connection(self):
            # The data connection is taken (its handler made) and gets the transfer's file here; the client's next
            # events are read only after this returns, so a client that acts on the 150 meets a server that logs how
            # the transfer ended.
            held, self._held_150 = self._held_150, None
            if held is not None:
                self.respond(held)
            FTPHandler._on_dtp_connection(self)

        def respond(self, resp, logfun=None):
            if args.accept_before_150 and resp.startswith("150") and self.data_channel is None:
                self._held_150 = resp
                return
            if args.merge_150_226 and (resp.startswith("125") or resp.startswith("150")):
                self._held = resp
                return
            if self._held is not None:
                resp = self._held + "\r\n" + resp
                self._held = None
            if self._storing and not resp.startswith("1"):
                # The upload's file is written whole (or failed); its ending reply may wait.
                self._storing = False
                if resp.startswith("226"):
                    self._send_when_released(resp, time.monotonic())
                    return
            FTPHandler.respond(self, resp)

        def pre_process_command(self, line, cmd, arg):
            transcript.write(line + "\n")
            if (self._refuse_user and cmd == "USER") or (self._refuse_pass and cmd == "PASS"):
                self.respond(args.refusal)
                self.close_when_done()
                return
            if args.count_at_pass and cmd == "PASS" and not self.authenticated and \
                    listener["server"].ip_map.count(self.remote_ip) > args.max_cons_per_ip:
                self.respond(args.refusal)
                self.close_when_done()
                return
            if args.max_cons_per_user and cmd == "PASS" and not self.authenticated and \
                    logged_on.get(self.username, 0) >= args.max_cons_per_user:
                self.respond(args.user_refusal.replace("%d", str(args.max_cons_per_user)))
                self.close_when_done()
                return
            if cmd == "USER" and arg in user_replies:
                self.respond(user_replies[arg])
                return
            if cmd in delays:
                time.sleep(delays[cmd])
            if cmd in overrides:
                self.respond(overrides[cmd])
                return
            return FTPHandler.pre_process_command(self, line, cmd, arg)

    class Authorizer(DummyAuthorizer):
        def validate_authentication(self, username, password, handler):
            try:
                DummyAuthorizer.validate_authentication(self, username, password, handler)
            except AuthenticationFailed:
                # Noted before the refusal is answered, so that a client that has it finds it noted.
                if failed_logons_log:
                    failed_logons_log.write("failed %s\n" % username)
                if not args.auth_failed_text:
                    raise
                raise AuthenticationFailed(args.auth_failed_text)

    authorizer = Authorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    for value in args.extra_user or []:
        name, _, password = value.partition("=")
        authorizer.add_user(name, password, args.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    server = listen((args.host, args.port), Handler, args.address_patience)
    server.max_cons_per_ip = 0 if args.count_at_pass else args.max_cons_per_ip
    listener["server"] = server
    listener["port"] = server.address[1]
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)
    sys.exit(main())
