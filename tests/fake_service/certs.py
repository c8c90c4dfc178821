"""Throw-away certificates for the fake service, made with the openssl tool.

A run gets its own CA, so nothing on the machine trusts the fake's
certificate unless a test hands the CA file to the client on purpose."""

import os
import subprocess
import tempfile
from dataclasses import dataclass

OPENSSL = "openssl"
# Long enough for any benchmark, short enough that a stray copy is useless.
DAYS = "2"
LOCAL_NAMES = "IP:127.0.0.1,DNS:localhost"


@dataclass
class CertificateSet:
    directory: str
    ca_file: str       # the CA a client should trust
    cert_file: str     # the certificate the server presents
    key_file: str


def _openssl(*args, cwd):
    subprocess.run([OPENSSL, *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _make_ca(directory, stem, common_name):
    key, cert = f"{stem}-ca.key", f"{stem}-ca.pem"
    _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", key, "-out", cert, "-days", DAYS, "-subj", f"/CN={common_name}",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-addext", "subjectKeyIdentifier=hash", cwd=directory)
    return key, cert


def _make_leaf(directory, stem, ca_key, ca_cert, names):
    key, csr, cert, ext = f"{stem}.key", f"{stem}.csr", f"{stem}.pem", f"{stem}.ext"
    with open(os.path.join(directory, ext), "w", encoding="ascii") as out:
        out.write(f"subjectAltName={names}\n"
                  "basicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectKeyIdentifier=hash\n"
                  "authorityKeyIdentifier=keyid,issuer\n")
    _openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1", cwd=directory)
    serial = "0x" + os.urandom(8).hex()
    _openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-set_serial", serial,
             "-out", cert, "-days", DAYS, "-extfile", ext, cwd=directory)
    return key, cert


def make_certificates(untrusted=False, wrong_host=False, directory=None):
    """Makes a CA and a server certificate for 127.0.0.1 and localhost.

    untrusted: the server certificate is signed by a second CA that is not in
    ca_file, so a client that trusts ca_file must refuse the connection.
    wrong_host: the certificate is signed by the trusted CA but names another
    host, so only the host-name check can refuse it."""
    directory = directory or tempfile.mkdtemp(prefix="kestrix-fake-certs-")
    ca_key, ca_cert = _make_ca(directory, "trusted", "Kestrix Fake Service CA")
    signer_key, signer_cert = ca_key, ca_cert
    if untrusted:
        signer_key, signer_cert = _make_ca(directory, "rogue", "Kestrix Rogue CA")
    names = "DNS:wrong-host.invalid" if wrong_host else LOCAL_NAMES
    key, cert = _make_leaf(directory, "server", signer_key, signer_cert, names)
    join = lambda name: os.path.join(directory, name)  # noqa: E731
    return CertificateSet(directory, join(ca_cert), join(cert), join(key))
