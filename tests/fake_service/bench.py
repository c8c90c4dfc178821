"""Measures how fast the fake serves a large account: starts it as its own
process, signs in, then over one keep-alive connection fetches every list
page and, per activity, the details and the GPX file.

    /usr/bin/python3 tests/fake_service/bench.py [N]

Prints requests per second and the server process's peak memory."""

import base64
import http.client
import json
import os
import ssl
import subprocess
import sys
import time
from urllib.parse import quote, urlencode

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE_URL = "https://mobile.integration.garmin.com/gcm/android"
GRANT = "https://connectapi.garmin.com/di-oauth2-service/oauth/grant/service_ticket"
CLIENT_ID = "GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2"


def start_server(count):
    process = subprocess.Popen([sys.executable, HERE, "--generate", str(count)],
                               stdout=subprocess.PIPE, text=True)
    settings = {}
    for line in process.stdout:
        if line.startswith("export "):
            name, _, value = line[7:].strip().partition("=")
            settings[name] = value
        if line.startswith("# CA certificate"):
            return process, settings
    raise RuntimeError("the fake did not start")


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main(count):
    process, settings = start_server(count)
    try:
        port = int(settings["KESTRIX_BASE_URL"].rsplit(":", 1)[1])
        context = ssl.create_default_context(cafile=settings["SSL_CERT_FILE"])
        connection = http.client.HTTPSConnection("127.0.0.1", port, context=context)
        cookies = {}

        def call(method, path, body=None, headers=None):
            headers = dict(headers or {})
            if cookies:
                headers["Cookie"] = "; ".join(f"{k}={v}" for k, v in cookies.items())
            connection.request(method, path, body=body, headers=headers)
            answer = connection.getresponse()
            data = answer.read()
            for cookie in answer.headers.get_all("Set-Cookie") or []:
                name, _, value = cookie.split(";")[0].partition("=")
                cookies[name] = value
            if answer.status != 200:
                raise RuntimeError(f"{path}: {answer.status} {data[:200]!r}")
            return data

        call("GET", "/mobile/sso/en/sign-in?clientId=GCM_ANDROID_DARK")
        query = "clientId=GCM_ANDROID_DARK&locale=en-US&service=" + quote(SERVICE_URL, safe="")
        login = json.loads(call("POST", f"/mobile/api/login?{query}", json.dumps(
            {"username": "ann@example.com", "password": "secret", "rememberMe": False,
             "captchaToken": ""}), {"Content-Type": "application/json"}))
        tokens = json.loads(call("POST", "/di-oauth2-service/oauth/token", urlencode(
            {"client_id": CLIENT_ID, "service_ticket": login["serviceTicketId"],
             "grant_type": GRANT, "service_url": SERVICE_URL}), {
            "Authorization": "Basic " + base64.b64encode(f"{CLIENT_ID}:".encode()).decode(),
            "Content-Type": "application/x-www-form-urlencoded"}))
        headers = {"User-Agent": "bench", "nk": "NT",
                   "authorization": f"Bearer {tokens['access_token']}",
                   "di-backend": "connectapi.garmin.com"}

        requests = received = 0
        started = time.perf_counter()
        ids = []
        for start in range(0, count, 1000):
            page = call("GET", "/activitylist-service/activities/search/activities"
                        f"?start={start}&limit={min(1000, count - start)}", headers=headers)
            ids += [a["activityId"] for a in json.loads(page)]
            requests, received = requests + 1, received + len(page)
        for activity_id in ids:
            for path in (f"/activity-service/activity/{activity_id}",
                         f"/download-service/export/gpx/activity/{activity_id}?full=true"):
                received += len(call("GET", path, headers=headers))
                requests += 1
        elapsed = time.perf_counter() - started
        print(f"{requests} requests, {received / 1e6:.0f} MB in {elapsed:.1f} s: "
              f"{requests / elapsed:.0f} requests/s")
        print(f"server peak memory: {peak_memory_kib(process.pid) / 1024:.0f} MiB")
    finally:
        process.terminate()
        process.wait()


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10000)
