"""A scripted HTTP/1.1 server on 127.0.0.1 for the HTTP layer's tests, byte-exact where the
layer's handling depends on the bytes. Writes its port to the file given as its first argument (with a certificate and key after
it, it speaks HTTPS), then
serves until killed (each connection ends by itself after 20 s of silence).

Paths: /file (100 KiB with Content-Length; HEAD too), /chunked and /octet (the same bytes
chunked, as text/plain or application/octet-stream), /bare ("HTTP/1.1 200" with no reason
phrase), /post (the SHA-256 of the body), /headers (the request's header lines), /never (no
answer), /cut (a Content-Length of 1000 and 10 bytes, then the end), /redirect (302 to /file),
/method (the request's method), /conn (the connection's number, for keep-alive), /five (one
chunk of 5 bytes), /big (a Content-Length of 100000 and its bytes), /digest (a 401 with a Digest
challenge only), /longhead (a header block of about 6000 bytes, then "tail").
"""

import hashlib
import itertools
import os
import socketserver
import sys
import time

BODY = bytes((i * 7 + 3) % 251 for i in range(100 * 1024))
CONNECTIONS = itertools.count(1)


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.connection.settimeout(20)
        self.number = next(CONNECTIONS)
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
        method, path = parts[0], parts[1]
        raw, headers = [], {}
        while True:
            h = self.rfile.readline()
            if h in (b"\r\n", b"\n", b""):
                break
            text = h.decode("latin1").rstrip("\r\n")
            raw.append(text)
            name, _, value = text.partition(":")
            headers[name.strip().lower()] = value.strip()
        body = b""
        if "content-length" in headers:
            body = self.rfile.read(int(headers["content-length"]))
        return self.answer(method, path, raw, body)

    def reply(self, method, body, extra=(), status="200 OK"):
        head = "HTTP/1.1 %s\r\nContent-Length: %d\r\n" % (status, len(body))
        head += "".join(x + "\r\n" for x in extra) + "\r\n"
        self.wfile.write(head.encode("latin1") + (b"" if method == "HEAD" else body))
        return True

    def chunked(self, kind):
        out = "HTTP/1.1 200 OK\r\nContent-Type: %s\r\nTransfer-Encoding: chunked\r\n\r\n" % kind
        self.wfile.write(out.encode("latin1"))
        for at in range(0, len(BODY), 1000):
            piece = BODY[at:at + 1000]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")
        return True

    def answer(self, method, path, raw, body):
        if path == "/file":
            return self.reply(method, BODY, ["Content-Type: text/plain"])
        if path == "/chunked":
            return self.chunked("text/plain")
        if path == "/octet":
            return self.chunked("application/octet-stream")
        if path == "/bare":
            self.wfile.write(b"HTTP/1.1 200\r\nContent-Length: 5\r\n\r\nhello")
            return True
        if path == "/post":
            return self.reply(method, hashlib.sha256(body).hexdigest().encode())
        if path.startswith("/headers"):
            return self.reply(method, ("\n".join(raw) + "\n").encode("utf-8", "replace"))
        if path == "/never":
            time.sleep(20)
            return False
        if path == "/cut":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")
            return False
        if path == "/redirect":
            return self.reply(method, b"moved", ["Location: /method"], "302 Found")
        if path == "/method":
            return self.reply(method, method.encode())
        if path == "/five":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                             b"Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
            return True
        if path == "/big":
            return self.reply(method, BODY[:100000])
        if path == "/digest":
            return self.reply(method, b"who are you", [
                'WWW-Authenticate: Digest realm="peer", nonce="1234", qop="auth"'],
                "401 Unauthorized")
        if path == "/longhead":
            return self.reply(method, b"tail", ["X-Filler-%02d: %s" % (i, "f" * 100)
                                                for i in range(60)])
        if path == "/conn":
            return self.reply(method, str(self.number).encode())
        return self.reply(method, b"not here", [], "404 Not Found")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 3:  # certificate and key: HTTPS
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()
