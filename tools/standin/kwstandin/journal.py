"""The journal of every request the stand-in received: kept in memory and as JSON lines in a file."""
import json
import threading
import time


class Journal:
    """Each entry added while a listener handles a request gets "done": false, which turns true once the
    stand-in has finished with that request (answered it, or the client went away), so that a test can
    wait for the moment the answer is out instead of for a duration."""

    def __init__(self, path=None):
        self._entries = []
        self._lock = threading.Lock()
        self._local = threading.local()
        self._path = path
        self._file = open(path, "a", encoding="utf-8") if path else None

    def add(self, entry):
        entry = dict(entry)
        entry.setdefault("time", time.time())
        pending = getattr(self._local, "pending", None)
        if pending is not None:
            entry["done"] = False  # present from the start, so a later change never resizes the entry
            pending.append(entry)
        with self._lock:
            entry["seq"] = len(self._entries)
            self._entries.append(entry)
            if self._file:
                self._file.write(json.dumps(entry) + "\n")
                self._file.flush()
        return entry

    def begin_request(self):
        """The entries this thread adds from now on belong to one request."""
        self._local.pending = []

    def end_request(self):
        """The stand-in has finished with the request begun last on this thread."""
        for entry in getattr(self._local, "pending", None) or []:
            entry["done"] = True
        self._local.pending = None

    def query(self, path_prefix=None, listener=None, since=0):
        with self._lock:
            entries = list(self._entries[since:])
        if path_prefix:
            entries = [e for e in entries if str(e.get("path", "")).startswith(path_prefix)]
        if listener:
            entries = [e for e in entries if e.get("listener") == listener]
        return entries

    def clear(self):
        with self._lock:
            self._entries.clear()


def transport_of(version, headers):
    """Tells the transports apart: the built-in asio client speaks HTTP/1.0 without a User-Agent;
    the framework's URL streams run on libcurl and send curl's User-Agent; our own curl connector
    sends HTTP/1.1 without one."""
    agent = headers.get("user-agent", "")
    if version == "HTTP/1.0" and not agent:
        return "asio"
    if agent.startswith("curl/"):
        return "juce"
    if not agent:
        return "curl"
    return "other"
