"""Command line of the stand-in.

  standin.py serve --dir DIR [--ca-dir DIR] [--script FILE] [--http-port N] [--https-port N]
                   [--control-port N] [--max-lifetime SECONDS] [--parent-pid PID]
  standin.py make-ca --ca-dir DIR       makes the test CA in DIR when missing and prints its certificate

  standin.py check-sigv4

Serves on 127.0.0.1 only: "http", "https" (certificate of the test CA for localhost, 127.0.0.1 and ::1),
"staging" (the same web API over TLS, whose "admin..." requests need the catalogue's staging credential as
Basic authorization), "s3" (object storage, kwstandin.s3),
"untrusted" (a CA the system does not trust), "wrongname" (a certificate for other.localhost),
"wildcard" (a certificate for "*.kw.localhost"), "partialwildcard" (a certificate for "t*.kw.localhost"),
"tls11" (TLS 1.1 only), a default forward proxy "proxy" and the control endpoint. When every listener is
up it writes DIR/ports.json with the ports, the CA files, whether the test CA is trusted by the system and
the host name that the wildcard listeners are reached by. The journal also goes to DIR/journal.jsonl, and
the bodies that the logs service received to DIR/uploads (kwstandin.logservices).

The test CA comes from --ca-dir, else from $KW_TEST_CA_DIR; without either the run makes a CA of its own.
"""
import argparse
import json
import os
import signal
import sys
import threading
import time

from . import certs
from .behaviours import Behaviours
from .control import ControlServer, State
from .journal import Journal
from .s3 import ObjectStore, S3Server, load_settings
from .server import StandInServer, make_tls_context
from . import sigv4, webapi


def serve(args):
    os.makedirs(args.dir, exist_ok=True)
    ports_file = os.path.join(args.dir, "ports.json")
    if os.path.exists(ports_file):
        os.remove(ports_file)
    made = certs.make_run_certs(args.dir, args.ca_dir)

    behaviours = Behaviours()
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            behaviours.load(json.load(f))
    store = ObjectStore(os.path.join(args.dir, "s3"), load_settings(webapi.CATALOGUE_FILE))
    state = State(Journal(os.path.join(args.dir, "journal.jsonl")), behaviours, store)

    def listener(name, port, tls=None, tls11=False):
        context = make_tls_context(*made[tls], tls11_only=tls11) if tls else None
        return state.start(StandInServer(name, ("127.0.0.1", port), state.journal, behaviours, context,
                                         os.path.join(args.dir, "uploads")))

    ports = {
        "http": listener("http", args.http_port),
        "https": listener("https", args.https_port, "server"),
        "staging": listener("staging", 0, "server"),
        "untrusted": listener("untrusted", 0, "untrusted"),
        "wrongname": listener("wrongname", 0, "wrongname"),
        "wildcard": listener("wildcard", 0, "wildcard"),
        "partialwildcard": listener("partialwildcard", 0, "partialwildcard"),
        "tls11": listener("tls11", 0, "server", tls11=True),
    }
    ports["s3"] = state.start(S3Server(("127.0.0.1", 0), state.journal, store, make_tls_context(*made["server"])))
    ports["proxy"] = state.add_proxy()["port"]
    ports["control"] = state.start(ControlServer(("127.0.0.1", args.control_port), state))
    info = dict(ports=ports, ca_file=made["ca_file"], ca_trusted=made["ca_trusted"],
                untrusted_ca_file=made["untrusted_ca_file"], wildcard_host=certs.WILDCARD_HOST, pid=os.getpid())
    temporary = ports_file + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(info, f)
    os.replace(temporary, ports_file)

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    deadline = time.monotonic() + args.max_lifetime
    while not done.wait(0.5):
        if time.monotonic() > deadline:
            break
        if args.parent_pid and not os.path.exists("/proc/%d" % args.parent_pid):
            break
    state.stop()
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="standin.py")
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("serve")
    s.add_argument("--dir", required=True)
    s.add_argument("--ca-dir", default=os.environ.get("KW_TEST_CA_DIR") or None)
    s.add_argument("--script")
    s.add_argument("--http-port", type=int, default=0)
    s.add_argument("--https-port", type=int, default=0)
    s.add_argument("--control-port", type=int, default=0)
    s.add_argument("--max-lifetime", type=float, default=3600)
    s.add_argument("--parent-pid", type=int, default=0)
    m = sub.add_parser("make-ca")
    m.add_argument("--ca-dir", required=True)
    sub.add_parser("check-sigv4")
    args = parser.parse_args(argv)
    if args.command == "serve":
        return serve(args)
    if args.command == "make-ca":
        print(certs.ensure_test_ca(args.ca_dir)[0])
        return 0
    if args.command == "check-sigv4":
        return sigv4.self_check()
    return 2


if __name__ == "__main__":
    sys.exit(main())
