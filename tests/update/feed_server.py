#!/usr/bin/env python3
"""Serves update feeds over HTTPS on localhost around one test program.

    feed_server.py WORKDIR -- PROGRAM [ARGS...]

Makes a throw-away certificate authority and certificates for "localhost" with openssl in WORKDIR,
listens on ephemeral ports of 127.0.0.1 and runs PROGRAM with
    TOVIN_TEST_FEED_PORT            the server's port
    TOVIN_TEST_FEED_AUTHORITY       the authority's certificate, PEM
    TOVIN_TEST_FEED_AUTHORITY_DER   the same, DER
    TOVIN_TEST_CLOSED_PORT          a port nothing listens on
    TOVIN_TEST_EXPIRED_PORT         the same answers behind a certificate that expired yesterday
    TOVIN_TEST_OLD_TLS_PORT         the same answers over TLS 1.1 only
    TOVIN_TEST_PROXY_PORT           a CONNECT proxy tunnelling every request to the server
    TOVIN_TEST_EXPIRED_PROXY_PORT   the same, to the listener with the expired certificate
The proxies refuse any request carrying proxy credentials (407), so a client that offers them fails.
The feed path "/updates/v1/<name>.json" picks the answer; every feed names <name> as its product.
Two more listeners only receive redirects: one over HTTPS on another port, one over plain HTTP; both
answer any feed path with a good feed, so a client that follows a redirect shows it.
Every answer ends by itself: floods and trickles stop after a bounded count of bytes and time.
Exits with the program's status.
"""

import gzip
import http.server
import os
import selectors
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import warnings

EXPECTED_HEADERS = {
    "User-Agent": "Tovin-UpdateCheck/1",
    "Accept": "application/json",
    "Accept-Encoding": "identity",
    "Cache-Control": "no-cache",
}
FORBIDDEN_HEADERS = ("Cookie", "Authorization", "Proxy-Authorization")
LIMIT = 16384
# An unbounded client would hold hundreds of megabytes of this within its 5 s deadline on loopback;
# the server stops by itself well after that deadline.
FLOOD_BYTES = 256 * 1024 * 1024
FLOOD_SECONDS = 6.0
TRICKLE_SECONDS = 6.0
TRICKLE_GAP_SECONDS = 0.05  # one body byte per gap: a small feed takes far longer than the deadline
TUNNEL_SECONDS = 10.0  # past any check's deadline
stopping = threading.Event()
ports = {}  # listener name -> port, for the redirects' targets


def release(os_name, sequence, version, min_os):
    return ('{"os":"%s","format":"vst3","arch":"x86_64","channel":"stable","sequence":%d,'
            '"version":[%s],"min_os":[%s]}' % (os_name, sequence, version, min_os))


def feed(product, sequence, version):
    """Both platforms of the running build, on any system version (wine's prefix may claim an old one)."""
    releases = ",".join([release("windows", sequence, version, "0,0,0"), release("linux", sequence, version, "0,0,0")])
    return ('{"schema":1,"product":"%s","releases":[%s]}' % (product, releases)).encode()


def padded(body, size):
    return body + b" " * (size - len(body))


def chunked(body):
    return b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body)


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
        "chunked": (200, [("Content-Type", JSON_UTF8), ("Transfer-Encoding", "chunked")], chunked(good)),
        "gzip-chunked": (200, [("Content-Type", JSON_UTF8), ("Transfer-Encoding", "gzip, chunked")],
                         chunked(gzip.compress(good))),
        "elsewhere": (302, [("Location", "https://localhost:%d/updates/v1/elsewhere.json" % ports["elsewhere"])],
                      b""),
        "to-http": (302, [("Location", "http://localhost:%d/updates/v1/to-http.json" % ports["plain"])], b""),
    }
    return cases.get(name)


