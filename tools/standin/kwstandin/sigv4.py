"""AWS Signature Version 4 of S3 requests, verified the way the stand-in's object storage checks them.

The signature is recomputed from the request as received (method, path, query, the signed headers and the
payload hash) with the catalogue's secret and compared in constant time; checking the header's form alone
would let any client through. The canonical URI is made again from the decoded path, so a client that
encodes the key otherwise than SigV4's rule (every byte but A-Z a-z 0-9 - _ . ~ and "/" as upper-case %XX,
once) signs another text and fails.

  standin.py check-sigv4   verifies the GET Object example of AWS's SigV4 documentation and that one
                           changed byte in the signature, a signed header, the path or the secret fails it.
"""
import datetime
import hashlib
import hmac
import re
import urllib.parse

ALGORITHM = "AWS4-HMAC-SHA256"
UNSIGNED_PAYLOAD = "UNSIGNED-PAYLOAD"
MAX_SKEW = datetime.timedelta(minutes=15)
REQUIRED_SIGNED = ("host", "x-amz-content-sha256", "x-amz-date")
_AUTH = re.compile(r"^AWS4-HMAC-SHA256 Credential=([^,\s]+),\s*SignedHeaders=([^,\s]+),\s*Signature=([0-9a-f]{64})$")
_SHA256 = re.compile(r"^[0-9a-f]{64}$")


class SigV4Error(Exception):
    """A refused request: the HTTP status and S3's error code and message."""

    def __init__(self, status, code, message):
        super().__init__(message)
        self.status = status
        self.code = code
        self.message = message


def uri_encode(text, keep_slash=True):
    out = []
    for byte in text.encode("utf-8"):
        c = chr(byte)
        if (c.isascii() and (c.isalnum() or c in "-_.~")) or (keep_slash and c == "/"):
            out.append(c)
        else:
            out.append("%%%02X" % byte)
    return "".join(out)


def canonical_uri(raw_path):
    return uri_encode(urllib.parse.unquote(raw_path))


def canonical_query(raw_query):
    pairs = urllib.parse.parse_qsl(raw_query, keep_blank_values=True)
    encoded = sorted((uri_encode(k, False), uri_encode(v, False)) for k, v in pairs)
    return "&".join("%s=%s" % pair for pair in encoded)


def _header_value(values):
    return ",".join(" ".join(v.split()) for v in values)


def signing_key(secret, date, region, service="s3"):
    key = ("AWS4" + secret).encode("utf-8")
    for part in (date, region, service, "aws4_request"):
        key = hmac.new(key, part.encode("utf-8"), hashlib.sha256).digest()
    return key


def signature(secret, method, raw_path, raw_query, headers, signed_names, payload_hash, amz_date, scope):
    """The hexadecimal signature of a request; headers maps lower-case names to lists of values."""
    canonical_headers = "".join("%s:%s\n" % (n, _header_value(headers.get(n, []))) for n in signed_names)
    request = "\n".join([method, canonical_uri(raw_path), canonical_query(raw_query), canonical_headers,
                         ";".join(signed_names), payload_hash])
    to_sign = "\n".join([ALGORITHM, amz_date, scope, hashlib.sha256(request.encode("utf-8")).hexdigest()])
    date, region, service = scope.split("/")[:3]
    return hmac.new(signing_key(secret, date, region, service), to_sign.encode("utf-8"), hashlib.sha256).hexdigest()


