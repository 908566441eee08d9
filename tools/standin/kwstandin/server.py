"""The stand-in's HTTP and HTTPS listeners: every request is journaled, then answered by the behaviour
scripted for its path (kwstandin.behaviours)."""
import http.server
import itertools
import json
import select
import socket
import socketserver
import ssl
import time
import urllib.parse

from .behaviours import generated
from . import logservices, pictures, webapi
from .journal import transport_of

STALL_LIMIT = 60.0  # seconds a stalled or silent answer waits at most for the client to go away


class QuietServerMixin:
    daemon_threads = True
    allow_reuse_address = True
    block_on_close = False

    def handle_error(self, request, client_address):  # clients that drop connections are normal here
        pass


class LoopbackServer(QuietServerMixin, socketserver.ThreadingMixIn, http.server.HTTPServer):
    """A threaded listener, plain or TLS (tls_context), whose replies are not delayed by Nagle's algorithm."""

    def __init__(self, name, address, handler, journal, tls_context=None):
        self.name = name
        self.journal = journal
        self.tls_context = tls_context
        self.connection_ids = itertools.count(1)
        super().__init__(address, handler)

    def get_request(self):
        sock, address = self.socket.accept()
        # Small replies go out at once instead of waiting for the client's delayed acknowledgement.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.tls_context is not None:
            sock = self.tls_context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address


class LoopbackHandler(http.server.BaseHTTPRequestHandler):
    """Finishes the TLS handshake (deferred by the accepting thread) on the handler's own thread."""
    protocol_version = "HTTP/1.1"
    timeout = 30

    def setup(self):
        self.connection_id = next(self.server.connection_ids)
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(10)
            self.request.do_handshake()
        super().setup()

    def log_message(self, *args):
        pass


class StandInServer(LoopbackServer):
    def __init__(self, name, address, journal, behaviours, tls_context=None, upload_dir=None):
        self.behaviours = behaviours
        self.upload_dir = upload_dir  # where the logs service keeps uploaded bodies
        super().__init__(name, address, StandInHandler, journal, tls_context)


def parse_range(value, total):
    """(start, end) of a "bytes=a-" or "bytes=a-b" header, or None."""
    if not value or not value.startswith("bytes="):
        return None
    spec = value[len("bytes="):].split(",", 1)[0].strip()
    start_text, _, end_text = spec.partition("-")
    if not start_text.isdigit():
        return None
    start = int(start_text)
    end = int(end_text) if end_text.isdigit() else total - 1
    return start, min(end, total - 1)


