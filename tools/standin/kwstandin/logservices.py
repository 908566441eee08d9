"""The stand-in's token service and diagnostic-log service, each under any base path (live and staging are
told apart by the base's last segment, "live" or "staging"):

  POST <token base>/login-tokens/exchange   form "user_id" and "login_token" -> {"access_token": ...}
  GET  <logs base>/logs-enabled             200 when an "Authorization: Bearer ..." header is sent
  POST <logs base>/logs/<name>              the body is kept in a file, named in the journal ("body_file")

Every request is journaled with "service" ("token" or "logs"), "operation" ("exchange", "enabled" or
"upload"), "base", "stage", "client_id" (the X-Vestrane-Client-Id header) and "authorization"; the token
exchange also with its raw body ("body_text") and its decoded form ("form"), an upload with "upload_name".

Scripting: a behaviour (see kwstandin.behaviours) set for the exact path replaces the default answer, so a
test can make any of them stall (never_answer), drop (close_before_status) or answer any status and body.
For uploads, whose name the client makes, a behaviour set for "<logs base>/logs/*" applies to every upload
under that base. "first": N limits a behaviour to the first N requests of its path.
"""
import json
import os
import re
import threading

EXCHANGE = "/login-tokens/exchange"
ENABLED = "/logs-enabled"
UPLOAD = re.compile(r"^(.*)/logs/([^/]+)$")
SAFE_NAME = re.compile(r"[^A-Za-z0-9._-]")

_counter = 0
_counter_lock = threading.Lock()


def classify(path):
    """(service, operation, base, upload name) of a request path, or None for other paths."""
    key = path.split("?", 1)[0]
    if key.endswith(EXCHANGE):
        return "token", "exchange", key[:-len(EXCHANGE)], None
    if key.endswith(ENABLED):
        return "logs", "enabled", key[:-len(ENABLED)], None
    match = UPLOAD.match(key)
    if match and not key.startswith("/api/") and not key.startswith("/content/"):
        return "logs", "upload", match.group(1), match.group(2)
    return None


def handles(path):
    return classify(path) is not None


def stage_of(base):
    last = base.rstrip("/").rsplit("/", 1)[-1]
    return last if last in ("live", "staging") else None


def keep_upload(handler, name, body):
    """Writes an uploaded body to the stand-in's upload folder; returns the file's path."""
    global _counter
    folder = getattr(handler.server, "upload_dir", None) or "/tmp"
    os.makedirs(folder, exist_ok=True)
    with _counter_lock:
        _counter += 1
        number = _counter
    path = os.path.join(folder, "%06d-%s" % (number, SAFE_NAME.sub("_", name)))
    with open(path, "wb") as f:
        f.write(body)
    return path


def json_behaviour(status, value):
    return {"status": status, "body": json.dumps(value), "headers": [["Content-Type", "application/json"]]}


def default_answer(handler, operation, entry):
    bearer = entry["authorization"].startswith("Bearer ") and len(entry["authorization"]) > len("Bearer ")
    if operation == "exchange":
        if handler.command != "POST":
            return json_behaviour(405, {"error": "POST only"})
        form = entry.get("form") or {}
        if not form.get("user_id") or not form.get("login_token"):
            return json_behaviour(400, {"error": "user_id and login_token are required"})
        return json_behaviour(200, {"access_token": "access-" + form["user_id"], "token_type": "Bearer"})
    if not bearer:
        return json_behaviour(401, {"error": "no access token"})
    if operation == "enabled":
        return json_behaviour(200, {"enabled": True}) if handler.command == "GET" else json_behaviour(405, {})
    if handler.command != "POST":
        return json_behaviour(405, {"error": "POST only"})
    return json_behaviour(200, {"status": "ok"})


def scripted(handler, path, operation, base):
    keys = [path] + ([base + "/logs/*"] if operation == "upload" else [])
    for key in keys:
        behaviour, fetches = handler.server.behaviours.lookup(key)
        if behaviour is not None:
            if fetches < int(behaviour.get("first", 1 << 30)):
                return behaviour, fetches
            return None, 0
    return None, 0


def serve(handler, entry, body):
    """Journals and answers one request to the token or the logs service."""
    service, operation, base, name = classify(handler.path)
    path = handler.path.split("?", 1)[0]
    headers = {k.lower(): v for k, v in handler.headers.items()}
    entry.update(service=service, operation=operation, base=base, stage=stage_of(base),
                 client_id=headers.get("x-vestrane-client-id"), authorization=headers.get("authorization", ""),
                 content_type=headers.get("content-type"))
    if operation == "exchange":
        entry["body_text"] = body.decode("utf-8", "replace")
    if operation == "upload":
        entry["upload_name"] = name
        entry["body_file"] = keep_upload(handler, name, body)
    behaviour, fetches = scripted(handler, path, operation, base)
    entry["behaviour"] = behaviour is not None
    handler.server.journal.add(entry)
    if behaviour is None:
        behaviour = default_answer(handler, operation, entry)
    try:
        handler.answer(behaviour, fetches)
    except OSError:
        pass