def verify(method, raw_path, raw_query, header_list, secrets, region, now=None):
    """Checks one request. header_list holds (name, value) pairs as received; secrets maps access key ids to
    secret keys. Returns the payload hash the body must have (None for UNSIGNED-PAYLOAD); raises SigV4Error."""
    headers = {}
    for name, value in header_list:
        headers.setdefault(name.lower(), []).append(value)
    authorization = _header_value(headers.get("authorization", []))
    if not authorization:
        raise SigV4Error(403, "AccessDenied", "Access Denied")
    form = _AUTH.match(authorization)
    if not form:
        raise SigV4Error(400, "AuthorizationHeaderMalformed", "The authorization header is malformed.")
    credential, signed, given = form.groups()
    parts = credential.split("/")
    if len(parts) != 5 or parts[3] != "s3" or parts[4] != "aws4_request" or not re.fullmatch(r"\d{8}", parts[1]):
        raise SigV4Error(400, "AuthorizationHeaderMalformed", "The authorization header is malformed; the Credential is mal-formed.")
    access_key, date, scope_region = parts[0], parts[1], parts[2]
    if scope_region != region:
        raise SigV4Error(400, "AuthorizationHeaderMalformed",
                         "The authorization header is malformed; the region '%s' is wrong; expecting '%s'" % (scope_region, region))
    if access_key not in secrets:
        raise SigV4Error(403, "InvalidAccessKeyId", "The AWS Access Key Id you provided does not exist in our records.")

    amz_date = _header_value(headers.get("x-amz-date", []))
    try:
        moment = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
    except ValueError:
        raise SigV4Error(403, "AccessDenied", "AWS authentication requires a valid Date or x-amz-date header")
    if amz_date[:8] != date:
        raise SigV4Error(403, "SignatureDoesNotMatch", "The credential date does not match the x-amz-date header.")
    now = now or datetime.datetime.now(datetime.timezone.utc)
    if abs(now - moment) > MAX_SKEW:
        raise SigV4Error(403, "RequestTimeTooSkewed", "The difference between the request time and the current time is too large.")

    signed_names = signed.split(";")
    if signed_names != sorted(signed_names) or any(n != n.lower() for n in signed_names):
        raise SigV4Error(400, "AuthorizationHeaderMalformed", "The SignedHeaders are not sorted lower-case names.")
    for name in REQUIRED_SIGNED:
        if name not in signed_names:
            raise SigV4Error(400, "InvalidRequest", "Missing required signed header for this request: " + name)
    payload_hash = _header_value(headers.get("x-amz-content-sha256", []))
    if payload_hash != UNSIGNED_PAYLOAD and not _SHA256.match(payload_hash):
        raise SigV4Error(400, "InvalidArgument", "x-amz-content-sha256 must be UNSIGNED-PAYLOAD or a SHA-256 digest")
    for name in signed_names:
        if name not in headers:
            raise SigV4Error(403, "SignatureDoesNotMatch", "A signed header is missing from the request: " + name)

    scope = "/".join([date, region, "s3", "aws4_request"])
    expected = signature(secrets[access_key], method, raw_path, raw_query, headers, signed_names, payload_hash, amz_date, scope)
    if not hmac.compare_digest(expected, given):
        raise SigV4Error(403, "SignatureDoesNotMatch",
                         "The request signature we calculated does not match the signature you provided. "
                         "Check your key and signing method.")
    return None if payload_hash == UNSIGNED_PAYLOAD else payload_hash


def error_xml(code, message, resource=""):
    escape = lambda t: t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>%s</Code><Message>%s</Message>'
            '<Resource>%s</Resource><RequestId>standin</RequestId></Error>' % (escape(code), escape(message), escape(resource))).encode("utf-8")


# The GET Object example of AWS's SigV4 documentation for S3.
EXAMPLE_KEY_ID = "AKIAIOSFODNN7EXAMPLE"
EXAMPLE_SECRET = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
EXAMPLE_SIGNATURE = "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"
EXAMPLE_EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"


def _example(signature_text=EXAMPLE_SIGNATURE, range_value="bytes=0-9", path="/test.txt", secret=EXAMPLE_SECRET):
    headers = [("Host", "examplebucket.s3.amazonaws.com"), ("Range", range_value),
               ("x-amz-content-sha256", EXAMPLE_EMPTY_SHA256), ("x-amz-date", "20130524T000000Z"),
               ("Authorization", "AWS4-HMAC-SHA256 Credential=%s/20130524/us-east-1/s3/aws4_request,"
                                 "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,Signature=%s"
                                 % (EXAMPLE_KEY_ID, signature_text))]
    moment = datetime.datetime(2013, 5, 24, 0, 5, tzinfo=datetime.timezone.utc)
    return verify("GET", path, "", headers, {EXAMPLE_KEY_ID: secret}, "us-east-1", now=moment)


def self_check():
    """0 when the documentation's example verifies and every one-byte change of it fails; prints what it did."""
    failures = []
    try:
        if _example() != EXAMPLE_EMPTY_SHA256:
            failures.append("the example's payload hash was not returned")
        print("ok: the documentation's GET Object example verifies")
    except SigV4Error as e:
        failures.append("the documentation's example was refused: %s %s" % (e.code, e.message))
    flipped = EXAMPLE_SIGNATURE[:-1] + ("0" if EXAMPLE_SIGNATURE[-1] != "0" else "1")
    changes = {"signature": dict(signature_text=flipped), "signed header": dict(range_value="bytes=0-8"),
               "path": dict(path="/test.txu"), "secret": dict(secret=EXAMPLE_SECRET[:-1] + "X")}
    for what, change in changes.items():
        try:
            _example(**change)
            failures.append("a changed %s was accepted" % what)
        except SigV4Error as e:
            if e.code != "SignatureDoesNotMatch":
                failures.append("a changed %s gave %s, not SignatureDoesNotMatch" % (what, e.code))
            else:
                print("ok: a changed %s fails with SignatureDoesNotMatch" % what)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0
