"""Service tickets, access tokens and refresh tokens that the fake issued,
with their lifetimes, so that every later use can be checked."""

import base64
import json
import secrets
import threading
import time
import uuid

SCOPES = ("ATP_READ ATP_WRITE COMMUNITY_COURSE_READ COMMUNITY_COURSE_WRITE CONNECT_READ "
          "CONNECT_WRITE DT_CLIENT_ANALYTICS_WRITE GARMINPAY_READ GARMINPAY_WRITE "
          "GCOFFER_READ GCOFFER_WRITE GHS_SAMD GHS_UPLOAD GOLF_API_READ GOLF_API_WRITE "
          "INSIGHTS_READ INSIGHTS_WRITE PRODUCT_SEARCH_READ")


def _b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


class TokenStore:
    def __init__(self):
        self._lock = threading.Lock()
        self._tickets = {}    # ticket -> [service URL, expiry, used]
        self._access = {}     # access token -> expiry
        self._refresh = {}    # refresh token -> [client id, expiry, used]
        self._serial = 0

    # -- service tickets -------------------------------------------------------

    def issue_ticket(self, service_url, lifetime):
        with self._lock:
            self._serial += 1
            ticket = f"ST-{self._serial:07d}-{secrets.token_urlsafe(15)}-cas"
            self._tickets[ticket] = [service_url, time.time() + lifetime, False]
            return ticket

    def redeem_ticket(self, ticket, service_url):
        """Marks the ticket used. Gives None, or why it cannot be redeemed."""
        with self._lock:
            entry = self._tickets.get(ticket)
            if entry is None:
                return "unknown service ticket"
            if entry[2]:
                return "service ticket already used"
            if time.time() > entry[1]:
                return "service ticket expired"
            if service_url != entry[0]:
                return "service_url does not match the ticket's service"
            entry[2] = True
            return None

    # -- tokens ----------------------------------------------------------------

    def issue(self, client_id, scenario, issuer):
        """A token answer with a fresh access token and refresh token."""
        now = int(time.time())
        lifetime = scenario.access_token_lifetime
        refresh_lifetime = scenario.refresh_token_lifetime
        jti = str(uuid.uuid4())
        header = {"alg": "RS256", "typ": "JWT", "kid": "di-oauth-signer-prod-2024-q1"}
        payload = {"scope": SCOPES.split(), "iss": issuer, "revocation_eligibility":
                   ["GLOBAL_SIGNOUT"], "client_type": "UNDEFINED", "exp": now + lifetime,
                   "iat": now, "garmin_guid": "f5a1c2d3-4b6e-4f70-8a9b-0c1d2e3f4a5b",
                   "jti": jti, "client_id": client_id}
        access = ".".join(_b64url(part) for part in (
            json.dumps(header, separators=(",", ":")).encode(),
            json.dumps(payload, separators=(",", ":")).encode(),
            secrets.token_bytes(256)))
        refresh = "eyJyZWZyZXNoVG9rZW5WYWx1ZSI6" + secrets.token_urlsafe(48)
        with self._lock:
            self._access[access] = now + lifetime
            self._refresh[refresh] = [client_id, now + refresh_lifetime, False]
        return {"scope": SCOPES, "jti": jti, "access_token": access,
                "token_type": scenario.token_type, "refresh_token": refresh,
                "expires_in": lifetime, "refresh_token_expires_in": refresh_lifetime}

    def use_refresh(self, refresh, client_id):
        """Spends a refresh token. Gives None, or why it is refused."""
        with self._lock:
            entry = self._refresh.get(refresh)
            if entry is None:
                return "unknown refresh token"
            if entry[2] == "revoked":
                return "refresh token revoked"
            if entry[2]:
                return "refresh token already used"
            if time.time() >= entry[1]:
                return "refresh token expired"
            if entry[0] != client_id:
                return "refresh token belongs to another client"
            entry[2] = True
            return None

    def is_live(self, access):
        expiry = self._access.get(access)
        return expiry is not None and time.time() < expiry

    def expire_all(self):
        """Lets every access token run out now (refresh tokens stay valid)."""
        with self._lock:
            for token in self._access:
                self._access[token] = 0

    def is_known(self, access):
        """True for an access token that the fake issued, live or not."""
        return access in self._access

    def revoke_all(self):
        """Revokes every token issued so far, as signing out everywhere on
        the service's web site does: access tokens stop working, refresh
        tokens are refused."""
        with self._lock:
            for token in self._access:
                self._access[token] = 0
            for entry in self._refresh.values():
                entry[2] = "revoked"