def flood(wfile):
    """Header lines until the client goes away, FLOOD_BYTES are out or FLOOD_SECONDS have passed."""
    batch = b"".join(b"X-Pad-%02d: %s\r\n" % (i, b"a" * 1000) for i in range(64))
    sent, until = 0, time.monotonic() + FLOOD_SECONDS
    while sent < FLOOD_BYTES and time.monotonic() < until and not stopping.is_set():
        wfile.write(batch)
        sent += len(batch)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def start_feed(self, *headers):
        self.send_response_only(200)
        self.send_header("Content-Type", JSON_UTF8)
        for header, value in headers:
            self.send_header(header, value)
        self.send_header("Connection", "close")

    def stream(self, name):
        """The answers written over time; True when `name` is one of them."""
        good = feed(name, 2, "2,0,0")
        if name == "endless-trailers":
            # A valid chunked body, then trailer lines that never end.
            self.start_feed(("Transfer-Encoding", "chunked"), ("Trailer", "X-Pad-00"))
            self.end_headers()
            self.wfile.write(b"%x\r\n%s\r\n0\r\n" % (len(good), good))
            flood(self.wfile)
        elif name == "header-flood":
            self.start_feed()
            self.flush_headers()
            flood(self.wfile)
        elif name == "trickle":
            self.start_feed(("Content-Length", str(len(good))))
            self.end_headers()
            until = time.monotonic() + TRICKLE_SECONDS
            for i in range(len(good)):
                if time.monotonic() >= until or stopping.wait(TRICKLE_GAP_SECONDS):
                    break
                self.wfile.write(good[i:i + 1])
        else:
            return False
        self.close_connection = True
        return True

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
        if self.server.landing:
            # A redirect's target: only a client that followed it gets here.
            sys.stderr.write("feed_server: a redirect to %s was followed\n" % self.path)
            self.start_feed()
            self.end_headers()
            self.wfile.write(feed(name, 2, "2,0,0"))
            self.close_connection = True
            return
        if name == "stall":
            # Never answers; the client has to give up on its own.
            stopping.wait(30)
            return
        wrong = [h for h, v in EXPECTED_HEADERS.items() if self.headers.get(h) != v]
        wrong += [h for h in FORBIDDEN_HEADERS if h in self.headers]
        if wrong:
            sys.stderr.write("feed_server: unexpected request headers %s\n" % wrong)
            return self.send_plain(400)
        try:
            if self.stream(name):
                return
        except OSError:
            # The client gave up on the stream, as it should.
            self.close_connection = True
            return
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
    landing = False

    def handle_error(self, request, client_address):
        # Refused handshakes are part of the tests (a client that does not trust the server).
        pass


class Tunnel(socketserver.BaseRequestHandler):
    """A CONNECT proxy that ignores where it is asked to go and tunnels to its server's target port."""

    def handle(self):
        client = self.request
        client.settimeout(TUNNEL_SECONDS)
        head = b""
        while b"\r\n\r\n" not in head and len(head) < 16384:
            piece = client.recv(4096)
            if not piece:
                return
            head += piece
        lines = head.split(b"\r\n\r\n")[0].split(b"\r\n")
        names = [line.split(b":")[0].strip().lower() for line in lines[1:]]
        if b"proxy-authorization" in names:
            sys.stderr.write("feed_server: the client offered proxy credentials\n")
            client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                           b"Proxy-Authenticate: Basic realm=\"feed\"\r\nContent-Length: 0\r\n\r\n")
            return
        if not lines[0].startswith(b"CONNECT "):
            client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        upstream = socket.create_connection(("127.0.0.1", self.server.target), timeout=TUNNEL_SECONDS)
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        with upstream, selectors.DefaultSelector() as selector:
            selector.register(client, selectors.EVENT_READ, upstream)
            selector.register(upstream, selectors.EVENT_READ, client)
            until = time.monotonic() + TUNNEL_SECONDS
            while time.monotonic() < until and not stopping.is_set():
                for key, _ in selector.select(timeout=0.1):
                    piece = key.fileobj.recv(65536)
                    if not piece:
                        return
                    key.data.sendall(piece)


