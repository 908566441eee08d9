"""Test certificates made with the openssl command: one test CA that is kept (and, when running as root,
installed into the system store) across runs, an untrusted CA and server certificates per run."""
import fcntl
import filecmp
import os
import shutil
import subprocess

SYSTEM_CA_DIR = "/usr/local/share/ca-certificates"
SYSTEM_CA_NAME = "kw-test-ca.crt"
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def _openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_ca(folder, name, common_name):
    key = os.path.join(folder, name + ".key")
    crt = os.path.join(folder, name + ".crt")
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", crt, "-days", "3650",
             "-subj", "/CN=" + common_name,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return crt, key


def make_server_cert(folder, name, ca_crt, ca_key, dns_names, ip_addresses=()):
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
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=" + dns_names[0])
    _openssl("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-set_serial",
             str(int.from_bytes(os.urandom(8), "big")), "-days", "30", "-extfile", ext, "-out", crt)
    return crt, key


def is_trusted_by_system(crt):
    """True when the certificate verifies against the system store."""
    if not os.path.exists(SYSTEM_BUNDLE):
        return False
    result = subprocess.run(["openssl", "verify", "-CAfile", SYSTEM_BUNDLE, crt],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return result.returncode == 0


def ensure_test_ca(ca_dir):
    """The kept test CA (made when missing). When running as root it is installed into the system store
    once; later runs find it trusted and change nothing. Returns (crt, key, trusted)."""
    os.makedirs(ca_dir, mode=0o700, exist_ok=True)
    with open(os.path.join(ca_dir, ".lock"), "w", encoding="ascii") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        crt = os.path.join(ca_dir, "ca.crt")
        key = os.path.join(ca_dir, "ca.key")
        if not (os.path.exists(crt) and os.path.exists(key)):
            make_ca(ca_dir, "ca", "KW Test CA")
        trusted = is_trusted_by_system(crt)
        if not trusted and os.geteuid() == 0 and shutil.which("update-ca-certificates"):
            installed = os.path.join(SYSTEM_CA_DIR, SYSTEM_CA_NAME)
            os.makedirs(SYSTEM_CA_DIR, exist_ok=True)
            if not (os.path.exists(installed) and filecmp.cmp(installed, crt, shallow=False)):
                shutil.copyfile(crt, installed)
                os.chmod(installed, 0o644)
            subprocess.run(["update-ca-certificates", "--fresh"], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            trusted = is_trusted_by_system(crt)
        return crt, key, trusted


def make_run_certs(run_dir, ca_dir):
    """Every certificate one run of the stand-in serves with."""
    folder = os.path.join(run_dir, "certs")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    ca_crt, ca_key, trusted = ensure_test_ca(ca_dir)
    other_crt, other_key = make_ca(folder, "untrusted-ca", "KW Untrusted Test CA")
    return {
        "ca_file": ca_crt,
        "ca_trusted": trusted,
        "untrusted_ca_file": other_crt,
        "server": make_server_cert(folder, "server", ca_crt, ca_key, ["localhost"], ["127.0.0.1"]),
        "untrusted": make_server_cert(folder, "untrusted", other_crt, other_key, ["localhost"], ["127.0.0.1"]),
        "wrongname": make_server_cert(folder, "wrongname", ca_crt, ca_key, ["other.test"]),
        "partialwildcard": make_server_cert(folder, "partialwildcard", ca_crt, ca_key, ["l*host"]),
    }
