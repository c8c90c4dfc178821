"""The HTTPS server of the fake service and its Python interface."""

import collections
import json
import shutil
import socket
import ssl
import sys
import threading
import time
import traceback
from email.utils import formatdate
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import certs
from .data import Data
from .messages import Reply, Request, error_reply
from .personal import PREFIX as PERSONAL_PREFIX, Personal
from .generator import small_account
from .scenario import encode_body
from .signin import SignIn
from .throttle import Throttle
from .tokens import TokenStore

HANDSHAKE_TIMEOUT = 10
IDLE_TIMEOUT = 120


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "nginx"
    sys_version = ""
    timeout = IDLE_TIMEOUT

    def __init__(self, request, client_address, server, connection):
        self.connection_number = connection
        super().__init__(request, client_address, server)

    def log_message(self, format, *args):
        pass

    def parse_request(self):
        # Called as soon as the request line is in: the request has arrived.
        # The headers are parsed after this, in Python time that the latency
        # of the answer already covers.
        self.arrived = time.perf_counter()
        return super().parse_request()

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, TimeoutError, OSError):
            self.close_connection = True

    def _serve(self):
        started = self.arrived
        service = self.server.service
        body = self._read_body()
        if body is None:
            return
        request = Request(self.command, self.path, service._shared(self.headers.items()),
                          body, self.connection_number)
        service._record(request)
        try:
            reply = service._dispatch(request)
        except Exception:
            # A fault of the fake itself: say so loudly, but keep serving.
            traceback.print_exc()
            reply = error_reply(500, "fake service failed", "InternalServerError")
        if reply.drop:
            self.close_connection = True
            service._add_busy(time.perf_counter() - started)
            return
        # A delay stands for the network's round trip, which the service's own
        # work overlaps: it counts from the request's arrival, and the answer
        # is rendered before it, so that the fake's Python overhead does not
        # add to a latency benchmark.
        if reply.trickle_s > 0 or reply.endless:
            self._stream(reply)
            service._add_busy(time.perf_counter() - started)
            return
        answer = self._render(reply)
        waited = 0.0
        if reply.delay > 0:
            waited = max(0.0, reply.delay - (time.perf_counter() - started))
            _wait_until(started + reply.delay)
        self.wfile.write(answer)
        service._add_busy(time.perf_counter() - started - waited)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_HEAD = _serve

    def _read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            chunks = []
            while True:
                line = self.rfile.readline(65537)
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(65537) not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline(65537)
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        try:
            return self.rfile.read(int(length))
        except ValueError:
            self.send_error(400, "Bad Content-Length")
            return None

    def _stream(self, reply):
        """A slow or endless answer: the head at once, then the body a byte at
        a time (trickle_s apart) or in chunks that never end, until the
        client goes away."""
        self.close_connection = True
        reason = self.responses.get(reply.status, ("Unknown",))[0]
        lines = [f"HTTP/1.1 {reply.status} {reason}", f"Date: {_date()}", "Server: nginx", "Connection: close"]
        lines += [f"{name}: {value}" for name, value in reply.headers]
        lines.append("Transfer-Encoding: chunked" if reply.endless else f"Content-Length: {len(reply.body)}")
        try:
            self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
            if reply.endless:
                piece = (reply.body or b"x") * max(1, 65536 // max(1, len(reply.body)))
                chunk = f"{len(piece):x}\r\n".encode() + piece + b"\r\n"
                while True:
                    self.wfile.write(chunk)
            for byte in reply.body:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(reply.trickle_s)
        except (ConnectionError, ssl.SSLError, TimeoutError, OSError):
            pass

    def _render(self, reply):
        """The answer's bytes: head and body in one piece, so that a small
        answer travels in one TLS record."""
        status = reply.status
        reason = self.responses.get(status, ("Unknown",))[0]
        lines = [f"HTTP/1.1 {status} {reason}", f"Date: {_date()}"]
        if not any(name.lower() == "server" for name, _ in reply.headers):
            lines.append("Server: nginx")   # the firewall's answers name their own
        names = set()
        for name, value in reply.headers:
            names.add(name.lower())
            lines.append(f"{name}: {value}")
        bodiless = status in (204, 304) or 100 <= status < 200
        if not bodiless and "content-length" not in names:
            lines.append(f"Content-Length: {len(reply.body)}")
        if self.close_connection:
            lines.append("Connection: close")
        head = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
        if bodiless or self.command == "HEAD":
            return head
        return head + reply.body


# How long before a deadline a wait stops sleeping and watches the clock:
# sleep wakes up a good tenth of a millisecond late on a busy machine.
SPIN_SECONDS = 0.0005


def _wait_until(deadline):
    rest = deadline - time.perf_counter()
    if rest > SPIN_SECONDS:
        time.sleep(rest - SPIN_SECONDS)
    while time.perf_counter() < deadline:
        pass


_date_cache = [0, ""]


def _date():
    now = int(time.time())
    if _date_cache[0] != now:
        _date_cache[:] = [now, formatdate(now, usegmt=True)]
    return _date_cache[1]


class Server(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False
    request_queue_size = 128

    def __init__(self, address, context, service):
        self.context = context
        self.service = service
        super().__init__(address, Handler)

    def process_request_thread(self, request, client_address):
        # The TLS handshake happens here, in the connection's own thread, so
        # that a client that stalls in it holds up nobody else.
        number = self.service._opened()
        try:
            # Without this, the last piece of a big answer waits for the
            # client's delayed acknowledgement: tens of milliseconds a request.
            request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            request.settimeout(HANDSHAKE_TIMEOUT)
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            self.service._handshake_failed()
            request.close()
            return
        self.service._track(tls, True)
        try:
            Handler(tls, client_address, self, number)
        except Exception:
            self.handle_error(tls, client_address)
        finally:
            self.service._track(tls, False)
            self.shutdown_request(tls)

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError, TimeoutError)):
            super().handle_error(request, client_address)


