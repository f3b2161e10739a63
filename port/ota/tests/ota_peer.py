"""An HTTP server on 127.0.0.1 for the manager's download client and status reports, on
Python's http.server. Writes its port to the file given as its first argument and appends each
request to the log file given as its second ("REQUEST method path version", one "H name: value"
line per header, "B" and the body in hex, "END"), then serves until killed.

GET paths: /file/N (N bytes with Content-Length, type application/java-archive), /chunked/N (the
same bytes chunked, no length), /status/C (answer C; a 3xx names /file/10 as its Location),
/auth (401 with "WWW-Authenticate: Basic" unless the request carries user:pass), /cut (a
Content-Length of 1000, 10 bytes, then the end), /stall (no answer for 30 s), /slow (a Content-Length of 5000, 2000 bytes,
then nothing for 30 s). A POST is logged
and answered 200, C for /status/C, or not at all for /stall.
"""

import base64
import http.server
import socketserver
import sys
import threading
import time


def body_of(n):
    return bytes((i * 7 + 3) % 251 for i in range(n))


LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body=b""):
        lines = ["REQUEST %s %s %s" % (self.command, self.path, self.request_version)]
        lines += ["H %s: %s" % (k, v) for k, v in self.headers.items()]
        lines += ["B " + body.hex(), "END"]
        with LOG_LOCK, open(sys.argv[2], "a") as log:
            log.write("\n".join(lines) + "\n")

    def answer(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        parts = self.path.split("?")[0].strip("/").split("/")
        if parts[0] == "file":
            self.answer(200, body_of(int(parts[1])),
                        [("Content-Type", "application/java-archive")])
        elif parts[0] == "chunked":
            data = body_of(int(parts[1]))
            self.send_response(200)
            self.send_header("Content-Type", "application/java-archive")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(data), 700):
                piece = data[at:at + 700]
                self.wfile.write(b"%X\r\n" % len(piece) + piece + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        elif parts[0] == "status":
            code = int(parts[1])
            location = [("Location", "/file/10")] if 300 <= code < 400 else []
            self.answer(code, b"page of %d" % code, location)
        elif parts[0] == "auth":
            wanted = "Basic " + base64.b64encode(b"user:pass").decode()
            if self.headers.get("Authorization") == wanted:
                self.answer(200, body_of(64))
            else:
                self.answer(401, b"no", [("WWW-Authenticate", 'Basic realm="ota"')])
        elif parts[0] == "cut":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(body_of(10))
            self.wfile.flush()
            self.close_connection = True
        elif parts[0] == "stall":
            time.sleep(30)
            self.close_connection = True
        elif parts[0] == "slow":
            self.send_response(200)
            self.send_header("Content-Length", "5000")
            self.end_headers()
            self.wfile.write(body_of(2000))
            self.wfile.flush()
            time.sleep(30)
            self.close_connection = True
        elif parts[0] == "suite" and len(sys.argv) > 3:
            # /suite/NAME: the file NAME of the directory given as the third argument.
            import os
            name = os.path.basename(parts[-1])
            path = os.path.join(sys.argv[3], name)
            if os.path.isfile(path):
                kind = "text/vnd.sun.j2me.app-descriptor" if name.endswith(".jad") \
                    else "application/java-archive"
                with open(path, "rb") as f:
                    self.answer(200, f.read(), [("Content-Type", kind)])
            else:
                self.answer(404, b"none")
        else:
            self.answer(404, b"none")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.record(body)
        parts = self.path.split("?")[0].strip("/").split("/")
        if parts[0] == "stall":
            time.sleep(30)
            self.close_connection = True
            return
        code = int(parts[1]) if parts[0] == "status" else 200
        self.answer(code, b"ok")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
