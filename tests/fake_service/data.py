"""The data endpoints: profile, statistics, activity list, details and the
documents and files of one activity. Every answer needs a live token."""

import base64
import calendar
import re
import time
from urllib.parse import unquote

from . import datafiles
from .generator import ACTIVITY_TYPES_PROPERTIES, EVENT_TYPES_PROPERTIES
from .messages import JSON_TYPE, Reply, dumps, error_reply

PAGE_LIMIT = 1000     # the service never sends more summaries in one page
DEFAULT_LIMIT = 20

ROUTES = [(re.compile(pattern), name) for pattern, name in [
    (r"/userprofile-service/socialProfile", "profile"),
    (r"/userstats-service/statistics/([^/]+)", "user_stats"),
    (r"/activitylist-service/activities/search/activities", "activity_list"),
    (r"/activity-service/activity/(\d+)", "details"),
    (r"/activity-service/activity/(\d+)/hrTimeInZones", "zones"),
    (r"/activity-service/activity/(\d+)/details", "samples"),
    (r"/device-service/deviceservice/app-info/(\d+)", "device"),
    (r"/gear-service/gear/filterGear", "gear"),
    (r"/modern/main/js/properties/activity_types/activity_types\.properties", "activity_types"),
    (r"/modern/main/js/properties/event_types/event_types\.properties", "event_types"),
    (r"/download-service/export/gpx/activity/(\d+)", "gpx"),
    (r"/download-service/export/tcx/activity/(\d+)", "tcx"),
    (r"/download-service/files/activity/(\d+)", "original"),
]]

# The web site's own files, which anybody may fetch.
PUBLIC = {"activity_types", "event_types"}

FILE_TYPES = {"gpx": "application/gpx+xml", "tcx": "application/vnd.garmin.tcx+xml",
              "original": "application/x-zip-compressed"}
MISSING_FILE = {"gpx": (404, "Not Found"), "tcx": (500, "Internal Server Error"),
                "original": (404, "Not Found")}


def json_body(body, status=200):
    return Reply(status, body, [("Content-Type", JSON_TYPE)])


def not_found(what="Not Found"):
    return error_reply(404, what, "NotFoundException")


def match(route):
    for pattern, name in ROUTES:
        found = pattern.fullmatch(route)
        if found:
            return name, found.groups()
    return None, ()


def authorized(tokens, request):
    value = request.header("authorization") or ""
    return value.startswith("Bearer ") and tokens.is_live(value[7:])


class Data:
    def __init__(self, tokens):
        self.tokens = tokens

    def handle(self, scenario, request):
        name, args = match(request.route)
        if name is None:
            return None
        if name not in PUBLIC and not authorized(self.tokens, request):
            reply = error_reply(401, "Unauthorized", "Unauthorized")
            value = request.header("authorization") or ""
            if value.startswith("Bearer ") and self.tokens.is_known(value[7:]):
                # The API's own word for an expired or revoked token.
                reply.headers.append(("WWW-Authenticate", 'Bearer error="invalid_token", '
                                                          'error_description="Token is not active"'))
            else:
                reply.headers.append(("WWW-Authenticate", 'Bearer realm="connectapi"'))
        elif request.method != "GET":
            reply = error_reply(405, "Method Not Allowed")
        else:
            reply = getattr(self, name)(scenario, request, *args)
        reply.delay += scenario.latency_ms / 1000.0
        return reply

    # -- account -------------------------------------------------------------------

    def profile(self, scenario, request):
        return json_body(dumps(scenario.profile))

    def user_stats(self, scenario, request, name):
        profile = scenario.profile if isinstance(scenario.profile, dict) else {}
        if unquote(name) != profile.get("displayName"):
            return not_found("unknown display name")
        return json_body(dumps(scenario.user_stats))

    def activity_list(self, scenario, request):
        query = request.query
        try:
            start = int(query.get("start", 0))
            limit = int(query.get("limit", DEFAULT_LIMIT))
        except ValueError:
            return error_reply(400, "start and limit must be numbers", "BadRequest")
        start, limit = max(start, 0), max(min(limit, PAGE_LIMIT), 0)
        # The filters compare the local start day, both ends inclusive.
        since, until = query.get("startDate"), query.get("endDate")
        activities, source = scenario.activities, scenario.source
        if source is not None and activities is source.activities:
            if since is None and until is None:
                return json_body(source.page(start, limit))
            return json_body(source.page_between(since, until, start, limit))
        if since is not None or until is not None:
            activities = [a for a in activities if _started_between(a, since, until)]
        return json_body(dumps(list(activities[start:start + limit])))

    # -- one activity's documents ----------------------------------------------------

    def _document(self, scenario, kind, activity_id):
        """The explicit document, else the generated one, else one derived
        from the activity list; None for an activity nobody knows."""
        table = getattr(scenario, kind)
        if activity_id in table:
            return dumps(table[activity_id])
        if scenario.source is not None:
            body = scenario.source.body(kind, activity_id)
            if body is not None:
                return body
        summary = scenario.summary(activity_id)
        if summary is None and activity_id not in scenario.details:
            return None
        if kind == "details":
            return dumps(details_from_summary(summary))
        if kind == "samples":
            return dumps({"activityId": activity_id, "measurementCount": 0, "metricsCount": 0,
                          "metricDescriptors": [], "activityDetailMetrics": []})
        return b"[]"

    def details(self, scenario, request, activity_id):
        body = self._document(scenario, "details", int(activity_id))
        return not_found() if body is None else json_body(body)

    def zones(self, scenario, request, activity_id):
        body = self._document(scenario, "zones", int(activity_id))
        return not_found() if body is None else json_body(body)

    def samples(self, scenario, request, activity_id):
        body = self._document(scenario, "samples", int(activity_id))
        return not_found() if body is None else json_body(body)

    def gear(self, scenario, request):
        activity_id = request.query.get("activityId", "")
        if not activity_id.isdigit():
            return error_reply(400, "activityId must be a number", "BadRequest")
        body = self._document(scenario, "gear", int(activity_id))
        return not_found() if body is None else json_body(body)

    def device(self, scenario, request, installation_id):
        installation_id = int(installation_id)
        if installation_id in scenario.devices:
            document = scenario.devices[installation_id]
            return Reply(204) if document is None else json_body(dumps(document))
        if scenario.source is not None:
            document = scenario.source.device(installation_id)
            if document is not None:
                return json_body(dumps(document))
        return Reply(204)

    # -- texts and files -------------------------------------------------------------

    def activity_types(self, scenario, request):
        return _properties(scenario.activity_types_properties, ACTIVITY_TYPES_PROPERTIES)

    def event_types(self, scenario, request):
        return _properties(scenario.event_types_properties, EVENT_TYPES_PROPERTIES)

    def gpx(self, scenario, request, activity_id):
        return self._file(scenario, "gpx", int(activity_id))

    def tcx(self, scenario, request, activity_id):
        return self._file(scenario, "tcx", int(activity_id))

    def original(self, scenario, request, activity_id):
        return self._file(scenario, "original", int(activity_id))

    def _file(self, scenario, kind, activity_id):
        table = getattr(scenario, kind)
        body = None
        if activity_id in table:
            body = table[activity_id]
            if body is None:
                return _missing(kind)
            body = base64.b64decode(body) if kind == "original" else body.encode("utf-8")
        elif scenario.source is not None and scenario.source.key_of(activity_id):
            if kind != "gpx" and scenario.source.missing_file(activity_id):
                return _missing(kind)
            body = scenario.source.data_file(kind, activity_id)
        else:
            track = track_of(scenario, activity_id)
            if track is None:
                return not_found()
            make = {"gpx": datafiles.make_gpx, "tcx": datafiles.make_tcx,
                    "original": datafiles.make_original_zip}[kind]
            body = make(track)
        headers = [("Content-Type", FILE_TYPES[kind])]
        if kind == "original":
            headers.append(("Content-Disposition", f'attachment; filename="{activity_id}.zip"'))
        return Reply(200, body, headers)


