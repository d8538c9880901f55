#!/usr/bin/python3
# A pyftpdlib server for the FTP tests: listens on 127.0.0.1 on a port the
# system chooses and prints that port on the first line of its output.
#
#   ftp_server.py --user NAME:PASSWORD:PERM:HOME [--user ...] [--log FILE]
#                 [--cut NAME:BYTES] [--cut-data NAME:BYTES] [--banner TEXT]
#                 [--hold NAME:BYTES:FILE] [--read-limit BYTES] [--rcvbuf BYTES]
#                 [--refuse COMMAND] [--detached-data] [--size-reply TEXT]
#                 [--keep-writing] [--step NAME:FILE] [--cut-control NAME:BYTES]
#                 [--quota NAME]
#
# --log writes every command the server receives, one a line (a password as
# asterisks). --cut drops the control and the data connection once BYTES of
# the upload of file NAME arrived (the file keeps exactly BYTES); --cut-data
# drops only the data connection and answers the transfer with 426;
# --cut-control drops only the control connection, and the data connection
# goes on to its end as with --detached-data. Each cut happens once. --hold stops reading the data connection of file NAME once
# BYTES of it arrived, until FILE exists (once), so a test can act while the
# file is part-sent; given again for NAME, it holds the next data connection
# of NAME, each connection one hold. --read-limit reads uploads at no more than BYTES a
# second, a piece every tenth of a second, as a server behind a slow link.
# --refuse answers every COMMAND (CDUP, say) with "550 Not now." and does
# nothing else.
# --keep-writing is --detached-data for a server that does not honour ABOR
# either: it answers ABOR "226" and goes on writing the upload, at its own
# offset in the file, whatever a later STOR of the same file does to it.
# --step reads the first data connection of file NAME one piece (64 KB) for
# each byte FILE holds, so a test moves that transfer on a piece at a time.
# --quota answers STOR of file NAME with "421 Disk quota exceeded; closing
# control connection." and closes the control connection, once.
# --size-reply answers every SIZE with TEXT ("213", "213 unknown"), as
# servers do that cannot tell a file's size.
# --rcvbuf gives each data connection a receive buffer of BYTES (SO_RCVBUF):
# the server's side then acknowledges that much before the server reads it.
# --detached-data keeps an upload's data connection going when its control
# connection closes, as servers that serve the two apart do: the server
# reads it to its end and writes the file out, answering no one.
import argparse
import logging
import os
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--user", action="append", default=[])
parser.add_argument("--log")
parser.add_argument("--cut")
parser.add_argument("--cut-data")
parser.add_argument("--banner")
parser.add_argument("--hold", action="append", default=[])
parser.add_argument("--read-limit", type=int, default=0)
parser.add_argument("--refuse", action="append", default=[])
parser.add_argument("--rcvbuf", type=int, default=0)
parser.add_argument("--detached-data", action="store_true")
parser.add_argument("--size-reply")
parser.add_argument("--keep-writing", action="store_true")
parser.add_argument("--step")
parser.add_argument("--cut-control")
parser.add_argument("--quota")
args = parser.parse_args()
logging.basicConfig(level=logging.WARNING)

authorizer = DummyAuthorizer()
for spec in args.user:
    name, password, perm, home = spec.split(":", 3)
    authorizer.add_user(name, password, home, perm=perm)

log = open(args.log, "a", buffering=1) if args.log else None
cuts = {}
for option, mode in ((args.cut, "both"), (args.cut_data, "data"), (args.cut_control, "control")):
    if option:
        name, count = option.rsplit(":", 1)
        cuts[name] = (int(count), mode)
quota = [args.quota] if args.quota else []
# Given more than once for a name, the holds go to its data connections in
# turn, one each.
holds = {}
for option in args.hold:
    name, count, release = option.rsplit(":", 2)
    holds.setdefault(name, []).append((int(count), release))
if args.keep_writing:
    args.detached_data = True
stepped = None
if args.step:
    stepped = args.step.split(":", 1)


def allowed_steps():
    try:
        return os.path.getsize(stepped[1])
    except OSError:
        return 0


class Nobody:
    # Whom a detached transfer answers once it ends.
    def __getattr__(self, name):
        return lambda *args, **kwargs: None


