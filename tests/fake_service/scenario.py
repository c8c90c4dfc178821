"""One account of the fake service described as data: credentials, sign-in
behaviour, documents, data files and scripted answers.

A scenario is plain data that a test may change while the service runs; the
service reads it afresh for every request. Large generated accounts keep
their documents in a `source` (see generator.py) that renders them on demand,
and anything set explicitly on the scenario wins over the source."""

import base64
import copy
import json
import threading

CLIENT_IDS = [
    "GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2",
    "GARMIN_CONNECT_MOBILE_ANDROID_DI_2024Q4",
    "GARMIN_CONNECT_MOBILE_ANDROID_DI",
    "GARMIN_CONNECT_MOBILE_IOS_DI",
]

# Every setting with its default. The JSON form of a scenario uses exactly
# these keys; a key that is left out keeps its default.
DEFAULTS = {
    "domain": "garmin.com",
    "username": "ann@example.com",
    "password": "secret",
    # Sign-in switches, tested in this order: firewall answer, firewall page, rate limit,
    # CAPTCHA, credentials, locked account, second factor.
    "firewall": False,
    "firewall_answer": None,        # a key of signin.CLOUDFLARE_ANSWERS, such as "error_1015"
    "rate_limited": False,
    "retry_after": "300",           # None: the 429 answer carries no Retry-After
    "captcha_required": False,
    "account_locked": False,
    "mfa_required": False,
    "mfa_method": "email",          # None: the answer names no method
    "mfa_code": "123456",
    "accepted_client_ids": list(CLIENT_IDS),
    "ticket_lifetime": 60,          # seconds a service ticket can be exchanged
    "access_token_lifetime": 86400,
    "refresh_token_lifetime": 2592000,
    "token_type": "Bearer",
    # Documents.
    "profile": {"displayName": "ann.example"},
    "user_stats": {},
    "activities": [],               # activity summaries, newest first
    "details": {},                  # activity id -> activity details
    "zones": {},                    # activity id -> zone list
    "gear": {},                     # activity id -> gear list
    "samples": {},                  # activity id -> samples document
    "devices": {},                  # installation id -> device info (None: 204)
    "gpx": {},                      # activity id -> text (None: 404)
    "tcx": {},                      # activity id -> text (None: 500)
    "original": {},                 # activity id -> ZIP as base64 (None: 404)
    "activity_types_properties": None,   # None: a built-in text
    "event_types_properties": None,
    # The Personal API (below the prefix /personal).
    "api_key": "kx-personal-key-0123456789",
    "api_keys_deleted": [],         # keys answered 404 as deleted
    "api_token_lifetime": 86400,    # seconds from the exchange to the JWT's exp
    "api_token_quoted": False,      # the token answer in double quotes and a line end
    "api_page_limit": 100,          # list pages asking for more get 500
    "api_bare_fit": [],             # activity ids whose original is the FIT file itself
    "api_no_file": [],              # activity ids whose original is 404 (manual entries)
    "api_forbidden_file": [],       # activity ids whose original is 403
    "api_cut_fit": [],              # activity ids whose original holds a FIT file cut short
    "api_foreign_file": [],         # activity ids whose original holds a file that is no FIT
    "api_uploaded_gpx": [],         # activity ids whose original is an uploaded GPX file
    "api_rate_limit": 0,            # requests per window before 429s; 0: no limit
    "api_rate_window": 900,         # seconds
    "api_rate_block": 1800,         # seconds of 429s once the limit is reached
    "api_retry_after": None,        # the 429's Retry-After, or none
    # Scripted answers and delays.
    "overrides": {},                # path with query -> list of responses
    "latency_ms": 0,                # added to every data answer
    "renewal_delay_ms": 0,          # added to every accepted token renewal, after the old token is spent
    # Refusals of data requests (throttle.py).
    "rate_limit": 0,                # data requests served per window; 0: no limit
    "rate_limit_window_s": 60,      # the windows' length; they start at whole multiples of it
    "rate_limit_hint": "seconds",   # "seconds", "date" (Retry-After), "body" (retryInSeconds) or None
    "unavailable_every": 0,         # every this many-th data request starts a burst of 503s; 0: none
    "unavailable_burst": 2,         # 503 answers in a burst
    "unavailable_retry_after": "1",  # their Retry-After; None: none
}

