"""The stand-in's web API: the request catalogue served at "/api/" (form fields "request" and "data"), and
the content of its test libraries at "/content/cdn/<key>" and "/content/s3/<key>".

The test libraries are defined in tools/standin/catalogue.json. Every request is journaled with its name
("request") and its "data" parsed as JSON; the envelope's keys and the request's own fields are checked
(a request that fails the check gets HTTP 400 with status false).

Scripting: a behaviour (see kwstandin.behaviours) set for the path "/api/<instance_guid>/<request>" (or
"/api/<instance_guid>/*") applies to that installation's requests of that name. Besides the fault keys of
kwstandin.behaviours it knows:
  reply       a JSON value answered in place of the catalogue's answer
  prefix      text sent before the JSON answer
  first       the behaviour applies to the first N such requests only
  transports  the behaviour applies only to requests of these transports ("curl", "juce", "asio")
Without "body", the answer is the (possibly replaced) JSON reply, after any "delay".
"""
import copy
import hashlib
import itertools
import json
import os
import threading
import urllib.parse

from .behaviours import generated

CATALOGUE_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "catalogue.json")

ENVELOPE = {
    "instance_guid": str, "os": str, "version": int, "app_api_version": int, "app_core_version": str,
    "app_ui_version": str, "email_address": str, "password": str, "login_token": str,
}
UNSIGNED = "unsigned"
FLAG = "flag"  # the integer 0 or 1
MAP_ID = {"download_library_map_id": UNSIGNED}
FIELDS = {
    "hello": {"skip_updates": bool},
    "login": {},
    "getPrivileges": {},
    "getLibraries": {"include_files": FLAG, "include_all_tovik": FLAG},
    "getLibrary": MAP_ID,
    "getLibraryFilePartUrl": dict(MAP_ID, part_id=UNSIGNED, content_source=int),
    "getTandrelSettings": MAP_ID,
    "getNksMacRegFileName": MAP_ID,
    "startLibraryDownload": dict(MAP_ID, is_full_download=FLAG),
    "pauseLibraryDownload": MAP_ID,
    "resumeLibraryDownload": MAP_ID,
    "startLibraryInstall": MAP_ID,
    "finishLibraryInstall": dict(MAP_ID, install_location=str),
    "updateLibraryDownloadPercentage": dict(MAP_ID, percentage=UNSIGNED),
    "requestTovikLibrary": {"product_id": UNSIGNED},
    "resetLibrary": dict(MAP_ID, include_files=FLAG, reset_entire_library=FLAG),
    "adminGetLibrary": {"library_id": UNSIGNED},
    "adminGetLibraryFilePartUrl": {"part_id": UNSIGNED},
    "adminStageManifest": {"files": list, "library_id": UNSIGNED, "version_number": str, "ignore_deleted": bool},
}
OPEN_REQUESTS = {"hello", "login"}
MANIFEST_FILE = {"path": str, "checksum": str, "size_compressed": UNSIGNED, "size_uncompressed": UNSIGNED,
                 "is_compressed": bool}


def type_ok(value, kind):
    if kind is UNSIGNED:
        return isinstance(value, int) and not isinstance(value, bool) and value >= 0
    if kind is FLAG:
        return isinstance(value, int) and not isinstance(value, bool) and value in (0, 1)
    if kind is int:
        return isinstance(value, int) and not isinstance(value, bool)
    return isinstance(value, kind)


def check_fields(data, spec, what):
    """The first problem with the keys of `data` against `spec`, or None."""
    for key, kind in spec.items():
        if key not in data:
            return "%s: missing key %s" % (what, key)
        if not type_ok(data[key], kind):
            return "%s: key %s has the wrong type" % (what, key)
    return None