class FakeService:
    """An HTTPS imitation of the sign-in, token and data services on
    127.0.0.1, playing one scenario (by default small_account()).

    untrusted: serve a certificate whose CA is not ca_file.
    wrong_host: serve a certificate of the trusted CA for another host name.
    keep_requests: keep every request in `requests` (a benchmark may not want to).
    record_file: also write every request as a line of JSON to this path."""

    def __init__(self, scenario=None, port=0, untrusted=False, wrong_host=False,
                 keep_requests=True, record_file=None):
        self.scenario = scenario if scenario is not None else small_account()
        self.keep_requests = keep_requests
        self._certificates = certs.make_certificates(untrusted=untrusted, wrong_host=wrong_host)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self._certificates.cert_file, self._certificates.key_file)
        context.set_alpn_protocols(["http/1.1"])
        self.tokens = TokenStore()
        self._signin = SignIn(self.tokens)
        self._data = Data(self.tokens)
        self._throttle = Throttle()
        self.personal = Personal(self._data)
        self._lock = threading.Lock()
        self._requests = []
        self._connections = 0
        self._handshake_failures = 0
        self._busy = 0.0
        self._live = set()
        self._pool = {}
        self._record_out = open(record_file, "w", encoding="utf-8") if record_file else None
        self._server = Server(("127.0.0.1", port), context, self)
        self._thread = None

    # -- the interface for tests ------------------------------------------------

    @property
    def port(self):
        return self._server.server_address[1]

    @property
    def url(self):
        return f"https://127.0.0.1:{self.port}"

    @property
    def ca_file(self):
        return self._certificates.ca_file

    @property
    def certificates(self):
        """The CertificateSet served: its server certificate names 127.0.0.1
        and localhost, so a second listener of a test may serve it too."""
        return self._certificates

    def environment(self):
        """The settings that point kestrix at this service."""
        return {"KESTRIX_BASE_URL": self.url, "KESTRIX_SSO_URL": self.url,
                "KESTRIX_DIAUTH_URL": self.url,
                "KESTRIX_PERSONAL_URL": self.url + PERSONAL_PREFIX,
                "KESTRIX_DI_BACKEND": f"connectapi.{self.scenario.domain}",
                **({"KESTRIX_DOMAIN": self.scenario.domain}
                   if self.scenario.domain != "garmin.com" else {}),
                "SSL_CERT_FILE": self.ca_file}

    def start(self):
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        kwargs={"poll_interval": 0.05},
                                        name="fake-service", daemon=True)
        self._thread.start()
        return self

    def stop(self):
        if self._thread is not None:
            self._server.shutdown()
            self._thread.join()
            self._thread = None
        with self._lock:
            live = list(self._live)
        for sock in live:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self._server.server_close()
        if self._record_out is not None:
            self._record_out.close()
            self._record_out = None
        shutil.rmtree(self._certificates.directory, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def requests(self):
        """The requests received so far, oldest first."""
        with self._lock:
            return list(self._requests)

    def request_counts(self, with_query=False):
        """How many requests each path received, as a Counter; the paths are
        taken without their query unless with_query."""
        return collections.Counter(r.path if with_query else r.route for r in self.requests)

    def reset_requests(self):
        with self._lock:
            self._requests.clear()

    @property
    def connections(self):
        """Connections accepted so far (also those whose handshake failed)."""
        return self._connections

    @property
    def handshake_failures(self):
        return self._handshake_failures

    @property
    def busy_seconds(self):
        """Time spent handling requests, without the delays a scenario asks for."""
        return self._busy

    @property
    def refusals(self):
        """How many data requests the scenario's rate limit (429) and
        bursts (503) turned away so far, by status."""
        return dict(self._throttle.refused)

    def grant_token(self, client_id=None):
        """An access token as the sign-in would give, for tests of the data
        endpoints alone."""
        client_id = client_id or self.scenario.accepted_client_ids[0]
        return self.tokens.issue(client_id, self.scenario, "https://diauth.garmin.com")

    def browser_ticket(self, service_url=None, lifetime=None):
        """A service ticket as a person signed in with a browser would get,
        issued out of band: bound to `service_url` (the scenario's mobile
        service by default), single use, and exchangeable for `lifetime`
        seconds (the scenario's ticket_lifetime by default)."""
        return self.tokens.issue_ticket(
            service_url or self.scenario.service_url,
            self.scenario.ticket_lifetime if lifetime is None else lifetime)

    def expire_tokens(self):
        """Lets every access token issued so far run out."""
        self.tokens.expire_all()
        self.personal.expire_tokens()

    def revoke_tokens(self):
        """Revokes every access and refresh token issued so far: data
        requests with them get 401 "Token is not active", renewals 400
        invalid_grant."""
        self.tokens.revoke_all()

    # -- the server's side ------------------------------------------------------

    def _dispatch(self, request):
        scenario = self.scenario
        override = scenario.take_override(request.path)
        if override is not None:
            return _override_reply(override)
        if self.personal.handles(request.route):
            return self.personal.handle(scenario, request)
        if self._signin.handles(request.route):
            return self._signin.handle(scenario, request)
        refusal = self._throttle.refuse(scenario)
        if refusal is not None:
            return refusal
        reply = self._data.handle(scenario, request)
        return reply if reply is not None else error_reply(404, "Not Found", "NotFoundException")

    def _record(self, request):
        with self._lock:
            if self.keep_requests:
                self._requests.append(request)
            if self._record_out is not None:
                self._record_out.write(json.dumps(request.to_json(), ensure_ascii=False) + "\n")
                self._record_out.flush()

    def _shared(self, headers):
        """The headers with repeated names and values held once: a long
        run sends the same kilobyte-long token fifty thousand times."""
        pool = self._pool
        if len(pool) > 10000:
            pool.clear()
        return [(pool.setdefault(name, name), pool.setdefault(value, value))
                for name, value in headers]

    def _opened(self):
        with self._lock:
            self._connections += 1
            return self._connections

    def _handshake_failed(self):
        with self._lock:
            self._handshake_failures += 1

    def _track(self, sock, live):
        with self._lock:
            (self._live.add if live else self._live.discard)(sock)

    def _add_busy(self, seconds):
        with self._lock:
            self._busy += seconds


def _override_reply(response):
    body, content_type = encode_body(response)
    headers = response.get("headers") or {}
    # A list of pairs can repeat a name (two Set-Cookie headers, say).
    headers = [tuple(pair) for pair in (headers.items() if isinstance(headers, dict) else headers)]
    if content_type and body and not any(k.lower() == "content-type" for k, _ in headers):
        headers.append(("Content-Type", content_type))
    return Reply(int(response.get("status", 200)), body, headers,
                 delay=(response.get("delay_ms") or 0) / 1000.0,
                 drop=bool(response.get("drop")),
                 trickle_s=float(response.get("trickle_s") or 0),
                 endless=bool(response.get("endless")))
