#!/usr/bin/env python3
"""Writes the seeds of the ftp_session target: servers that upload the fixture
folder whole, make its folders, answer that files exist, break transfers and
send bytes where none belong."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "ftp_session")
SKIP, OVERWRITE, RESUME, CANCEL = 0, 1, 2, 3


def answers(*choices):
    value = 0
    for i, choice in enumerate(choices):
        value |= choice << (2 * i)
    return bytes([value])


def reply(text):
    data = text.encode() if isinstance(text, str) else text
    assert len(data) < 256
    return bytes([0, len(data)]) + data


def data(chunk):
    assert len(chunk) < 256
    return bytes([1, len(chunk)]) + chunk


LOGON = [reply("220 ready\r\n"), reply("331 password\r\n"), reply("230 in\r\n")]
INTO = [reply("250 ok\r\n")] * 5 + [reply("200 binary\r\n")]


def store(size_reply="550 none\r\n", finish="226 done\r\n", rest=False):
    out = [reply(size_reply), reply("200 port\r\n")]
    if rest:
        out.append(reply("350 restart\r\n"))
    out += [reply("150 go\r\n"), reply(finish)]
    return out


def write(name, head, records):
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(head + b"".join(records))


# Every file goes up: two in the top folder, then images/ and images/thumbs/.
FOLDER = [reply("250 ok\r\n")]
write("whole_upload", answers(),
      LOGON + INTO + store() + store() + FOLDER + store() + FOLDER + store() + [reply("250 up\r\n")] * 2 +
      [reply("221 bye\r\n")])
# The remote folders are missing and made; files in a folder just made are
# sent without asking for their size.
write("folders_made", answers(),
      LOGON + [reply("250 ok\r\n")] * 3 + [reply("550 no\r\n"), reply("257 made\r\n"), reply("250 ok\r\n")] * 2 +
      [reply("200 binary\r\n")] + [reply("200 port\r\n"), reply("150 go\r\n"), reply("226 done\r\n")] * 2 +
      [reply("550 no\r\n"), reply("257 made\r\n"), reply("250 ok\r\n")])
# Files that exist: resumed past their size, skipped, overwritten, then the
# upload cancelled.
write("files_exist", answers(RESUME, SKIP, CANCEL),
      LOGON + INTO + store() + store("213 100\r\n", rest=True) + FOLDER + [reply("213 9999999999\r\n")] +
      FOLDER + [reply("213 1\r\n")])
# Transfers that break, replies in several lines, bytes on a data connection
# that only sends, and a server that goes away mid-upload.
write("broken_transfers", answers(),
      LOGON + INTO + [data(b"unexpected bytes from the server")] +
      store(finish="426 broken\r\n") + store("213-size\r\n213 x\r\n", "226-more\r\n226 done\r\n") +
      [reply("250 ok\r\n"), reply("550 no\r\n"), reply("200 port\r\n"), reply("425 no data\r\n"), reply("421 bye")])
