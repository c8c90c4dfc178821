"""The sign-in service (page visit, credentials, second factor) and the token
service (ticket exchange, renewal) of the fake."""

import base64
import binascii
import html
import secrets
import threading

from .messages import Reply, error_reply, json_reply

CLIENT_ID = "GCM_ANDROID_DARK"
TICKET_GRANT = "https://connectapi.garmin.com/di-oauth2-service/oauth/grant/service_ticket"
SESSION_COOKIE = "SESSIONID"

PAGE = "/mobile/sso/en/sign-in"
LOGIN = "/mobile/api/login"
VERIFY = "/mobile/api/mfa/verifyCode"
TOKEN = "/di-oauth2-service/oauth/token"
BROWSER_SIGN_IN = "/sso/signin"
PATHS = (PAGE, LOGIN, VERIFY, TOKEN, BROWSER_SIGN_IN)

SIGN_IN_PAGE = b"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Garmin Connect Sign In</title></head>
<body><div id="root"></div><script src="/mobile/sso/assets/index.js"></script></body></html>
"""
FIREWALL_PAGE = b"""<!DOCTYPE html>
<html><head><title>Access denied</title></head>
<body><h1>Sorry, you have been blocked</h1>
<p>This website is using a security service to protect itself from online attacks.</p>
<p>Ray ID: 8f1e2d3c4b5a6978</p></body></html>
"""


# The firewall's own answers, by the scenario's `firewall_answer`: status,
# content type and body (the page names the sign-in host).
CLOUDFLARE_ANSWERS = {
    "access_denied": (403, "text/html; charset=UTF-8",
                      "<!DOCTYPE html>\n<html><head><title>Access denied | sso.{domain} used Cloudflare "
                      "to restrict access</title></head>\n<body><h1>Access denied</h1><p>The owner of this "
                      "website (sso.{domain}) does not allow your access.</p></body></html>\n"),
    "error_1020": (403, "text/plain; charset=UTF-8", "error code: 1020"),
    "error_1015": (429, "text/plain; charset=UTF-8", "error code: 1015"),
    "rate_limit": (429, "application/json", '{{"message":"Too Many Requests"}}'),
    # The firewall's access-denied page sent with 429: a block of the address.
    "access_denied_429": (429, "text/html; charset=UTF-8",
                          "<!DOCTYPE html>\n<html><head><title>Access denied | sso.{domain} used Cloudflare "
                          "to restrict access</title></head>\n<body><h1>Access denied</h1></body></html>\n"),
    # A 429 reported inside a JSON body of a 200 answer.
    "json_429": (200, "application/json",
                 '{{"error": {{"status-code": "429", "message": "Too many requests"}}}}'),
    # A 200 whose body breaks off: no refusal, just nothing to read.
    "unreadable": (200, "application/json", '{{"responseStatus": {{"type": "SUCC'),
}
SUCCESS_PAGE = """<!DOCTYPE html>
<html><head><title>Success</title></head>
<body><p>Sign-in successful.</p><a href="{service}?ticket={ticket}">Continue</a></body></html>
"""


def _status(kind, **extra):
    return {"responseStatus": {"type": kind, "message": "", "httpStatus": "OK"}, **extra}


class SignIn:
    def __init__(self, tokens):
        self.tokens = tokens
        self._lock = threading.Lock()
        self._sessions = {}   # session cookie -> pending second-factor method, or None

    def handles(self, route):
        return route in PATHS

    def handle(self, scenario, request):
        route = request.route
        if route == TOKEN:
            return self._token(scenario, request)
        if route == BROWSER_SIGN_IN:   # a browser gets past the firewall
            return self._browser_success(scenario, request)
        if scenario.firewall_answer is not None:
            return _cloudflare(scenario)
        if scenario.firewall:
            return Reply(403, FIREWALL_PAGE, [("Content-Type", "text/html; charset=UTF-8")])
        if scenario.rate_limited:
            headers = [("Content-Type", "application/json")]
            if scenario.retry_after is not None:
                headers.append(("Retry-After", str(scenario.retry_after)))
            return Reply(429, b'{"message":"Too Many Requests"}', headers)
        if route == PAGE:
            return self._page(request)
        return self._credentials(scenario, request, route)

    # -- a person signed in with a browser: the "Success" page with a ticket ------

    def _browser_success(self, scenario, request):
        service = request.query.get("service")
        if request.method != "GET" or not service:
            return error_reply(400, "service expected")
        ticket = self.tokens.issue_ticket(service, scenario.ticket_lifetime)
        page = SUCCESS_PAGE.format(service=html.escape(service), ticket=ticket)
        return Reply(200, page.encode("utf-8"), [("Content-Type", "text/html;charset=UTF-8")])

    # -- step 1: the page visit only hands out the session cookie ---------------

    def _page(self, request):
        if request.method != "GET":
            return error_reply(405, "Method Not Allowed")
        if request.query.get("clientId") != CLIENT_ID:
            return error_reply(400, "unknown clientId")
        session = secrets.token_hex(16)
        with self._lock:
            self._sessions[session] = None
        return Reply(200, SIGN_IN_PAGE, [
            ("Content-Type", "text/html;charset=UTF-8"),
            ("Set-Cookie", f"{SESSION_COOKIE}={session}; Path=/; Secure; HttpOnly; SameSite=None"),
            ("Set-Cookie", "__cflb=02DiuHJZe28xXz6hQKLf1erpVvgSh6p; Path=/; Secure; HttpOnly"),
        ])

    # -- steps 2 and 3 -----------------------------------------------------------

    def _credentials(self, scenario, request, route):
        if request.method != "POST":
            return error_reply(405, "Method Not Allowed")
        query = request.query
        if (query.get("clientId") != CLIENT_ID or query.get("locale") != "en-US"
                or query.get("service") != scenario.service_url):
            return error_reply(400, "clientId, locale or service is wrong")
        session = request.cookies.get(SESSION_COOKIE)
        with self._lock:
            known = session in self._sessions
            pending = self._sessions.get(session)
        if not known:
            return json_reply(_status("SESSION_EXPIRED"), 401)
        if not (request.header("Content-Type") or "").startswith("application/json"):
            return error_reply(415, "Unsupported Media Type")
        try:
            body = request.json()
        except ValueError:
            return error_reply(400, "body is not JSON")
        if not isinstance(body, dict):
            return error_reply(400, "body is not a JSON object")
        if route == LOGIN:
            return self._login(scenario, session, body)
        return self._verify(scenario, session, pending, body)

    def _login(self, scenario, session, body):
        if scenario.captcha_required:
            return json_reply(_status("CAPTCHA_REQUIRED"))
        if body.get("username") != scenario.username or body.get("password") != scenario.password:
            return json_reply(_status("INVALID_USERNAME_PASSWORD"), 401)
        if scenario.account_locked:
            return json_reply(_status("ACCOUNT_LOCKED"))
        if scenario.mfa_required:
            method = scenario.mfa_method
            with self._lock:
                self._sessions[session] = method or "email"
            info = {"email": "a***@example.com"}
            if method is not None:
                info["mfaLastMethodUsed"] = method
            return json_reply(_status("MFA_REQUIRED", serviceURL=scenario.service_url,
                                      customerMfaInfo=info))
        return self._ticket(scenario)

    def _verify(self, scenario, session, pending, body):
        if pending is None:
            return json_reply(_status("MFA_NOT_REQUESTED"), 400)
        if (body.get("mfaMethod") != pending
                or str(body.get("mfaVerificationCode")) != str(scenario.mfa_code)):
            return json_reply(_status("MFA_CODE_INVALID"))
        with self._lock:
            self._sessions[session] = None
        return self._ticket(scenario)

    def _ticket(self, scenario):
        ticket = self.tokens.issue_ticket(scenario.service_url, scenario.ticket_lifetime)
        return json_reply(_status("SUCCESSFUL", serviceURL=scenario.service_url,
                                  serviceTicketId=ticket))

    # -- step 4 and renewals ------------------------------------------------------

    def _token(self, scenario, request):
        if request.method != "POST":
            return error_reply(405, "Method Not Allowed")
        if not (request.header("Content-Type") or "").startswith(
                "application/x-www-form-urlencoded"):
            return json_reply({"error": "invalid_request",
                               "error_description": "form body expected"}, 400)
        form = request.form()
        client_id = form.get("client_id")
        if _basic_client(request.header("Authorization")) != client_id or not client_id:
            return json_reply({"error": "invalid_client",
                               "error_description": "Basic client does not match client_id"}, 401)
        if client_id not in scenario.accepted_client_ids:
            return json_reply({"error": "invalid_client",
                               "error_description": "unknown client"}, 401)
        grant = form.get("grant_type")
        if grant == TICKET_GRANT:
            problem = self.tokens.redeem_ticket(form.get("service_ticket"),
                                                form.get("service_url"))
        elif grant == "refresh_token":
            problem = self.tokens.use_refresh(form.get("refresh_token"), client_id)
        else:
            return json_reply({"error": "unsupported_grant_type"}, 400)
        if problem:
            return json_reply({"error": "invalid_grant", "error_description": problem}, 400)
        answer = self.tokens.issue(client_id, scenario, f"https://diauth.{scenario.domain}")
        reply = json_reply(answer, headers=[("Cache-Control", "no-store"), ("Pragma", "no-cache")])
        if grant == "refresh_token":
            reply.delay += scenario.renewal_delay_ms / 1000.0
        return reply


def _cloudflare(scenario):
    status, content_type, body = CLOUDFLARE_ANSWERS[scenario.firewall_answer]
    headers = [("Content-Type", content_type), ("Server", "cloudflare"),
               ("CF-RAY", "8f1e2d3c4b5a6978-AMS")]
    if "429" in body + str(status) and scenario.retry_after is not None:
        headers.append(("Retry-After", str(scenario.retry_after)))
    return Reply(status, body.format(domain=scenario.domain).encode("utf-8"), headers)


def _basic_client(header):
    """The client id of "Basic base64(<id>:)", or None when the header is
    missing, malformed or carries a secret."""
    if not header or not header.startswith("Basic "):
        return None
    try:
        text = base64.b64decode(header[6:].strip(), validate=True).decode("utf-8")
    except (binascii.Error, UnicodeDecodeError):
        return None
    client, colon, secret = text.partition(":")
    return client if colon and not secret else None

