"""The control endpoint (plain HTTP on loopback): scripts behaviours, reads the journal, makes proxies.

  GET  /ping                                  "ok"
  GET  /journal?prefix=/p&listener=name&since=n the journal entries (JSON list)
  POST /script    {"path": p, "behaviour": {...}} or {"paths": {p: {...}, ...}}
  POST /proxies   {"username": u, "password": p} (both optional) -> {"name": n, "port": port}
  POST /clear     forgets the journal and every behaviour
  POST /libraries adds a test library (kwstandin.testlibraries)
  POST /s3/objects, GET /s3/objects, POST /s3/rules   the object storage (kwstandin.s3)
"""
import http.server
import json
import socketserver
import threading
import urllib.parse

from .proxy import ProxyServer
from .server import QuietServerMixin, json_answer
from .testlibraries import add_library


class ControlServer(QuietServerMixin, socketserver.ThreadingMixIn, http.server.HTTPServer):
    def __init__(self, address, state):
        self.state = state
        super().__init__(address, ControlHandler)


class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_json(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        data = self.rfile.read(length) if length else b""
        return json.loads(data.decode("utf-8")) if data else {}

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        state = self.server.state
        if url.path == "/ping":
            return json_answer(self, 200, "ok")
        if url.path == "/journal":
            entries = state.journal.query(query.get("prefix"), query.get("listener"), int(query.get("since", 0)))
            return json_answer(self, 200, entries)
        if url.path == "/s3/objects":
            return json_answer(self, 200, state.s3.listing(query.get("prefix", "")))
        json_answer(self, 404, {"error": "unknown control path"})

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        state = self.server.state
        try:
            value = self.read_json()
        except ValueError as e:
            return json_answer(self, 400, {"error": str(e)})
        if url.path == "/script":
            if "paths" in value:
                state.behaviours.load(value["paths"])
            else:
                state.behaviours.set(value["path"], value.get("behaviour", {}))
            return json_answer(self, 200, "ok")
        if url.path == "/proxies":
            return json_answer(self, 200, state.add_proxy(value.get("username"), value.get("password")))
        if url.path == "/libraries":
            return json_answer(self, 200, add_library(value))
        if url.path == "/s3/objects":
            return json_answer(self, 200, state.s3.preload(value))
        if url.path == "/s3/rules":
            state.s3.add_rule(value)
            return json_answer(self, 200, "ok")
        if url.path == "/clear":
            state.journal.clear()
            state.behaviours.clear()
            return json_answer(self, 200, "ok")
        json_answer(self, 404, {"error": "unknown control path"})


class State:
    """Everything the listeners share."""

    def __init__(self, journal, behaviours, s3=None):
        self.journal = journal
        self.behaviours = behaviours
        self.s3 = s3
        self.servers = []
        self._lock = threading.Lock()
        self._proxies = 0

    def start(self, server):
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
        thread.start()
        self.servers.append(server)
        return server.server_address[1]

    def add_proxy(self, username=None, password=None):
        with self._lock:
            self._proxies += 1
            name = "proxy-%d" % self._proxies
        server = ProxyServer(name, ("127.0.0.1", 0), self.journal, username, password)
        return {"name": name, "port": self.start(server)}

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()
