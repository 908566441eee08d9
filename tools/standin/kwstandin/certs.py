"""Test certificates made with the openssl command.

The test CA belongs to one build folder (tools/run-tests makes it below the build folder, in a 0700
folder, and trusts it only inside the private mount namespace of a test run). It may sign for localhost,
127.0.0.1 and ::1 only (name constraints), so that a copy of it trusted by mistake cannot vouch for any
other name. An untrusted CA and the server certificates are made per run of the stand-in."""
import fcntl
import os
import subprocess

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"

# The host names below "localhost" that the wildcard listeners are reached by; tools/run-tests maps them
# to 127.0.0.1 in the test run's own /etc/hosts.
WILDCARD_HOST = "test.kw.localhost"

NAME_CONSTRAINTS = ("nameConstraints=critical,permitted;DNS:localhost,permitted;IP:127.0.0.1/255.255.255.255,"
                    "permitted;IP:::1/FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF")


def _openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_ca(folder, name, common_name, constrained=True):
    key = os.path.join(folder, name + ".key")
    crt = os.path.join(folder, name + ".crt")
    extensions = ["-addext", "basicConstraints=critical,CA:TRUE,pathlen:0",
                  "-addext", "keyUsage=critical,keyCertSign,cRLSign"]
    if constrained:
        extensions += ["-addext", NAME_CONSTRAINTS]
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", crt, "-days", "3650",
             "-subj", "/CN=" + common_name, *extensions)
    os.chmod(key, 0o600)
    return crt, key


def make_server_cert(folder, name, ca_crt, ca_key, dns_names, ip_addresses=(), common_name=None):
    key = os.path.join(folder, name + ".key")
    csr = os.path.join(folder, name + ".csr")
    crt = os.path.join(folder, name + ".crt")
    ext = os.path.join(folder, name + ".ext")
    alt = ",".join(["DNS:" + n for n in dns_names] + ["IP:" + a for a in ip_addresses])
    with open(ext, "w", encoding="ascii") as f:
        f.write("basicConstraints=CA:FALSE\n")
        f.write("keyUsage=critical,digitalSignature,keyEncipherment\n")
        f.write("extendedKeyUsage=serverAuth\n")
        f.write("subjectAltName=" + alt + "\n")
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
             "-subj", "/CN=" + (common_name or dns_names[0]))
    _openssl("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-set_serial",
             str(int.from_bytes(os.urandom(8), "big")), "-days", "30", "-extfile", ext, "-out", crt)
    return crt, key


def is_trusted_by_system(crt):
    """True when the certificate verifies against the system store, for serving localhost."""
    if not os.path.exists(SYSTEM_BUNDLE):
        return False
    result = subprocess.run(["openssl", "verify", "-CAfile", SYSTEM_BUNDLE, "-verify_hostname", "localhost", crt],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return result.returncode == 0


def _is_constrained(crt):
    result = subprocess.run(["openssl", "x509", "-in", crt, "-noout", "-ext", "nameConstraints"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.returncode == 0 and "Permitted" in result.stdout


def ensure_test_ca(ca_dir):
    """The build folder's test CA in ca_dir (0700), made when missing. Returns (crt, key)."""
    os.makedirs(ca_dir, mode=0o700, exist_ok=True)
    os.chmod(ca_dir, 0o700)
    with open(os.path.join(ca_dir, ".lock"), "w", encoding="ascii") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        crt = os.path.join(ca_dir, "ca.crt")
        key = os.path.join(ca_dir, "ca.key")
        if not (os.path.exists(crt) and os.path.exists(key) and _is_constrained(crt)):
            # A name of its own, so that it never shares a subject (and hash link) with another test CA.
            make_ca(ca_dir, "ca", "KW Test CA " + os.urandom(4).hex())
        return crt, key


def make_run_certs(run_dir, ca_dir=None):
    """Every certificate one run of the stand-in serves with. Without ca_dir the run makes a CA of its own
    (which nothing trusts)."""
    folder = os.path.join(run_dir, "certs")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    if ca_dir:
        ca_crt, ca_key = ensure_test_ca(ca_dir)
    else:
        ca_crt, ca_key = make_ca(folder, "ca", "KW Test CA")
    other_crt, other_key = make_ca(folder, "untrusted-ca", "KW Untrusted Test CA", constrained=False)
    server = make_server_cert(folder, "server", ca_crt, ca_key, ["localhost"], ["127.0.0.1", "::1"])
    wildcard_parent = WILDCARD_HOST.split(".", 1)[1]
    first_label = WILDCARD_HOST.split(".", 1)[0]
    return {
        "ca_file": ca_crt,
        "ca_trusted": is_trusted_by_system(server[0]),
        "untrusted_ca_file": other_crt,
        "server": server,
        "untrusted": make_server_cert(folder, "untrusted", other_crt, other_key, ["localhost"], ["127.0.0.1"]),
        # Within the CA's names, but not the name the client asks for.
        "wrongname": make_server_cert(folder, "wrongname", ca_crt, ca_key, ["other.localhost"]),
        # "*.kw.localhost" for the wildcard host; "t*.kw.localhost" matches it only as a partial wildcard.
        "wildcard": make_server_cert(folder, "wildcard", ca_crt, ca_key, ["*." + wildcard_parent],
                                     common_name="KW wildcard test"),
        "partialwildcard": make_server_cert(folder, "partialwildcard", ca_crt, ca_key,
                                            [first_label[0] + "*." + wildcard_parent],
                                            common_name="KW partial wildcard test"),
    }
