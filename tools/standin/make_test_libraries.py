#!/usr/bin/env python3
"""Makes test libraries with real zip archives for the stand-in of the vendor's services.

  make_test_libraries.py --out DIR --kind full|plain|empty [--map-id N] [--product-id N] [--part-id-base N]
                         [--key-prefix TEXT] [--folder NAME] [--settings-key KEY] [--tovik] [--part-size BYTES]
                         [--bench-bytes BYTES] [--bench-files N] [--content-url URL]

Writes into DIR:
  parts/<key>        every part of every library file (each file is split into parts of --part-size bytes)
  library.json       the library record in the form of tools/standin/catalogue.json, with the MD5s of its
                     parts and files; each part names its content file in "standin_file", which the
                     stand-in serves (POST /libraries on its control endpoint takes the record as it is)
  expected/install/  the tree the install must leave below the library's install folder
  expected/home/     the tree it must leave below the user's home folder (plug-ins, Service Center files)

Kinds:
  full   content archives (samples, presets), an uncompressed document, a VST3 bundle in an archive
         (installation target 66), registration keys, a file for another system and one placeholder file of
         each kind 80 to 85
  plain  one content archive and one uncompressed document
  empty  a library without files
  bench  --bench-files content archives of about --bench-bytes in all (half random, half compressible),
         each unzipped into "Samples"; no expected trees are written (tools/bench_install.sh compares
         the install with its own extraction)
With --content-url the web API hands out the library's part URLs as URL/<key> ("standin_content_url"), so
another server (nginx in tools/bench_install.sh) can serve the parts.
Only the Python standard library is used (zipfile); contents are deterministic.
"""
import argparse
import hashlib
import io
import json
import os
import random
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kwstandin.records import FILE_DEFAULTS, LIBRARY_DEFAULTS, PART_DEFAULTS, complete  # noqa: E402

PLUGIN_NAME = "Kw Test Synth"


def data_bytes(seed, size):
    """Deterministic bytes that do not compress."""
    return random.Random(seed).randbytes(size)


