#!/usr/bin/env python3
"""Serves update feeds over HTTPS on localhost around one test program.

    feed_server.py WORKDIR -- PROGRAM [ARGS...]

Makes a throw-away certificate authority and a certificate for "localhost" with openssl in WORKDIR,
listens on an ephemeral port of 127.0.0.1 and runs PROGRAM with
    TOVIN_TEST_FEED_PORT            the server's port
    TOVIN_TEST_FEED_AUTHORITY       the authority's certificate, PEM
    TOVIN_TEST_FEED_AUTHORITY_DER   the same, DER
    TOVIN_TEST_CLOSED_PORT          a port nothing listens on
The feed path "/updates/v1/<name>.json" picks the answer; every feed names <name> as its product.
Exits with the program's status.
"""

import gzip
import http.server
import os
import socket
import ssl
import subprocess
import sys
import threading

EXPECTED_HEADERS = {
    "User-Agent": "Tovin-UpdateCheck/1",
    "Accept": "application/json",
    "Accept-Encoding": "identity",
    "Cache-Control": "no-cache",
}
FORBIDDEN_HEADERS = ("Cookie", "Authorization", "Proxy-Authorization")
LIMIT = 16384
stopping = threading.Event()


def release(os_name, sequence, version, min_os):
    return ('{"os":"%s","format":"vst3","arch":"x86_64","channel":"stable","sequence":%d,'
            '"version":[%s],"min_os":[%s]}' % (os_name, sequence, version, min_os))


def feed(product, sequence, version):
    """Both platforms of the running build, on any system version (wine's prefix may claim an old one)."""
    releases = ",".join([release("windows", sequence, version, "0,0,0"), release("linux", sequence, version, "0,0,0")])
    return ('{"schema":1,"product":"%s","releases":[%s]}' % (product, releases)).encode()


def padded(body, size):
    return body + b" " * (size - len(body))


JSON_UTF8 = "application/json; charset=utf-8"


def answer(name, port):
    """(status, [(header, value)], body) for the feed `name`; a body of None sends no Content-Length."""
    good = feed(name, 2, "2,0,0")
    cases = {
        "good": (200, [("Content-Type", JSON_UTF8)], good),
        "newer": (200, [("Content-Type", JSON_UTF8)], feed(name, 3, "2,1,0")),
        "slow-good": (200, [("Content-Type", JSON_UTF8)], good),
        "plain-type": (200, [("Content-Type", "application/json")], good),
        "quoted-charset": (200, [("Content-Type", 'APPLICATION/JSON; charset="UTF-8"')], good),
        "identity": (200, [("Content-Type", JSON_UTF8), ("Content-Encoding", "Identity")], good),
        "moved": (301, [("Location", "https://localhost:%d/updates/v1/good.json" % port)], b""),
        "found-elsewhere": (302, [("Location", "https://localhost:%d/updates/v1/good.json" % port)], b""),
        "non-authoritative": (203, [("Content-Type", JSON_UTF8)], good),
        "gzip": (200, [("Content-Type", JSON_UTF8), ("Content-Encoding", "gzip")], gzip.compress(good)),
        "text-json": (200, [("Content-Type", "text/json")], good),
        "latin1": (200, [("Content-Type", "application/json; charset=iso-8859-1")], good),
        "bare-semicolon": (200, [("Content-Type", "application/json;")], good),
        "no-type": (200, [], good),
        "length-16385": (200, [("Content-Type", JSON_UTF8), ("Content-Length", "16385")], padded(good, LIMIT + 1)),
        "length-0": (200, [("Content-Type", JSON_UTF8), ("Content-Length", "0")], b""),
        "length-12a": (200, [("Content-Type", JSON_UTF8), ("Content-Length", "12a")], good),
        "body-16384": (200, [("Content-Type", JSON_UTF8)], padded(good, LIMIT)),
        "body-16385": (200, [("Content-Type", JSON_UTF8)], padded(good, LIMIT + 1)),
    }
    return cases.get(name)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_plain(self, status):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()

    def do_GET(self):
        prefix, suffix = "/updates/v1/", ".json"
        if not (self.path.startswith(prefix) and self.path.endswith(suffix)):
            return self.send_plain(404)
        name = self.path[len(prefix):-len(suffix)]
        if name == "stall":
            # Never answers; the client has to give up on its own.
            stopping.wait(30)
            return
        wrong = [h for h, v in EXPECTED_HEADERS.items() if self.headers.get(h) != v]
        wrong += [h for h in FORBIDDEN_HEADERS if h in self.headers]
        if wrong:
            sys.stderr.write("feed_server: unexpected request headers %s\n" % wrong)
            return self.send_plain(400)
        case = answer(name, self.server.server_address[1])
        if case is None:
            return self.send_plain(404)
        if name == "slow-good":
            stopping.wait(1.0)
        status, headers, body = case
        self.send_response_only(status)
        for header, value in headers:
            self.send_header(header, value)
        self.send_header("Connection", "close")
        self.end_headers()
        if body:
            self.wfile.write(body)
        self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Refused handshakes are part of the tests (a client that does not trust the server).
        pass


def make_certificates(workdir):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=workdir, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    ec = ["-newkey", "rsa:2048", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Update Test Authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(workdir, "server.ext"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost\nbasicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der")


def closed_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.stderr.write(__doc__)
        return 2
    workdir = os.path.abspath(sys.argv[1])
    os.makedirs(workdir, exist_ok=True)
    make_certificates(workdir)

    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.maximum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(os.path.join(workdir, "server.pem"), os.path.join(workdir, "server.key"))
    # The handshake happens in each connection's own thread, so one slow client cannot hold up the rest.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()

    env = dict(os.environ)
    for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(proxy, None)
    env["TOVIN_TEST_FEED_PORT"] = str(server.server_address[1])
    env["TOVIN_TEST_FEED_AUTHORITY"] = os.path.join(workdir, "ca.pem")
    env["TOVIN_TEST_FEED_AUTHORITY_DER"] = os.path.join(workdir, "ca.der")
    env["TOVIN_TEST_CLOSED_PORT"] = str(closed_port())
    try:
        status = subprocess.call(sys.argv[3:], env=env)
    finally:
        stopping.set()
        server.shutdown()
    return status


if __name__ == "__main__":
    sys.exit(main())