class CuttingDTPHandler(DTPHandler):
    _holder = None
    _took_hold = False
    _detached = False
    # For --step: None until the connection is known to be NAME's first.
    _steps = None

    def __init__(self, sock, cmd_channel):
        if args.rcvbuf:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, args.rcvbuf)
        super().__init__(sock, cmd_channel)

    def _hold(self, release):
        # Taken out of the loop's reads as a throttled handler sleeps, and
        # put back once the file exists.
        self.del_channel()

        def poll():
            if os.path.exists(release):
                self._holder = None
                self.add_channel(events=self.ioloop.READ)
            else:
                self._holder = self.ioloop.call_later(0.02, poll, _errback=self.handle_error)

        self._holder = self.ioloop.call_later(0.02, poll, _errback=self.handle_error)

    def _pause(self):
        # A tenth of a second out of the loop's reads after every piece, so
        # the data moves steadily at the limit.
        self.del_channel()

        def resume():
            self._holder = None
            self.add_channel(events=self.ioloop.READ)

        self._holder = self.ioloop.call_later(0.1, resume, _errback=self.handle_error)

    def close(self):
        if self._holder is not None and not self._holder.cancelled:
            self._holder.cancel()
        if self.cmd_channel._closed:
            # Detached: nobody to answer.
            self._resp = None
        if self._detached:
            # Its session has moved on: it must not answer there.
            self._resp = None
            self.cmd_channel = Nobody()
        super().close()

    def _wait_step(self):
        self.del_channel()

        def poll():
            if allowed_steps() > self._steps:
                self._holder = None
                self.add_channel(events=self.ioloop.READ)
            else:
                self._holder = self.ioloop.call_later(0.02, poll, _errback=self.handle_error)

        self._holder = self.ioloop.call_later(0.02, poll, _errback=self.handle_error)

    def handle_read(self):
        file_obj = getattr(self, "file_obj", None)
        if stepped and file_obj is not None and self._steps is None:
            if os.path.basename(file_obj.name) == stepped[0] and not stepped_taken:
                stepped_taken.append(True)
                self._steps = 0
            else:
                self._steps = -1
        if self._steps is not None and self._steps >= 0:
            if allowed_steps() <= self._steps:
                self._wait_step()
                return
            self._steps += 1
        super().handle_read()
        file_obj = getattr(self, "file_obj", None)
        if file_obj is None or file_obj.closed:
            return
        name = os.path.basename(file_obj.name)
        if not self._took_hold and holds.get(name) and self.tot_bytes_received >= holds[name][0][0]:
            count, release = holds[name].pop(0)
            self._took_hold = True
            file_obj.flush()
            if not os.path.exists(release):
                self._hold(release)
            return
        if name not in cuts or self.tot_bytes_received < cuts[name][0]:
            if args.read_limit and self.connected and not self.closing and self._holder is None:
                self._pause()
            return
        count, mode = cuts.pop(name)
        channel = self.cmd_channel
        if mode == "control":
            # The data connection outlives its session and reads on.
            self._detached = True
            channel.data_channel = None
            channel._dtp_connector = None
            channel.close()
            return
        file_obj.flush()
        os.truncate(file_obj.name, count)
        self.close()
        if mode == "both":
            channel.close()
        else:
            # What a server says when its side of a transfer fails.
            channel.respond("426 Connection closed; transfer aborted.")

    # The base class reads through this alias, not through handle_read.
    handle_read_event = handle_read


stepped_taken = []


class LoggingHandler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        if log:
            log.write("PASS ***\n" if cmd == "PASS" else line + "\n")
        if cmd in args.refuse:
            self.respond("550 Not now.")
            return
        if cmd == "STOR" and arg in quota:
            quota.remove(arg)
            self.respond("421 Disk quota exceeded; closing control connection.")
            self.close_when_done()
            return
        if cmd == "SIZE" and args.size_reply is not None:
            self.respond(args.size_reply)
            return
        return super().pre_process_command(line, cmd, arg)

    def ftp_ABOR(self, line):
        channel = self.data_channel
        if args.keep_writing and channel is not None and channel.receive and channel.transfer_in_progress():
            channel._detached = True
            self.data_channel = None
            self._dtp_connector = None
            self.respond("226 ABOR command successful.")
            return
        return super().ftp_ABOR(line)

    def close(self):
        channel = self.data_channel
        if args.detached_data and channel is not None and channel.receive and not channel._closed:
            channel._detached = True
            self.data_channel = None
            # The connector of an active connection shares its socket.
            self._dtp_connector = None
        super().close()

    def _on_dtp_close(self):
        if self._closed:
            self.data_channel = None
            return
        super()._on_dtp_close()


LoggingHandler.authorizer = authorizer
LoggingHandler.dtp_handler = CuttingDTPHandler
if args.read_limit:
    CuttingDTPHandler.ac_in_buffer_size = max(1, args.read_limit // 10)
# No pause after a refused password: the tests refuse them on purpose.
LoggingHandler.auth_failed_timeout = 0.01
if args.banner:
    LoggingHandler.banner = args.banner

server = FTPServer(("127.0.0.1", 0), LoggingHandler)
print(server.socket.getsockname()[1], flush=True)
sys.stdout.close()
server.serve_forever()
