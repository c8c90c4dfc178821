"""The Personal API: a key exchanged for a plain-text JWT, then the data
endpoints with that token, below the path prefix PREFIX of the same server
(the program is pointed at it with KESTRIX_PERSONAL_URL). It serves what the
real host serves and answers 404 for the rest, refuses large list pages,
downloads asked with a plain octet-stream Accept, and too many requests."""

import base64
import json
import secrets
import threading
import time

from . import datafiles
from .data import match, track_of
from .messages import Reply, error_reply, json_reply

PREFIX = "/personal"
EXCHANGE = "/personalapitoken-service/personal-api/personal-api-key/token"
PROFILE_SETTINGS = "/userprofile-service/userprofile/settings"
# What the ordinary API serves and this host does not.
UNSERVED = {"profile", "user_stats", "zones", "device", "gear", "gpx", "tcx", "activity_types", "event_types"}


def _b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def make_jwt(expires, issued):
    head = _b64url(b'{"alg":"RS256","typ":"JWT"}')
    claims = _b64url(json.dumps({"sub": "ann.example", "iat": int(issued), "exp": int(expires)}).encode())
    return f"{head}.{claims}.{_b64url(secrets.token_bytes(32))}"


class Personal:
    def __init__(self, data):
        self.data = data
        self._lock = threading.Lock()
        self._tokens = {}        # token -> expiry
        self._window = []        # times of the requests counted by the rate limit
        self._blocked_until = 0.0
        self.exchanges = 0       # key exchanges answered 200
        self.refusals = 0        # requests answered 429 by the rate limit

    @staticmethod
    def handles(route):
        return route == PREFIX or route.startswith(PREFIX + "/")

    def expire_tokens(self):
        with self._lock:
            for token in self._tokens:
                self._tokens[token] = 0.0

    def handle(self, scenario, request):
        limited = self._rate_limited(scenario)
        if limited is not None:
            return limited
        route = request.route[len(PREFIX):]
        if route == EXCHANGE:
            return self._exchange(scenario, request)
        if not self._authorized(request):
            reply = error_reply(401, "Unauthorized", "Unauthorized")
            reply.headers.append(("WWW-Authenticate", 'Bearer realm="personal-api"'))
            return reply
        if request.method != "GET":
            return error_reply(405, "Method Not Allowed")
        if route == PROFILE_SETTINGS:
            return json_reply(scenario.profile)
        name, args = match(route)
        if name is None or name in UNSERVED:
            return error_reply(404, "Not Found", "NotFoundException")
        if name == "activity_list":
            try:
                if int(request.query.get("limit", 20)) > scenario.api_page_limit:
                    return error_reply(500, "Internal Server Error")
            except ValueError:
                pass
        if name == "original":
            return self._original(scenario, request, int(args[0]))
        reply = getattr(self.data, name)(scenario, request, *args)
        reply.delay += scenario.latency_ms / 1000.0
        return reply

    # -- the key ---------------------------------------------------------------------

    def _exchange(self, scenario, request):
        if request.method != "POST":
            return error_reply(405, "Method Not Allowed")
        value = request.header("authorization") or ""
        key = value[len("ApiKey "):] if value.startswith("ApiKey ") else None
        if key is not None and key in scenario.api_keys_deleted:
            return json_reply({"message": "Personal API Key with ID 7f3c does not exist.",
                               "error": "NotFoundException"}, 404)
        if key is None or key != scenario.api_key:
            return Reply(401)
        now = time.time()
        token = make_jwt(now + scenario.api_token_lifetime, now)
        with self._lock:
            self._tokens[token] = now + scenario.api_token_lifetime
            self.exchanges += 1
        body = f'"{token}"\n' if scenario.api_token_quoted else token
        return Reply(200, body.encode("ascii"), [("Content-Type", "text/plain;charset=UTF-8")])

    def _authorized(self, request):
        value = request.header("authorization") or ""
        if not value.startswith("Bearer "):
            return False
        with self._lock:
            return self._tokens.get(value[7:], 0.0) > time.time()

    # -- the rate limit ----------------------------------------------------------------

    def _rate_limited(self, scenario):
        limit = scenario.api_rate_limit
        if not limit:
            return None
        now = time.time()
        with self._lock:
            if now < self._blocked_until:
                self.refusals += 1
                return self._too_many(scenario)
            window = scenario.api_rate_window
            self._window = [t for t in self._window if t > now - window]
            if len(self._window) >= limit:
                self._blocked_until = now + scenario.api_rate_block
                self._window.clear()
                self.refusals += 1
                return self._too_many(scenario)
            self._window.append(now)
        return None

    @staticmethod
    def _unusual_original(scenario, activity_id):
        """The archive of an original that is cut short, foreign or an upload,
        or None for an ordinary one."""
        kinds = [(scenario.api_cut_fit, lambda t: (datafiles.make_fit(t, cut=True), None)),
                 (scenario.api_foreign_file, lambda t: (b"\x00\x01 not a FIT file " * 40, None)),
                 (scenario.api_uploaded_gpx, lambda t: (datafiles.make_gpx(t), f"{t.activity_id}.gpx"))]
        for ids, make in kinds:
            if activity_id in ids:
                track = track_of(scenario, activity_id)
                content, name = make(track)
                return datafiles.make_original_zip(track, content, name)
        return None

    @staticmethod
    def _too_many(scenario):
        reply = error_reply(429, "Too Many Requests", "TooManyRequests")
        if scenario.api_retry_after is not None:
            reply.headers.append(("Retry-After", str(scenario.api_retry_after)))
        return reply

    # -- the original file ---------------------------------------------------------------

    def _original(self, scenario, request, activity_id):
        # The live host refuses an original asked as JSON or as a bare octet-stream.
        if (request.header("accept") or "").strip() in ("application/octet-stream", "application/json"):
            return error_reply(406, "Not Acceptable")
        if activity_id in scenario.api_no_file:
            return error_reply(404, "Not Found", "NotFoundException")
        if activity_id in scenario.api_forbidden_file:
            return error_reply(403, "Forbidden", "ForbiddenException")
        if activity_id in scenario.api_bare_fit:
            track = track_of(scenario, activity_id)
            if track is None:
                return error_reply(404, "Not Found", "NotFoundException")
            return Reply(200, datafiles.make_fit(track), [("Content-Type", "application/octet-stream")])
        made = self._unusual_original(scenario, activity_id)
        if made is not None:
            return Reply(200, made, [("Content-Type", "application/zip")])
        reply = self.data.original(scenario, request, str(activity_id))
        reply.delay += scenario.latency_ms / 1000.0
        return reply