def _missing(kind):
    status, message = MISSING_FILE[kind]
    return error_reply(status, message)


def _properties(text, default):
    body = (default if text is None else text).encode("utf-8")
    return Reply(200, body, [("Content-Type", "text/plain;charset=UTF-8")])


def details_from_summary(summary):
    """Activity details for a hand-written scenario that gives only the list
    entry: the summary's own values, arranged as the details document has them."""
    summary = summary or {}
    keys = ("startTimeLocal", "startTimeGMT", "startLatitude", "startLongitude", "distance",
            "duration", "movingDuration", "elapsedDuration", "elevationGain", "elevationLoss",
            "maxElevation", "minElevation", "averageSpeed", "maxSpeed", "calories", "averageHR",
            "maxHR", "endLatitude", "endLongitude", "steps")
    values = {key: summary[key] for key in keys if key in summary}
    for key in ("startTimeLocal", "startTimeGMT"):
        if isinstance(values.get(key), str):
            values[key] = values[key].replace(" ", "T") + ".0"
    values.setdefault("duration", 0.0)
    kind = summary.get("activityType") or {}
    return {
        "activityId": summary.get("activityId"),
        "activityName": summary.get("activityName"),
        "description": summary.get("description"),
        "activityTypeDTO": {k: kind[k] for k in ("typeId", "typeKey", "parentTypeId") if k in kind},
        "eventType": summary.get("eventType"),
        "accessControlRuleDTO": {"typeId": 2, "typeKey": "private"},
        "timeZoneUnitDTO": None,
        "metadataDTO": {"elevationCorrected": summary.get("elevationCorrected", False),
                        "fileFormat": {"formatId": 7, "formatKey": "fit"}},
        "summaryDTO": values,
        "locationName": summary.get("locationName"),
    }


def _started_between(summary, since, until):
    day = str((summary or {}).get("startTimeLocal") or "")[:10]
    return (since is None or day >= since) and (until is None or day <= until)


def _epoch(text):
    try:
        return calendar.timegm(time.strptime(text.replace("T", " ")[:19], "%Y-%m-%d %H:%M:%S"))
    except (AttributeError, ValueError):
        return 0


def track_of(scenario, activity_id):
    """The facts a data file is drawn from, out of the activity's list entry
    or (for multisport parts) its details; None for an unknown activity."""
    summary = scenario.summary(activity_id)
    details = scenario.details.get(activity_id)
    if summary is None and details is None:
        return None
    values = dict(summary or {})
    if details and not summary:
        values.update((details.get("summaryDTO") or {}))
        values["activityName"] = details.get("activityName")
        values["activityType"] = details.get("activityTypeDTO")
    number = lambda key: float(values.get(key) or 0.0)  # noqa: E731
    kind = values.get("activityType") or {}
    latitude, longitude = values.get("startLatitude"), values.get("startLongitude")
    if latitude is None or longitude is None:
        latitude = longitude = None
    return datafiles.Track(activity_id, values.get("activityName") or "",
                           kind.get("typeKey") or "other", _epoch(values.get("startTimeGMT")),
                           number("duration") or 1800.0, number("distance"), latitude, longitude,
                           number("averageHR") or 130.0, 350 + (activity_id * 7919) % 650)