# Maps whose keys are activity or installation ids: JSON gives them as texts.
ID_MAPS = ("details", "zones", "gear", "samples", "devices", "gpx", "tcx", "original")


def _id_key(key):
    return int(key) if isinstance(key, str) and key.lstrip("-").isdigit() else key


class Scenario:
    """Attributes are the keys of DEFAULTS, plus `source` (a generated
    account that supplies whatever is not set explicitly, or None)."""

    def __init__(self, source=None, **settings):
        unknown = set(settings) - set(DEFAULTS)
        if unknown:
            raise TypeError(f"unknown scenario settings: {', '.join(sorted(unknown))}")
        for key, default in DEFAULTS.items():
            value = settings[key] if key in settings else copy.deepcopy(default)
            if key in ID_MAPS:
                value = {_id_key(k): v for k, v in value.items()}
            setattr(self, key, value)
        self.source = source
        self._lock = threading.Lock()
        self._index = None

    # -- loading and saving ------------------------------------------------

    @classmethod
    def from_dict(cls, data, source=None):
        return cls(source=source, **data)

    @classmethod
    def load(cls, path, source=None):
        with open(path, encoding="utf-8") as file:
            return cls.from_dict(json.load(file), source=source)

    def update(self, data):
        """Applies the settings of a dict (for example a scenario file) on top."""
        for key, value in data.items():
            if key not in DEFAULTS:
                raise TypeError(f"unknown scenario setting: {key}")
            if key in ID_MAPS:
                value = {_id_key(k): v for k, v in value.items()}
            setattr(self, key, value)

    def to_dict(self):
        """The scenario as JSON-ready data; a generated account is written out
        in full (documents, not data files, which stay generated on demand)."""
        data = {key: copy.deepcopy(getattr(self, key)) for key in DEFAULTS}
        data["activities"] = list(self.activities)
        if self.source is not None:
            for key, value in self.source.documents().items():
                merged = dict(value)
                merged.update(data[key])
                data[key] = merged
            for key in ("profile", "user_stats", "activity_types_properties",
                        "event_types_properties"):
                if data[key] in (None, DEFAULTS[key]):
                    data[key] = getattr(self.source, key)
        for key in ID_MAPS:
            data[key] = {str(k): v for k, v in data[key].items()}
        return data

    def materialize(self):
        """An equivalent scenario holding every document as plain data."""
        return Scenario.from_dict(self.to_dict())

    def save(self, path):
        with open(path, "w", encoding="utf-8") as file:
            json.dump(self.to_dict(), file, ensure_ascii=False, indent=1)

    # -- scripted answers --------------------------------------------------

    def add_override(self, path, *responses):
        """Queues responses for a path with query, served one per request."""
        with self._lock:
            self.overrides.setdefault(path, []).extend(responses)

    def take_override(self, path):
        with self._lock:
            queue = self.overrides.get(path)
            if not queue:
                return None
            return queue.pop(0)

    # -- derived values ----------------------------------------------------

    @property
    def service_url(self):
        return f"https://mobile.integration.{self.domain}/gcm/android"

    def summary(self, activity_id):
        """The list entry of an activity, or None."""
        activities = self.activities
        if self.source is not None and activities is self.source.activities:
            return self.source.summary_by_id(activity_id)
        index = self._index
        if index is None or index[0] is not activities or index[1] != len(activities):
            table = {a.get("activityId"): a for a in activities if isinstance(a, dict)}
            index = self._index = (activities, len(activities), table)
        return index[2].get(activity_id)


def encode_body(response):
    """The bytes and default content type of an override's body."""
    if response.get("body_base64") is not None:
        return base64.b64decode(response["body_base64"]), "application/octet-stream"
    body = response.get("body")
    if body is None:
        return b"", None
    if isinstance(body, bytes):
        return body, "application/octet-stream"
    if isinstance(body, str):
        return body.encode("utf-8"), "text/plain;charset=UTF-8"
    return (json.dumps(body, separators=(",", ":"), ensure_ascii=False).encode("utf-8"),
            "application/json;charset=UTF-8")