class StandInHandler(LoopbackHandler):
    def handle(self):
        """Answers the requests of one connection: more than one when a reply kept it (keep_alive)."""
        while True:
            self.keep_alive = False
            self.server.journal.begin_request()
            try:
                self.handle_one()
            finally:
                self.server.journal.end_request()
            if not self.keep_alive:
                return

    def wants_keep_alive(self):
        """An HTTP/1.1 client that did not ask to close."""
        return self.request_version == "HTTP/1.1" and self.headers.get("Connection", "").lower() != "close"

    def handle_one(self):
        self.close_connection = True
        self.raw_requestline = self.rfile.readline(65537)
        if not self.raw_requestline or not self.parse_request():
            return
        body = self.read_body()
        entry = self.journal_entry(body)
        if webapi.handles(self.path):
            return webapi.serve(self, entry)
        if logservices.handles(self.path):
            return logservices.serve(self, entry, body)
        behaviour, fetches = self.server.behaviours.lookup(self.path)
        if behaviour is None and pictures.handles(self.path):
            return pictures.serve(self, entry)
        if behaviour is None:
            behaviour = {"status": 404, "body": "Not found\n"}
        entry["behaviour"] = bool(behaviour)
        self.server.journal.add(entry)
        try:
            self.answer(behaviour, fetches)
        except (OSError, ssl.SSLError):
            pass

    # ---- request ----------------------------------------------------------------------------------

    def read_body(self):
        length = self.headers.get("Content-Length")
        if length is not None and length.strip().isdigit():
            return self.rfile.read(int(length))
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            data = bytearray()
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    return bytes(data)
                data += self.rfile.read(size)
                self.rfile.readline()
        return b""

    def journal_entry(self, body):
        headers = [[k, v] for k, v in self.headers.items()]
        lower = {k.lower(): v for k, v in self.headers.items()}
        entry = {
            "listener": self.server.name,
            "method": self.command,
            "path": self.path,
            "version": self.request_version,
            "request_line": self.requestline,
            "headers": headers,
            "range": lower.get("range"),
            "body_size": len(body),
            "user_agent": lower.get("user-agent", ""),
            "transport": transport_of(self.request_version, lower),
            "connection": self.connection_id,
        }
        if "application/x-www-form-urlencoded" in lower.get("content-type", "") or (
                self.command == "POST" and "content-type" not in lower):
            try:
                fields = urllib.parse.parse_qs(body.decode("utf-8"), keep_blank_values=True)
                entry["form"] = {k: v[0] for k, v in fields.items()}
            except UnicodeDecodeError:
                entry["form"] = None
        return entry

    # ---- answer -----------------------------------------------------------------------------------

    def wait_for_client_to_leave(self, limit=STALL_LIMIT):
        """Keeps the connection open and silent until the client closes it (or the limit passes)."""
        deadline = time.monotonic() + limit
        raw = self.connection
        while time.monotonic() < deadline:
            readable, _, _ = select.select([raw], [], [], 0.2)
            if readable:
                try:
                    if not raw.recv(4096):
                        return
                except (OSError, ssl.SSLError):
                    return

    def close_now(self, close_notify):
        sock = self.connection
        try:
            if close_notify and isinstance(sock, ssl.SSLSocket):
                sock.settimeout(2)
                sock = sock.unwrap()
        except (OSError, ssl.SSLError, ValueError):
            pass
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        try:
            sock.close()
        except OSError:
            pass

    def answer(self, b, fetches):
        send = self.connection.sendall
        if b.get("delay"):
            time.sleep(float(b["delay"]))
        if b.get("never_answer"):
            self.wait_for_client_to_leave()
            return self.close_now(False)
        if b.get("close_before_status"):
            return self.close_now(bool(b.get("close_notify", False)))

        status = int(b.get("status", 302 if b.get("redirect") else 200))
        headers = [list(h) for h in b.get("headers", [])]
        if b.get("redirect"):
            headers.append(["Location", b["redirect"]])

        # The body: a text, generated bytes, or a generated resource of any size.
        if "virtual_size" in b:
            total = int(b["virtual_size"])
            body_text = None
        elif "body_file" in b:
            with open(b["body_file"], "rb") as f:
                body_text = f.read()
            total = len(body_text)
        elif "body_size" in b:
            total = int(b["body_size"])
            body_text = None
        else:
            body_text = str(b.get("body", "")).encode("utf-8")
            total = len(body_text)
        start, end = 0, total - 1
        wanted = parse_range(self.headers.get("Range"), total)
        if wanted is not None and not b.get("ignore_range") and status == 200:
            if wanted[0] >= total:
                status = 416
                headers.append(["Content-Range", "bytes */%d" % total])
                start, end, body_text = 0, -1, b""
            else:
                status = 206
                start, end = wanted
                # range_shift: answer with the bytes from another start (a faulty cache or server)
                start = min(max(0, start + int(b.get("range_shift", 0))), end)
                headers.append(["Content-Range", "bytes %d-%d/%d" % (start, end, total)])
        length = max(0, end - start + 1)

        def body_bytes(offset, count):
            if body_text is not None:
                return body_text[start + offset:start + offset + count]
            return generated(start + offset, count)

        chunked = bool(b.get("chunked"))
        if "content_length" in b:
            headers.append(["Content-Length", str(b["content_length"])])
        elif chunked:
            headers.append(["Transfer-Encoding", "chunked"])
        elif not b.get("no_content_length"):
            headers.append(["Content-Length", str(length)])
        # keep_alive: the connection serves the next request; drop_kept: the reply says so, but the server
        # closes the connection right after it (as one whose idle time ran out).
        keep = bool(b.get("keep_alive") or b.get("drop_kept")) and self.wants_keep_alive()
        if not keep:
            headers.append(["Connection", "close"])
        if b.get("lowercase_headers"):
            headers = [[k.lower(), v] for k, v in headers]

        status_line = b.get("garbage_status") or "HTTP/1.1 %d %s" % (status, b.get("reason", self.responses.get(status, ("Status",))[0]))
        head = (status_line + "\r\n" + "".join("%s: %s\r\n" % (k, v) for k, v in headers) + "\r\n").encode("latin-1")

        limit = length
        for key in ("close_after", "stall_after"):
            if key in b:
                limit = min(limit, int(b[key]))
        first = min(limit, int(b.get("head_with_body", 0)))
        corrupt = fetches < int(b.get("corrupt_first", 0))

        def piece(offset, count):
            data = body_bytes(offset, count)
            if corrupt and offset == 0 and data:
                data = bytes([data[0] ^ 0xFF]) + data[1:]
            if chunked:
                return b"%x\r\n" % len(data) + data + b"\r\n"
            return data

        send(head + (piece(0, first) if first else b""))
        sent = first
        throttle = int(b.get("throttle", 0))
        step = max(1, throttle // 10) if throttle else 16384
        while sent < limit:
            if throttle:
                time.sleep(0.1)
            n = min(step, limit - sent)
            send(piece(sent, n))
            sent += n
        if "stall_after" in b and sent < length:
            self.wait_for_client_to_leave(float(b.get("stall_seconds", STALL_LIMIT)))
            return self.close_now(False)
        if "close_after" in b and sent < length:
            return self.close_now(bool(b.get("close_notify", False)))
        if chunked:
            send(b"0\r\n\r\n")
        if keep and not b.get("drop_kept"):
            self.keep_alive = True
            return
        self.close_now(bool(b.get("close_notify", True)))


def make_tls_context(cert, key, tls11_only=False):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    if tls11_only:
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.minimum_version = ssl.TLSVersion.TLSv1_1
        context.maximum_version = ssl.TLSVersion.TLSv1_1
    return context


def json_answer(handler, status, value):
    data = json.dumps(value).encode("utf-8")
    handler.send_response(status)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(data)))
    handler.send_header("Connection", "close")
    handler.end_headers()
    handler.wfile.write(data)
