"""Complete library records of the web API: the fields a record has, with the values a test library
takes when it does not give its own."""
import json

LIBRARY_DEFAULTS = {
    "product_id": 0, "release_date": 1546300800, "is_tovik": 0, "download_library_map_id": 0,
    "internal_version_number": 1, "order_id": 1, "order_item_id": 1, "library_id": 0, "library_version_id": 0,
    "is_installed": 0, "is_resettable": 1, "installation_folder": "", "sampler": 2, "tandrel_settings_key": "",
    "tandrel_plugin_id": "0", "display_group": "Test", "title_without_version_number": "", "range_name": "Standard",
    "version_number": "1.0.0", "pack_shot_url": "", "banner_url": "", "html": "", "delivery_media": 0,
    "bytes_uncompressed": 0, "bytes_to_download": 0, "bytes_required_on_disk": 0, "size_fallback": 0,
    "image_url_pack_shot_1x": "", "image_url_pack_shot_2x": "", "image_url_cinemascope_1x": "",
    "image_url_cinemascope_2x": "", "prerequisite_download_library_map_ids": [], "files": [],
}
FILE_DEFAULTS = {
    "title": "", "version_number": "1.0.0", "file_id": 0, "filename": "", "temporary_filename": "",
    "cloudfront_hostname": "", "amazon_bucket": "kw-test", "is_compressed": 0, "operating_system_target": 0,
    "installation_target": 0, "installation_path": "", "installation_order": 0, "tandrel_registration_key": "",
    "tandrel_registration_path": "", "parts": [],
}
PART_DEFAULTS = {"part_id": 0, "amazon_key": "", "part_position": 1, "bytes": 0, "temporary_filename": ""}


def complete(record, defaults):
    """A copy of the record with every field of the defaults it lacks."""
    full = json.loads(json.dumps(defaults))
    full.update(record)
    return full


def complete_library(library):
    """A library record with every field, also in its files and parts."""
    full = complete(library, LIBRARY_DEFAULTS)
    full["files"] = [complete(f, FILE_DEFAULTS) for f in full["files"]]
    for f in full["files"]:
        f["parts"] = [complete(p, PART_DEFAULTS) for p in f["parts"]]
    return full