def zip_bytes(entries, compresslevel=None):
    """A zip archive (deflate) of (name, bytes or None for a folder) entries, in the given order."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=compresslevel) as archive:
        for name, content in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            if content is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                archive.writestr(info, content)
    return out.getvalue()


class Maker:
    def __init__(self, args):
        self.args = args
        self.out = args.out
        self.files = []
        self.next_part_id = args.part_id_base
        os.makedirs(os.path.join(self.out, "parts"), exist_ok=True)
        os.makedirs(os.path.join(self.out, "expected", "install"), exist_ok=True)
        os.makedirs(os.path.join(self.out, "expected", "home"), exist_ok=True)

    def expect(self, tree, relative, content):
        path = os.path.join(self.out, "expected", tree, relative)
        if content is None:
            os.makedirs(path, exist_ok=True)
            return
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)

    def add(self, name, content, **fields):
        """A library file of the given bytes, split into parts."""
        size = self.args.part_size
        parts = []
        for position, start in enumerate(range(0, max(len(content), 1), size), 1):
            piece = content[start:start + size]
            key = "%s/%s.%d.part" % (self.args.key_prefix, name, position)
            path = os.path.join(self.out, "parts", key.replace("/", "_"))
            with open(path, "wb") as f:
                f.write(piece)
            parts.append(complete({
                "part_id": self.next_part_id, "amazon_key": key, "part_position": position, "bytes": len(piece),
                "temporary_filename": "%s.part%d" % (name, position), "checksum": hashlib.md5(piece).hexdigest(),
                "standin_file": os.path.abspath(path)}, PART_DEFAULTS))
            self.next_part_id += 1
        record = complete(dict({
            "title": name, "file_id": len(self.files) + 1, "filename": name, "temporary_filename": name + ".download",
            "installation_order": len(self.files) + 1, "checksum": hashlib.md5(content).hexdigest(),
            "bytes_uncompressed": len(content), "parts": parts}, **fields), FILE_DEFAULTS)
        self.files.append(record)
        return record

    def content_archive(self, name, path, entries, **fields):
        """A compressed content file unzipped into install folder/path; its entries are expected there."""
        for entry, content in entries:
            self.expect("install", os.path.join(path, entry), content)
        return self.add(name, zip_bytes(entries), is_compressed=1, installation_path=path, **fields)

    def full(self):
        samples = [("Drums/", None), ("Drums/kick.wav", data_bytes(1, 150000)), ("Drums/snare.wav", data_bytes(2, 90000)),
                   ("Keys/", None), ("Keys/Grand/c4.wav", data_bytes(3, 70000)), ("readme.txt", b"Samples of the test library\n")]
        self.content_archive("Samples.zip", "Samples", samples,
                             tandrel_registration_key="samples", tandrel_registration_path="Samples")
        presets = [("Presets/", None), ("Presets/Warm.preset", b"<preset name='Warm'/>\n"),
                   ("Presets/Bright.preset", data_bytes(4, 3000))]
        self.content_archive("Presets.zip", "", presets,
                             tandrel_registration_key="presets", tandrel_registration_path="Presets")
        manual = data_bytes(5, 40000)
        self.add("Manual.pdf", manual, installation_path="Documents")
        self.expect("install", "Documents/Manual.pdf", manual)

        bundle = PLUGIN_NAME + ".vst3/"
        plugin = [(bundle, None), (bundle + "Contents/", None), (bundle + "Contents/x86_64-linux/", None),
                  (bundle + "Contents/x86_64-linux/" + PLUGIN_NAME + ".so", data_bytes(6, 60000)),
                  (bundle + "Contents/Resources/", None), (bundle + "Contents/Resources/moduleinfo.json", b'{"Name": "Kw"}\n')]
        for entry, content in plugin:
            self.expect("home", os.path.join(".vst3", entry), content)
        self.add(PLUGIN_NAME + ".vst3.zip", zip_bytes(plugin), is_compressed=1, installation_target=66,
                 installation_path="Plugins")

        # A file for another system: downloaded, never installed, removed at the end.
        self.add("Other.pkg", data_bytes(7, 5000), installation_path="Mac", operating_system_target=30)

        key = "SOFTWARE\\Native Instruments\\" + self.args.folder
        registry = '[%s]\r\n"ContentDir"="$FilepathToPresetsFolder$"\r\n' % key
        self.add("Vst.txt", b"vst=$FilepathToTop-VstLevelFolder$ presets=$FilepathToPresetsFolder$\n",
                 installation_target=80)
        self.add("Lib32.reg", registry.encode(), installation_target=82)
        self.add("Lib64.reg", registry.encode(), installation_target=84)
        service_center = "Native Instruments/Service Center/"
        for target in (81, 83, 85):
            name = "%s-%d.xml" % (self.args.folder, target)
            content = ("<ProductHints kind='%d'/>\n" % target).encode()
            self.add(name, content, installation_target=target)
            self.expect("home", os.path.join(".local/share", service_center, name), content)

    def plain(self):
        self.content_archive("Samples.zip", "Samples", [("a.wav", data_bytes(11, 50000)), ("Sub/b.wav", data_bytes(12, 20000))],
                             tandrel_registration_key="samples", tandrel_registration_path="Samples")
        notes = b"Release notes\n"
        self.add("Notes.txt", notes, installation_path="Documents")
        self.expect("install", "Documents/Notes.txt", notes)

    def bench(self):
        count = max(self.args.bench_files, 1)
        each = max(self.args.bench_bytes // count, 1)
        entries_per_file = 4
        for index in range(count):
            entries = []
            for entry in range(entries_per_file):
                size = each // entries_per_file
                random_half = data_bytes(index * entries_per_file + entry, size // 2)
                entries.append(("Set%03d/Take%d.wav" % (index, entry), random_half + bytes(size - len(random_half))))
            self.add("Set%03d.zip" % index, zip_bytes(entries, compresslevel=1), is_compressed=1, installation_path="Samples")

    def library(self):
        total = sum(f["bytes_uncompressed"] for f in self.files)
        record = complete({
            "product_id": self.args.product_id, "download_library_map_id": self.args.map_id,
            "library_id": self.args.product_id + 100000, "library_version_id": self.args.product_id + 200000,
            "is_tovik": 1 if self.args.tovik else 0, "installation_folder": self.args.folder,
            "tandrel_settings_key": self.args.settings_key, "title_without_version_number": self.args.folder,
            "display_group": self.args.folder, "bytes_uncompressed": total, "bytes_to_download": total,
            "bytes_required_on_disk": 2 * total, "size_fallback": total, "files": self.files}, LIBRARY_DEFAULTS)
        if self.args.content_url:
            record["standin_content_url"] = self.args.content_url
        return record


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--kind", choices=["full", "plain", "empty", "bench"], default="full")
    parser.add_argument("--map-id", type=int, default=0)
    parser.add_argument("--product-id", type=int, default=1)
    parser.add_argument("--part-id-base", type=int, default=1)
    parser.add_argument("--key-prefix", default="testlib")
    parser.add_argument("--folder", default="Test Library")
    parser.add_argument("--settings-key", default="TestLibrary")
    parser.add_argument("--tovik", action="store_true")
    parser.add_argument("--part-size", type=int, default=65536)
    parser.add_argument("--bench-bytes", type=int, default=64 * 1024 * 1024)
    parser.add_argument("--bench-files", type=int, default=16)
    parser.add_argument("--content-url", default="")
    args = parser.parse_args(argv)
    if args.part_size <= 0:
        parser.error("--part-size must be positive")

    maker = Maker(args)
    if args.kind == "full":
        maker.full()
    elif args.kind == "plain":
        maker.plain()
    elif args.kind == "bench":
        maker.bench()
    record = maker.library()
    with open(os.path.join(args.out, "library.json"), "w", encoding="utf-8") as f:
        json.dump(record, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
