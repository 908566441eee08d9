"""The journal of every request the stand-in received: kept in memory and as JSON lines in a file."""
import json
import threading
import time


class Journal:
    def __init__(self, path=None):
        self._entries = []
        self._lock = threading.Lock()
        self._path = path
        self._file = open(path, "a", encoding="utf-8") if path else None

    def add(self, entry):
        entry = dict(entry)
        entry.setdefault("time", time.time())
        with self._lock:
            entry["seq"] = len(self._entries)
            self._entries.append(entry)
            if self._file:
                self._file.write(json.dumps(entry) + "\n")
                self._file.flush()
        return entry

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
