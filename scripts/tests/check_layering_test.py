#!/usr/bin/env python3
"""Runs scripts/check-layering over small trees made here: each planted include is reported at
its file and line, and what the rules allow passes."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check-layering")

# A tree the rules allow: Posix* sources over Linux, standard headers everywhere, the handset's
# sockets over a Posix* back end that never sees them, tests and tools of platform/ on Linux.
ALLOWED = {
    "platform/win/Winsock.h": '#pragma once\n#include "platform/win/Types.h"\n#include <cstdlib>\n',
    "platform/win/Types.h": "#pragma once\n#include <cstdint>\n",
    "platform/win/PosixSocket.h": "#pragma once\n#include <string>\n",
    "platform/win/PosixSocket.cpp": '#include "platform/win/PosixSocket.h"\n#include <sys/socket.h>\n'
    "#include <unistd.h>\n",
    "platform/win/Winsock.cpp": '#include "platform/win/Winsock.h"\n#include "PosixSocket.h"\n'
    "#include <ctime>\n",
    "platform/win/tests/ProcessTest.cpp": "#include <sys/wait.h>\n",
    "platform/display/tool/Viewer.cpp": "#include <X11/Xlib.h>\n",
    "bench/PingBench.cpp": "#include <sys/socket.h>\n",
    "host/Net.cpp": '#include "platform/win/Winsock.h"\n/*\n#include <unistd.h>\n*/\n#include <cstring>\n',
    "host/Net.h": '#pragma once\n#include "platform/win/Winsock.h"\n',
    # down the folder order, and tests, which may include any folder
    "qzc/src/Store.h": '#pragma once\n#include "wbx/src/kjava/Lock.h"\n#include "utils/Text.h"\n',
    "wbx/src/kjava/Lock.h": '#pragma once\n#include "platform/win/Types.h"\n',
    "utils/Text.h": "#pragma once\n",
    "host/Run.cpp": '#include "qzc/src/Store.h"\n#include "host/Net.h"\n',
    "qzc/src/tests/StoreTest.cpp": '#include "host/Net.h"\n',
}

# (file, text, the violation it must report as "file:line"); each planted in the allowed tree.
PLANTED = [
    ("host/Main.cpp", "#include <string>\n#include <unistd.h>\n", "host/Main.cpp:2"),
    ("utils/Dir.cpp", "  #  include <sys/stat.h>\n", "utils/Dir.cpp:1"),
    ("platform/win/Clock.cpp", "#include <time.h>\n", "platform/win/Clock.cpp:1"),
    ("platform/win/PosixClock.h", "#pragma once\n#include <pthread.h>\n", "platform/win/PosixClock.h:2"),
    ("platform/testsupport/Support.h", "#include <spawn.h>\n", "platform/testsupport/Support.h:1"),
    ("bench/support/Ping.h", "#pragma once\n#include <unistd.h>\n", "bench/support/Ping.h:2"),
    # the handset's Winsock.h and the C library's sockets in one unit, directly or through a header
    ("platform/win/PosixHttp.cpp", '#include <netinet/in.h>\n#include "platform/win/Winsock.h"\n',
        "platform/win/PosixHttp.cpp:1"),
    # against the folder order: up to a program, and to a sibling on the same floor
    ("qzc/src/Store.cpp", '#include "qzc/src/Store.h"\n#include "host/Net.h"\n', "qzc/src/Store.cpp:2"),
    ("wbx/src/kjava/Wake.cpp", '#include "qzc/src/Store.h"\n', "wbx/src/kjava/Wake.cpp:1"),
    ("smsfilter/Filter.cpp", '#include "host/Net.h"\n', "smsfilter/Filter.cpp:1"),
    ("host/Fetch.h", '#pragma once\n#include "host/Net.h"\n#include <openssl/ssl.h>\n',
        "host/Fetch.h:3"),
]


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def run(root):
    result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckLayering(unittest.TestCase):
    def test_allowed_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, ALLOWED)
            code, out = run(root)
            self.assertEqual(code, 0, out)
            self.assertIn("no violation", out)

    def test_each_planted_include_is_reported_at_its_line(self):
        for path, text, expected in PLANTED:
            with self.subTest(path=path), tempfile.TemporaryDirectory() as root:
                make_tree(root, dict(ALLOWED, **{path: text}))
                make_tree(root, {"host/Net.h": '#include "platform/win/Winsock.h"\n'})
                code, out = run(root)
                self.assertEqual(code, 1, out)
                self.assertIn(expected + ":", out)

    def test_winsock_meeting_is_reported_once_where_it_happens(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, dict(ALLOWED, **{
                "host/Net.h": '#pragma once\n#include "platform/win/Winsock.h"\n#include <arpa/inet.h>\n',
                "host/User.cpp": '#include "host/Net.h"\n',
            }))
            code, out = run(root)
            self.assertEqual(code, 1, out)
            lines = [line for line in out.splitlines() if "shares a unit" in line]
            self.assertEqual(len(lines), 1, out)
            self.assertTrue(lines[0].startswith("host/Net.h:3:"), out)


    def test_libraries_that_name_each_other_are_reported(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, dict(ALLOWED, **{
                "qzc/src/CMakeLists.txt": "mivrel_library(qzc_src LIBS utils platform_win)\n",
                "host/CMakeLists.txt": "# the program\nmivrel_library(host LIBS qzc_src utils)\n",
            }))
            code, out = run(root)
            self.assertEqual(code, 0, out)
            make_tree(root, {"utils/CMakeLists.txt": "mivrel_library(utils LIBS\n    host)\n"})
            code, out = run(root)
            self.assertEqual(code, 1, out)
            self.assertIn("utils/CMakeLists.txt:1: utils links host", out)


if __name__ == "__main__":
    unittest.main()
