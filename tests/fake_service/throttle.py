"""The service's refusals of data requests: a rate limit of so many requests
per time window, answered 429 with a hint of when to come back, and bursts
of 503 answers. Sign-in and token requests are never throttled here (the
scenario's `rate_limited` switch refuses those)."""

import math
import threading
import time
from email.utils import formatdate

from .messages import json_reply


class Throttle:
    """Counts the data requests of one running service. `refused` holds how
    many 429 and 503 answers it gave."""

    def __init__(self):
        self._lock = threading.Lock()
        self._window = None
        self._used = 0
        self._seen = 0
        self._burst_left = 0
        self.refused = {429: 0, 503: 0}

    def refuse(self, scenario):
        """The refusal of one more data request, or None to serve it."""
        with self._lock:
            self._seen += 1
            every = scenario.unavailable_every
            if every and self._burst_left == 0 and self._seen % every == 0:
                self._burst_left = scenario.unavailable_burst
            if self._burst_left > 0:
                self._burst_left -= 1
                self.refused[503] += 1
                return _unavailable(scenario)
            if not scenario.rate_limit:
                return None
            now = time.time()
            length = scenario.rate_limit_window_s
            window = math.floor(now / length)
            if window != self._window:
                self._window, self._used = window, 0
            if self._used < scenario.rate_limit:
                self._used += 1
                return None
            self.refused[429] += 1
            return _too_many(scenario, now, (window + 1) * length)


def _too_many(scenario, now, window_end):
    seconds = max(1, math.ceil(window_end - now))
    body = {"message": "Too many requests", "error": "TooManyRequests"}
    headers = []
    hint = scenario.rate_limit_hint
    if hint == "seconds":
        headers.append(("Retry-After", str(seconds)))
    elif hint == "date":
        headers.append(("Retry-After", formatdate(math.ceil(window_end), usegmt=True)))
    elif hint == "body":
        body["retryInSeconds"] = seconds
    elif hint is not None:
        raise ValueError(f"unknown rate_limit_hint: {hint!r}")
    return json_reply(body, 429, headers)


def _unavailable(scenario):
    retry_after = scenario.unavailable_retry_after
    headers = [] if retry_after is None else [("Retry-After", str(retry_after))]
    return json_reply({"message": "Service Unavailable", "error": "ServiceUnavailable"}, 503, headers)
