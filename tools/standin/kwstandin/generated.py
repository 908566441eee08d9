"""Generated catalogues of library records, for benchmarks and tests that need many products.

  POST /libraries/generate {"person_id": n, "count": c, "seed": s, "pictures": base,
                            "email_address": e, "password": p}  -> {"added": number of records}

Adds `count` products' records for the person, owned from then on as the records of POST /libraries are. The
titles, sizes, dates and kinds follow the seed; the ids come from a range no other record uses, so every call
gets new ones. A person id the stand-in does not know becomes a customer account when "email_address" and
"password" are given, so a test can generate into an account that no other test signs in to.

Per product: a title of two words from a fixed list of 64 plus the product's number (also its display group);
about one in four holds two versions of one library (the older installed), one in seven a second library of
another title; sizes from 50 MB to 60 GB, a few 0 (fallback 0 too); release dates over ten years; one in 25 a
Tovik product; some map ids above 2^32. With "pictures", the pack shots are "<base>/<n>.png" and
"<base>/<n>_1x.png"; with the base "<stand-in>/pictures" the stand-in serves them (kwstandin.pictures).
"""
import itertools
import random
import threading

from . import webapi
from .records import complete_library

WORDS = [
    "Aurora", "Basalt", "Cinder", "Delta", "Ember", "Fable", "Glacier", "Harbour", "Ivory", "Juniper", "Kestrel",
    "Lumen", "Meadow", "Nimbus", "Onyx", "Prism", "Quartz", "Raven", "Saffron", "Tundra", "Umber", "Velvet",
    "Willow", "Xenon", "Yarrow", "Zephyr", "Amber", "Bramble", "Cobalt", "Dune", "Echo", "Flint", "Granite",
    "Hollow", "Indigo", "Jasper", "Kelp", "Lantern", "Marble", "Nectar", "Orchid", "Pebble", "Quill", "Russet",
    "Slate", "Thistle", "Ultra", "Vapour", "Wander", "Yonder", "Zenith", "Strings", "Brass", "Winds", "Choir",
    "Piano", "Organ", "Drums", "Guitar", "Harp", "Bells", "Pads", "Keys", "Voices",
]
assert len(WORDS) == 64

MB = 1000 * 1000
GB = 1000 * MB
TEN_YEARS = 10 * 365 * 24 * 3600
FIRST_DATE = 1420070400  # 2015-01-01

_lock = threading.Lock()
_next_id = itertools.count(900_000_000)  # map ids, library ids and product ids of generated records
_next_person_token = itertools.count(1)


def _new_id():
    with _lock:
        return next(_next_id)


def _size(rng):
    if rng.random() < 0.03:
        return 0
    # Spread evenly over the orders of magnitude from 50 MB to 60 GB.
    return int(50 * MB * (60 * GB / (50 * MB)) ** rng.random())


def _record(number, title, rng, pictures, tovik, installed, version, library_id, high_id):
    map_id = _new_id() + (1 << 32 if high_id else 0)
    size = _size(rng)
    record = {
        "product_id": library_id, "download_library_map_id": map_id, "library_version_id": map_id,
        "library_id": library_id, "internal_version_number": version, "is_installed": 1 if installed else 0,
        "is_tovik": 1 if tovik else 0, "display_group": "%s %d" % (title, number),
        "title_without_version_number": "%s %d" % (title, number), "version_number": "1.%d.0" % version,
        "release_date": FIRST_DATE + rng.randrange(TEN_YEARS), "installation_folder": "%s %d" % (title, number),
        "tandrel_settings_key": "Generated%d" % number, "range_name": "Standard",
    }
    if pictures:
        record["image_url_pack_shot_2x"] = "%s/%d.png" % (pictures.rstrip("/"), number)
        record["image_url_pack_shot_1x"] = "%s/%d_1x.png" % (pictures.rstrip("/"), number)
    record = complete_library(record)
    record["bytes_to_download"] = size
    record["size_fallback"] = size
    record["bytes_uncompressed"] = size
    record["bytes_required_on_disk"] = 2 * size
    return record


def _title(rng):
    return "%s %s" % (rng.choice(WORDS), rng.choice(WORDS))


def _ensure_person(catalogue, value, person_id):
    with catalogue._lock:
        if any(user["person_id"] == person_id for user in catalogue.users):
            return None
        if not value.get("email_address") or not value.get("password"):
            return "unknown person %d: give email_address and password to make the account" % person_id
        catalogue.users.append({
            "email_address": value["email_address"], "password": value["password"], "person_id": person_id,
            "login_token": "tok-generated-%d-%d" % (person_id, next(_next_person_token)), "is_admin": False,
        })
    return None


def generate(value):
    """Adds the generated records; {"added": n} or {"error": text}."""
    catalogue = webapi.catalogue()
    person_id = int(value["person_id"])
    error = _ensure_person(catalogue, value, person_id)
    if error:
        return {"error": error}
    rng = random.Random(int(value.get("seed", 0)))
    pictures = value.get("pictures") or ""
    records = []
    for number in range(1, int(value.get("count", 0)) + 1):
        title = _title(rng)
        tovik = rng.randrange(25) == 0
        high_id = rng.randrange(10) == 0
        library_id = _new_id()
        if rng.randrange(4) == 0:
            records.append(_record(number, title, rng, pictures, tovik, True, 1, library_id, high_id))
            records.append(_record(number, title, rng, pictures, tovik, False, 2, library_id, high_id))
        else:
            records.append(_record(number, title, rng, pictures, tovik, rng.randrange(2) == 0, 1, library_id, high_id))
        if rng.randrange(7) == 0:
            other = _record(number, _title(rng), rng, pictures, tovik, False, 1, _new_id(), high_id)
            # One product: the second library shares the product's display group.
            other["display_group"] = records[-1]["display_group"]
            records.append(other)
    with catalogue._lock:
        catalogue.granted.setdefault(person_id, []).extend(records)
    return {"added": len(records)}