class Catalogue:
    """The test libraries and what the requests changed (tovik grants, run states)."""

    def __init__(self, path=CATALOGUE_FILE):
        with open(path, encoding="utf-8") as f:
            source = json.load(f)
        self.users = source["users"]
        self.libraries = [self._complete(lib) for lib in source["libraries"]]
        self.tovik = [self._complete(lib) for lib in source.get("tovik_products", [])]
        self.required_update = source.get("required_update")
        self.parts = {}
        for library in self.libraries + self.tovik:
            for file in library["files"]:
                for part in file["parts"]:
                    self.parts[part["amazon_key"]] = part
        self._lock = threading.Lock()
        self._next_map_id = itertools.count(80000)
        self.granted = {}  # person id -> list of tovik libraries with their new map ids
        self.runs = {}     # map id -> {"state": ..., "percentage": ..., "install_location": ...}

    @staticmethod
    def _complete(library):
        library = copy.deepcopy(library)
        total = 0
        for file in library["files"]:
            file_hash = hashlib.md5()
            size = 0
            for part in file["parts"]:
                data = generated(0, part["bytes"])
                part["checksum"] = hashlib.md5(data).hexdigest()
                file_hash.update(data)
                size += part["bytes"]
            file["checksum"] = file_hash.hexdigest()
            file["bytes_uncompressed"] = size
            total += size
        library["bytes_uncompressed"] = total
        library["bytes_to_download"] = total
        library["bytes_required_on_disk"] = 2 * total
        library["size_fallback"] = total
        return library

    @staticmethod
    def public(library, include_files=True):
        record = {k: v for k, v in library.items() if not k.startswith("standin_")}
        if not include_files:
            record["files"] = []
        return record

    def user_of(self, data):
        """The signed-in user the envelope names (by password or by token), or None."""
        for user in self.users:
            if data.get("login_token") and data["login_token"] == user["login_token"]:
                return user
            if data.get("email_address") == user["email_address"] and data.get("password") == user["password"] \
                    and data.get("password"):
                return user
        return None

    def owned(self, user):
        with self._lock:
            return self.libraries + list(self.granted.get(user["person_id"], []))

    def library(self, user, map_id):
        for library in self.owned(user):
            if library["download_library_map_id"] == map_id:
                return library
        return None

    def grant(self, user, product_id):
        for product in self.tovik:
            if product["product_id"] == product_id:
                with self._lock:
                    library = copy.deepcopy(product)
                    library["download_library_map_id"] = next(self._next_map_id)
                    self.granted.setdefault(user["person_id"], []).append(library)
                    return library["download_library_map_id"]
        return None

    def note_run(self, map_id, **values):
        with self._lock:
            self.runs.setdefault(map_id, {}).update(values)


def ok(**values):
    return dict({"status": True, "error_message": ""}, **values)


def failed(message, **values):
    return dict({"status": False, "error_message": message}, **values)


def answer_request(catalogue, name, data, host):
    """The catalogue's JSON answer to one checked request."""
    user = catalogue.user_of(data)
    if name == "hello":
        return ok(required_update=catalogue.required_update)
    if name == "login":
        if user is None:
            return failed("Invalid e-mail address, password or login token", login_token="", person_id=0)
        return ok(login_token=user["login_token"], person_id=user["person_id"])
    if user is None:
        return failed("You are not signed in")
    if name == "getPrivileges":
        return ok(is_admin=bool(user.get("is_admin")))
    if name in ("getLibraries", "resetLibrary"):
        if name == "resetLibrary":
            catalogue.note_run(data["download_library_map_id"], state="reset", entire=data["reset_entire_library"])
        include = data["include_files"] != 0
        return ok(libraries=[catalogue.public(lib, include) for lib in catalogue.owned(user)])
    if name == "requestTovikLibrary":
        map_id = catalogue.grant(user, data["product_id"])
        return ok(download_map_id=map_id) if map_id is not None else failed("Unknown product")
    if name.startswith("admin"):
        return answer_admin(catalogue, user, name, data, host)

    library = catalogue.library(user, data["download_library_map_id"])
    if library is None:
        return failed("Unknown library")
    map_id = library["download_library_map_id"]
    if name == "getLibrary":
        return ok(library=catalogue.public(library))
    if name == "getLibraryFilePartUrl":
        for file in library["files"]:
            for part in file["parts"]:
                if part["part_id"] == data["part_id"]:
                    source = {10: "cdn", 20: "s3"}.get(data["content_source"])
                    if source is None:
                        return failed("Unknown content source")
                    return ok(url="https://%s/content/%s/%s" % (host, source, urllib.parse.quote(part["amazon_key"])))
        return failed("Unknown part")
    if name == "getTandrelSettings":
        return ok(settings=library.get("standin_tandrel_settings", []))
    if name == "getNksMacRegFileName":
        return ok(filename=library.get("standin_nks_reg_files", []))
    runs = {"startLibraryDownload": "downloading", "pauseLibraryDownload": "paused",
            "resumeLibraryDownload": "downloading", "startLibraryInstall": "installing",
            "finishLibraryInstall": "installed"}
    if name in runs:
        extra = {"install_location": data["install_location"]} if name == "finishLibraryInstall" else {}
        catalogue.note_run(map_id, state=runs[name], **extra)
        return ok()
    if name == "updateLibraryDownloadPercentage":
        catalogue.note_run(map_id, percentage=data["percentage"])
        return ok()
    return failed("Unknown request")


