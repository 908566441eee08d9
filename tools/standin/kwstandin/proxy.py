"""A forward proxy on loopback: CONNECT tunnels and plain absolute-URI forwarding, optionally requiring
Basic credentials, journaling what it saw (request, Proxy-Authorization, the bytes relayed through a
tunnel)."""
import base64
import select
import socket
import socketserver
import urllib.parse

from .server import QuietServerMixin

LOOPBACK = {"127.0.0.1", "localhost", "::1", "[::1]"}
SAMPLE_LIMIT = 65536


class ProxyServer(QuietServerMixin, socketserver.ThreadingMixIn, socketserver.TCPServer):
    def __init__(self, name, address, journal, username=None, password=None):
        self.name = name
        self.journal = journal
        self.expected = None
        if username is not None or password is not None:
            pair = "%s:%s" % (username or "", password or "")
            self.expected = "Basic " + base64.b64encode(pair.encode("utf-8")).decode("ascii")
        super().__init__(address, ProxyHandler)


class ProxyHandler(socketserver.StreamRequestHandler):
    timeout = 30
    rbufsize = 0  # unbuffered: nothing the client sends into a tunnel is left behind in a read buffer

    def handle(self):
        request_line = self.rfile.readline(65537).decode("latin-1").rstrip("\r\n")
        if not request_line:
            return
        header_lines = []
        while True:
            line = self.rfile.readline(65537).decode("latin-1")
            if line in ("\r\n", "\n", ""):
                break
            header_lines.append(line.rstrip("\r\n"))
        headers = [line.split(":", 1) for line in header_lines if ":" in line]
        headers = [[k.strip(), v.strip()] for k, v in headers]
        lower = {k.lower(): v for k, v in headers}
        method, target, version = (request_line.split(" ") + ["", ""])[:3]
        authorization = lower.get("proxy-authorization")
        authorized = self.server.expected is None or authorization == self.server.expected
        entry = self.server.journal.add({
            "listener": self.server.name, "method": method, "path": target, "version": version,
            "request_line": request_line, "headers": headers, "proxy_authorization": authorization,
            "authorized": authorized, "user_agent": lower.get("user-agent", ""), "tunnel_closed": False,
        })
        if not authorized:
            self.wfile.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                             b"Proxy-Authenticate: Basic realm=\"kw\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        if method == "CONNECT":
            self.tunnel(entry, target)
        else:
            self.forward(entry, method, target, version, headers, lower)

    def open_upstream(self, host, port):
        if host not in LOOPBACK:
            self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return None
        try:
            return socket.create_connection((host.strip("[]"), port), timeout=10)
        except OSError:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return None

    def tunnel(self, entry, target):
        host, _, port = target.rpartition(":")
        upstream = self.open_upstream(host, int(port) if port.isdigit() else 443)
        if upstream is None:
            return
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        sample = bytearray()
        client = self.connection
        relayed = self.relay(client, upstream, sample)
        entry["tunnel_closed"] = True
        entry["relayed_bytes"] = relayed
        entry["relayed_sample"] = bytes(sample[:SAMPLE_LIMIT]).decode("latin-1")

    def relay(self, client, upstream, sample):
        relayed = 0
        sockets = [client, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], 60)
                if not readable:
                    break
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        return relayed
                    other = upstream if s is client else client
                    other.sendall(data)
                    if s is client:
                        relayed += len(data)
                        if len(sample) < SAMPLE_LIMIT:
                            sample += data
        except OSError:
            pass
        finally:
            upstream.close()
        return relayed

    def forward(self, entry, method, target, version, headers, lower):
        url = urllib.parse.urlsplit(target)
        if url.scheme != "http" or not url.hostname:
            self.wfile.write(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        length = lower.get("content-length", "0")
        body = self.rfile.read(int(length)) if length.isdigit() else b""
        entry["body"] = body.decode("latin-1")
        upstream = self.open_upstream(url.hostname, url.port or 80)
        if upstream is None:
            return
        path = url.path or "/"
        if url.query:
            path += "?" + url.query
        kept = [[k, v] for k, v in headers if not k.lower().startswith("proxy-") and k.lower() != "connection"]
        head = "%s %s %s\r\n" % (method, path, version or "HTTP/1.0")
        head += "".join("%s: %s\r\n" % (k, v) for k, v in kept) + "Connection: close\r\n\r\n"
        upstream.sendall(head.encode("latin-1") + body)
        try:
            while True:
                data = upstream.recv(65536)
                if not data:
                    break
                self.connection.sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()
        entry["tunnel_closed"] = True
