#!/usr/bin/env python3
"""Starts and stops the stand-in for a test run (used as a CTest fixture).

  fixture.py start --dir DIR [--timeout 60]   starts it in the background, waits until DIR/ports.json exists
  fixture.py stop --dir DIR                   stops the instance started with that folder
"""
import argparse
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def is_our_server(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return b"standin.py" in f.read()
    except OSError:
        return False


def start(folder, timeout):
    stop(folder)
    os.makedirs(folder, exist_ok=True)
    ports = os.path.join(folder, "ports.json")
    if os.path.exists(ports):
        os.remove(ports)
    log = open(os.path.join(folder, "standin.log"), "ab")
    process = subprocess.Popen([sys.executable, os.path.join(HERE, "standin.py"), "serve", "--dir", folder],
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    with open(os.path.join(folder, "standin.pid"), "w", encoding="ascii") as f:
        f.write(str(process.pid))
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(ports):
            print("stand-in running, pid %d, %s" % (process.pid, ports))
            return 0
        if process.poll() is not None:
            break
        time.sleep(0.1)
    print("the stand-in did not start; see %s" % os.path.join(folder, "standin.log"), file=sys.stderr)
    if process.poll() is None:
        process.kill()
    return 1


def stop(folder):
    pid_file = os.path.join(folder, "standin.pid")
    try:
        with open(pid_file, encoding="ascii") as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        return 0
    if is_our_server(pid):
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and is_our_server(pid):
            time.sleep(0.1)
        if is_our_server(pid):
            os.kill(pid, signal.SIGKILL)
    os.remove(pid_file)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["start", "stop"])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    return start(args.dir, args.timeout) if args.command == "start" else stop(args.dir)


if __name__ == "__main__":
    sys.exit(main())