def answer_admin(catalogue, user, name, data, host):
    if not user.get("is_admin"):
        return failed("Administrator privileges required")
    if name == "adminGetLibraryFilePartUrl":
        for part in catalogue.parts.values():
            if part["part_id"] == data["part_id"]:
                return ok(checksum=part["checksum"], size=part["bytes"],
                          url="https://%s/content/s3/%s" % (host, urllib.parse.quote(part["amazon_key"])))
        return failed("Unknown part")
    library = next((lib for lib in catalogue.libraries if lib["library_id"] == data["library_id"]), None)
    if library is None or "standin_admin" not in library:
        return failed("Unknown library")
    admin = library["standin_admin"]
    if name == "adminGetLibrary":
        return ok(library={k: admin[k] for k in ("next_internal_version_number", "title", "sampler")})
    if name == "adminStageManifest":
        for entry in data["files"]:
            problem = check_fields(entry if isinstance(entry, dict) else {}, MANIFEST_FILE, "files")
            if problem:
                return failed(problem)
        published = admin.get("published", {})
        staged = {f["path"]: f["checksum"] for f in data["files"]}
        diff = {"added": sorted(p for p in staged if p not in published),
                "deleted": [] if data["ignore_deleted"] else sorted(p for p in published if p not in staged),
                "edited": sorted(p for p in staged if p in published and published[p] != staged[p])}
        return ok(diff=diff, library_version_id=library["library_version_id"] + 1, stage_id=1,
                  s3_location="s3://kw-test/staging/%d/%s/" % (data["library_id"], data["version_number"]))
    return failed("Unknown request")


_catalogue = None
_catalogue_lock = threading.Lock()


def catalogue():
    global _catalogue
    with _catalogue_lock:
        if _catalogue is None:
            _catalogue = Catalogue()
        return _catalogue


def handles(path):
    key = path.split("?", 1)[0]
    return key == "/api/" or key.startswith("/content/")


def serve(handler, entry):
    """Journals and answers one request to the web API or the content paths."""
    path = handler.path.split("?", 1)[0]
    if path.startswith("/content/"):
        return serve_content(handler, entry, path)

    form = entry.get("form") or {}
    name = form.get("request")
    entry["request"] = name
    try:
        data = json.loads(form["data"]) if "data" in form else None
    except ValueError:
        data = None
        entry["data_error"] = "data is not JSON"
    entry["data"] = data
    handler.server.journal.add(entry)

    problem = None
    if handler.command != "POST":
        problem = "the web API takes POST requests only"
    elif name is None or not isinstance(data, dict):
        problem = "the form needs the fields request and data (a JSON object)"
    else:
        problem = check_fields(data, ENVELOPE, "envelope")
        if problem is None and name in FIELDS:
            problem = check_fields(data, FIELDS[name], name)
    status, reply = 200, None
    if problem:
        status, reply = 400, failed(problem)
    elif name not in FIELDS:
        reply = failed("Unknown request")

    behaviour, fetches = None, 0
    if isinstance(data, dict) and isinstance(data.get("instance_guid"), str):
        for key in ("/api/%s/%s" % (data["instance_guid"], name), "/api/%s/*" % data["instance_guid"]):
            found, count = handler.server.behaviours.lookup(key)
            if found is not None:
                behaviour, fetches = found, count
                break
    if behaviour is not None:
        if fetches >= int(behaviour.get("first", 1 << 30)):
            behaviour = None
        elif "transports" in behaviour and entry.get("transport") not in behaviour["transports"]:
            behaviour = None

    if reply is None and (behaviour is None or "reply" not in behaviour):
        reply = answer_request(catalogue(), name, data, handler.headers.get("Host", "localhost"))
    b = dict(behaviour or {})
    if "reply" in b:
        reply = b.pop("reply")
    if "body" not in b:
        b["body"] = str(b.pop("prefix", "")) + json.dumps(reply)
        b.setdefault("status", status)
    b.setdefault("headers", [["Content-Type", "application/json"]])
    try:
        handler.answer(b, fetches)
    except OSError:
        pass


def serve_content(handler, entry, path):
    """Content of a test library's part (with Range), unless a behaviour is scripted for the path."""
    handler.server.journal.add(entry)
    behaviour, fetches = handler.server.behaviours.lookup(path)
    if behaviour is None:
        key = urllib.parse.unquote(path.split("/", 3)[3]) if path.count("/") >= 3 else ""
        part = catalogue().parts.get(key)
        behaviour = {"body_size": part["bytes"]} if part else {"status": 404, "body": "Not found\n"}
    try:
        handler.answer(behaviour, fetches)
    except OSError:
        pass
