"""The request and answer records that the parts of the fake pass around."""

import json
from time import time as now
from dataclasses import dataclass, field
from http.cookies import SimpleCookie
from urllib.parse import parse_qs, urlsplit

JSON_TYPE = "application/json;charset=UTF-8"


def dumps(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


@dataclass
class Request:
    """One request as received; `path` keeps its query, as sent."""
    method: str
    path: str
    headers: list            # (name, value) pairs in the order received
    body: bytes
    connection: int          # number of the connection it came on, from 1
    time: float = field(default_factory=now)

    @property
    def route(self):
        """The path without its query."""
        return urlsplit(self.path).path

    @property
    def query(self):
        return {k: v[-1] for k, v in
                parse_qs(urlsplit(self.path).query, keep_blank_values=True).items()}

    def header(self, name, default=None):
        name = name.lower()
        for key, value in self.headers:
            if key.lower() == name:
                return value
        return default

    def header_names(self):
        return [name for name, _ in self.headers]

    @property
    def cookies(self):
        jar = SimpleCookie()
        for key, value in self.headers:
            if key.lower() == "cookie":
                try:
                    jar.load(value)
                except Exception:
                    pass
        return {key: morsel.value for key, morsel in jar.items()}

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def form(self):
        return {k: v[-1] for k, v in
                parse_qs(self.body.decode("utf-8"), keep_blank_values=True).items()}

    def to_json(self):
        record = {"time": self.time, "connection": self.connection, "method": self.method,
                  "path": self.path, "headers": [list(pair) for pair in self.headers]}
        try:
            record["body"] = self.body.decode("utf-8")
        except UnicodeDecodeError:
            import base64
            record["body_base64"] = base64.b64encode(self.body).decode("ascii")
        return record


@dataclass
class Reply:
    status: int = 200
    body: bytes = b""
    headers: list = field(default_factory=list)
    delay: float = 0.0       # seconds to wait before answering
    drop: bool = False       # close the connection without answering
    trickle_s: float = 0.0   # send the body one byte at a time, this many seconds apart
    endless: bool = False    # after the body, send chunks of it without end (chunked)


def json_reply(value, status=200, headers=()):
    return Reply(status, dumps(value), [("Content-Type", JSON_TYPE), *headers])


def error_reply(status, message, error=None):
    return json_reply({"message": message, "error": error or message}, status)
