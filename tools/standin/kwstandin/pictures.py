"""Product pictures on any listener, for the records that POST /libraries/generate makes with "pictures":

  GET /pictures/<n>.png       a 464 x 464 PNG
  GET /pictures/<n>_1x.png    the same picture at 232 x 232
  GET /pictures/colours.json  {"colours": ["#rrggbb", ...]}: the dominant colour of each pattern

The pictures are also served below any base path ("<base>/pictures/<n>.png"), so that a test can give its
records addresses of its own and find its requests alone in the journal.

Picture n is drawn in pattern n mod 16, on that pattern's dominant colour (COLOURS[n % 16]), which covers
at least three quarters of it, so a client can tell by colour which picture it shows. The mark of each
pattern is the dominant colour mixed half with white. The files are made here with zlib and struct only,
once per pattern and size. A behaviour scripted for a picture's path takes the place of the picture, so a
test can make one fail or answer damaged bytes. Every request is journaled like any other.
"""
import json
import re
import struct
import threading
import zlib

PATH = re.compile(r"^(?:/[\w.@-]+)*/pictures/([0-9]{1,9})(_1x)?\.png$")
COLOURS_PATH = "/pictures/colours.json"
FULL_SIZE = 464
SMALL_SIZE = 232

COLOURS = [
    (0xC6, 0x28, 0x28), (0x1E, 0x88, 0xE5), (0x43, 0xA0, 0x47), (0xFB, 0x8C, 0x00),
    (0x8E, 0x24, 0xAA), (0x00, 0xAC, 0xC1), (0xF9, 0xDD, 0x3C), (0x6D, 0x4C, 0x41),
    (0xD8, 0x1B, 0x60), (0x3F, 0x51, 0xB5), (0x7C, 0xB3, 0x42), (0x54, 0x6E, 0x7A),
    (0xFF, 0x70, 0x43), (0x00, 0x79, 0x6B), (0xB0, 0x9A, 0xE0), (0x26, 0x32, 0x38),
]


def _stripes(u, v): return (v * 8) % 1 < 0.2
def _columns(u, v): return (u * 8) % 1 < 0.2
def _diagonals(u, v): return ((u + v) * 6) % 1 < 0.2
def _dots(u, v): return ((u * 6) % 1 - 0.5) ** 2 + ((v * 6) % 1 - 0.5) ** 2 < 0.06
def _disc(u, v): return (u - 0.5) ** 2 + (v - 0.5) ** 2 < 0.06
def _ring(u, v): return 0.09 < (u - 0.5) ** 2 + (v - 0.5) ** 2 < 0.14
def _frame(u, v): return min(u, v, 1 - u, 1 - v) < 0.06
def _cross(u, v): return abs(u - 0.5) < 0.06 or abs(v - 0.5) < 0.06
def _grid(u, v): return (u * 5) % 1 < 0.06 or (v * 5) % 1 < 0.06
def _saltire(u, v): return abs(u - v) < 0.06 or abs(u + v - 1) < 0.06
def _corner(u, v): return u + v < 0.6
def _band(u, v): return 0.4 < v < 0.6
def _squares(u, v): return (max(abs(u - 0.5), abs(v - 0.5)) * 10) % 1 < 0.2
def _diamond(u, v): return abs(u - 0.5) + abs(v - 0.5) < 0.3
def _checks(u, v): return (int(u * 8) + int(v * 8)) % 2 == 0 and (u * 8) % 1 < 0.5 and (v * 8) % 1 < 0.5
def _square(u, v): return 0.65 < u < 0.85 and 0.15 < v < 0.35


PATTERNS = [_stripes, _columns, _diagonals, _dots, _disc, _ring, _frame, _cross,
            _grid, _saltire, _corner, _band, _squares, _diamond, _checks, _square]
assert len(PATTERNS) == len(COLOURS) == 16

_made = {}
_lock = threading.Lock()


def colour_of(number):
    """The dominant colour of picture `number` as (r, g, b)."""
    return COLOURS[number % 16]


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def make_png(pattern, size):
    """The PNG bytes (8-bit RGB) of a pattern at size x size."""
    base = bytes(COLOURS[pattern])
    mark = bytes((c + 255) // 2 for c in COLOURS[pattern])
    inside = PATTERNS[pattern]
    rows = []
    for y in range(size):
        v = (y + 0.5) / size
        row = bytearray(b"\x00")  # filter type None
        for x in range(size):
            row += mark if inside((x + 0.5) / size, v) else base
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + _chunk(b"IEND", b""))


def picture(number, small):
    """The PNG of picture `number`, made once per pattern and size."""
    key = (number % 16, SMALL_SIZE if small else FULL_SIZE)
    with _lock:
        data = _made.get(key)
        if data is None:
            data = _made[key] = make_png(*key)
    return data


def handles(path):
    key = path.split("?", 1)[0]
    return key == COLOURS_PATH or PATH.match(key) is not None


def serve(handler, entry):
    """Answers a picture or the colour table on the handler's connection; the connection is kept when the
    client wants it."""
    key = handler.path.split("?", 1)[0]
    if key == COLOURS_PATH:
        data = json.dumps({"colours": ["#%02x%02x%02x" % c for c in COLOURS]}).encode("utf-8")
        kind = "application/json"
    else:
        match = PATH.match(key)
        data = picture(int(match.group(1)), bool(match.group(2)))
        kind = "image/png"
    entry["service"] = "pictures"
    handler.server.journal.add(entry)
    keep = handler.wants_keep_alive()
    head = "HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %d\r\n%s\r\n" % (
        kind, len(data), "" if keep else "Connection: close\r\n")
    try:
        handler.connection.sendall(head.encode("latin-1") + data)
    except OSError:
        return
    if keep:
        handler.keep_alive = True
    else:
        handler.close_now(True)
