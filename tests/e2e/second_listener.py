"""The second_listener fixture: an HTTPS listener on another port of this
machine, named localhost, that records whatever reaches it and answers 404.
A redirect to it stands for a redirect to a host other than the service's.

It serves the fake service's own certificate (valid for localhost), so the
program trusts it with the fake's CA file, as it would trust another host."""

import ssl
import threading
from dataclasses import dataclass
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest

from fake_fixture import fake_service  # noqa: F401  (a fixture)


@dataclass
class Caught:
    method: str
    path: str
    headers: list    # (name, value) pairs in the order received
    body: bytes

    def header(self, name):
        return next((v for k, v in self.headers if k.lower() == name.lower()), None)

    def text(self):
        """Everything that arrived, as one text to search for secrets."""
        lines = [f"{self.method} {self.path}"] + [f"{k}: {v}" for k, v in self.headers]
        return "\n".join(lines) + "\n\n" + self.body.decode("utf-8", "replace")


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def _catch(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.server.caught.append(Caught(self.command, self.path, list(self.headers.items()), body))
        answer = b'{"message":"not here"}'
        self.send_response(404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = _catch


class SecondListener:
    """Over HTTPS with `certificates`; over plain HTTP without."""

    def __init__(self, certificates=None):
        self._server = ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self._server.daemon_threads = True
        self._scheme = "http"
        if certificates is not None:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificates.cert_file, certificates.key_file)
            self._server.socket = context.wrap_socket(self._server.socket, server_side=True)
            self._scheme = "https"
        self._server.caught = []
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05},
                                        daemon=True)
        self._thread.start()

    @property
    def url(self):
        return f"{self._scheme}://localhost:{self._server.server_address[1]}"

    @property
    def caught(self):
        return list(self._server.caught)

    def stop(self):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()


@pytest.fixture
def second_listener(fake_service):  # noqa: F811
    listener = SecondListener(fake_service.certificates)
    try:
        yield listener
    finally:
        listener.stop()


@pytest.fixture
def plain_listener():
    """The same over plain HTTP, where a redirect must never lead."""
    listener = SecondListener()
    try:
        yield listener
    finally:
        listener.stop()