class TunnelServer(socketserver.ThreadingTCPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gives up mid-tunnel is part of the tests.
        pass


def tunnel_to(port):
    proxy = TunnelServer(("127.0.0.1", 0), Tunnel)
    proxy.target = port
    threading.Thread(target=proxy.serve_forever, daemon=True).start()
    return proxy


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
    # The same name and key from the same authority, valid only until yesterday.
    with open(os.path.join(workdir, "expired.cnf"), "w") as config:
        config.write("[ca]\ndefault_ca = issuer\n[issuer]\ndatabase = expired-index.txt\nnew_certs_dir = .\n"
                     "serial = expired-serial.txt\ndefault_md = sha256\npolicy = any_name\n"
                     "[any_name]\ncommonName = supplied\n")
    with open(os.path.join(workdir, "expired-index.txt"), "w"):
        pass
    with open(os.path.join(workdir, "expired-serial.txt"), "w") as serial:
        serial.write("1000\n")
    day = 24 * 3600
    stamp = lambda seconds: time.strftime("%Y%m%d%H%M%SZ", time.gmtime(seconds))
    openssl("ca", "-batch", "-config", "expired.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in", "server.csr",
            "-out", "expired.pem", "-notext", "-extfile", "server.ext",
            "-startdate", stamp(time.time() - 3 * day), "-enddate", stamp(time.time() - day))


def closed_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def tls_context(version, certificate, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    with warnings.catch_warnings():
        # Old protocols are deprecated, and the system's policy refuses them; one listener must still offer one.
        warnings.simplefilter("ignore", DeprecationWarning)
        if version < ssl.TLSVersion.TLSv1_2:
            context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.minimum_version = version
        context.maximum_version = version
    context.load_cert_chain(certificate, key)
    return context


def listen(context, landing=False):
    """A server on an ephemeral port of 127.0.0.1, over TLS when `context` is given, serving in a thread."""
    server = Server(("127.0.0.1", 0), Handler)
    server.landing = landing
    if context:
        # The handshake happens in each connection's own thread, so one slow client cannot hold up the rest.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.stderr.write(__doc__)
        return 2
    workdir = os.path.abspath(sys.argv[1])
    os.makedirs(workdir, exist_ok=True)
    make_certificates(workdir)

    key = os.path.join(workdir, "server.key")
    current = tls_context(ssl.TLSVersion.TLSv1_2, os.path.join(workdir, "server.pem"), key)
    # Takes HTTP/2 whenever the client offers it, and then answers in HTTP/1.1 all the same: a client
    # that does not keep to HTTP/1.1 fails every check.
    current.set_alpn_protocols(["h2", "http/1.1"])
    server = listen(current)
    servers = [server, listen(tls_context(ssl.TLSVersion.TLSv1_2, os.path.join(workdir, "expired.pem"), key)),
               listen(tls_context(ssl.TLSVersion.TLSv1_1, os.path.join(workdir, "server.pem"), key))]
    for name, context in (("elsewhere", current), ("plain", None)):
        servers.append(listen(context, landing=True))
        ports[name] = servers[-1].server_address[1]
    proxies = [tunnel_to(each.server_address[1]) for each in servers[:2]]

    env = dict(os.environ)
    for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                  "NO_PROXY"):
        env.pop(proxy, None)
    env["TOVIN_TEST_FEED_PORT"] = str(server.server_address[1])
    env["TOVIN_TEST_FEED_AUTHORITY"] = os.path.join(workdir, "ca.pem")
    env["TOVIN_TEST_FEED_AUTHORITY_DER"] = os.path.join(workdir, "ca.der")
    env["TOVIN_TEST_CLOSED_PORT"] = str(closed_port())
    env["TOVIN_TEST_EXPIRED_PORT"] = str(servers[1].server_address[1])
    env["TOVIN_TEST_OLD_TLS_PORT"] = str(servers[2].server_address[1])
    env["TOVIN_TEST_PROXY_PORT"] = str(proxies[0].server_address[1])
    env["TOVIN_TEST_EXPIRED_PROXY_PORT"] = str(proxies[1].server_address[1])
    try:
        status = subprocess.call(sys.argv[3:], env=env)
    finally:
        stopping.set()
        for each in servers + proxies:
            each.shutdown()
    return status


if __name__ == "__main__":
    sys.exit(main())
