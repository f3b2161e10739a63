"""The peers of the network MIDlets' tests, on 127.0.0.1 only: an HTTP/1.1 server, a TCP echo
server and a TCP server that reads and never answers. Writes "HTTP ECHO SILENT" (their ports)
to the file given as its first argument once they listen, and each HTTP request line it takes,
one a line, to the file given second; serves until killed.

HTTP paths (HEAD answers without the body): /file (the 3000 bytes of BODY with Content-Length, Content-Type text/plain and
X-Probe: 42), /chunked (the same bytes in chunks of 1000, text/plain), /post (the body sent,
back, as application/octet-stream), /redirect (302 to /file), anything else 404 with the body
"no such page".
"""

import socketserver
import sys
import threading

BODY = bytes((i * 7 + 3) % 251 for i in range(3000))


class Http(socketserver.StreamRequestHandler):
    def handle(self):
        self.connection.settimeout(20)
        try:
            while self.one():
                pass
        except (OSError, ValueError):
            pass

    def one(self):
        line = self.rfile.readline()
        parts = line.decode("latin1").split()
        if len(parts) < 2:
            return False
        with open(sys.argv[2], "a") as log:
            log.write(line.decode("latin1").rstrip("\r\n") + "\n")
        method, path = parts[0], parts[1].split("?")[0]
        self.method = method
        headers = {}
        while True:
            h = self.rfile.readline()
            if h in (b"\r\n", b"\n", b""):
                break
            name, _, value = h.decode("latin1").partition(":")
            headers[name.strip().lower()] = value.strip()
        body = self.rfile.read(int(headers.get("content-length", "0")))
        if path == "/file":
            return self.reply(BODY, ["Content-Type: text/plain", "X-Probe: 42"])
        if path == "/chunked":
            head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
            out = head.encode("latin1")
            for at in range(0, len(BODY), 1000):
                piece = BODY[at:at + 1000]
                out += b"%X\r\n" % len(piece) + piece + b"\r\n"
            self.wfile.write(out + b"0\r\n\r\n")
            return True
        if path == "/post":
            return self.reply(body, ["Content-Type: application/octet-stream",
                                     "X-Method: " + method,
                                     "X-Agent-Header: " + headers.get("x-test", "")])
        if path == "/redirect":
            return self.reply(b"", ["Location: /file"], "302 Found")
        return self.reply(b"no such page", ["Content-Type: text/plain"], "404 Not Found")

    def reply(self, body, extra=(), status="200 OK"):
        head = "HTTP/1.1 %s\r\nContent-Length: %d\r\n" % (status, len(body))
        head += "".join(x + "\r\n" for x in extra) + "\r\n"
        self.wfile.write(head.encode("latin1") + (b"" if self.method == "HEAD" else body))
        return True


class Echo(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(20)
        try:
            while True:
                data = self.request.recv(65536)
                if not data:
                    return
                self.request.sendall(data)
        except OSError:
            pass


class Silent(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(20)
        try:
            while self.request.recv(65536):
                pass
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    servers = [Server(("127.0.0.1", 0), kind) for kind in (Http, Echo, Silent)]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    ports = " ".join(str(s.server_address[1]) for s in servers)
    open(sys.argv[2], "a").close()
    with open(sys.argv[1] + ".part", "w") as f:
        f.write(ports + "\n")
    import os
    os.rename(sys.argv[1] + ".part", sys.argv[1])
    threading.Event().wait()


main()
