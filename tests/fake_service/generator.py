"""Realistic accounts of any size, made deterministically from a variant number.

Nothing per activity is held in memory beyond its id and start time: every
document is rebuilt from (variant, position) when asked for, and the few big
rendered bodies are kept in small caches. Ten thousand activities thus cost a
few megabytes, not the gigabytes their documents and data files add up to."""

import functools
import json
import random
import struct
import time
import uuid
from collections.abc import Sequence
from datetime import datetime

from . import datafiles

try:
    from zoneinfo import ZoneInfo
except ImportError:  # pragma: no cover - Python before 3.9
    ZoneInfo = None

OWNER_ID = 81234567
DISPLAY_NAME = "ann.example"
FULL_NAME = "Ann Example"
IMAGE = ("https://s3.amazonaws.com/garmin-connect-prod/profile_images/"
         "3f2a9c1e-7b4d-4e8a-9f61-2c5d8e0b7a14-81234567.png")
NEWEST_START = 1781163000   # 2026-06-11T07:30:00Z
NEWEST_ID = 21345678901


def _f32(value):
    """The service stores many measurements as 32-bit floats, which is why
    its JSON shows values like 10012.3798828125."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def _dumps(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


# (typeKey, typeId, parentTypeId, outdoor, speed m/s range, duration s range,
#  gear kind, weight)
TYPES = [
    ("running", 1, 17, True, (2.6, 3.9), (1500, 5400), "shoes", 34),
    ("cycling", 2, 17, True, (5.5, 9.0), (2400, 14400), "bike", 18),
    ("walking", 9, 17, True, (1.1, 1.6), (1200, 4800), "shoes", 10),
    ("hiking", 3, 17, True, (0.9, 1.4), (5400, 14400), "shoes", 5),
    ("trail_running", 6, 1, True, (2.2, 3.2), (2400, 9000), "shoes", 5),
    ("lap_swimming", 27, 26, False, (0.7, 1.1), (1200, 3600), None, 6),
    ("open_water_swimming", 28, 26, True, (0.7, 1.0), (1200, 3600), None, 2),
    ("strength_training", 13, 29, False, (0.0, 0.0), (1800, 4200), None, 8),
    ("indoor_cycling", 25, 2, False, (6.0, 9.0), (1800, 5400), "bike", 6),
    ("treadmill_running", 18, 1, False, (2.5, 3.6), (1200, 3600), "shoes", 6),
]
TYPE_BY_KEY = {t[0]: t for t in TYPES}
MULTI_SPORT = ("multi_sport", 89, 17, True, (0.0, 0.0), (0, 0), None, 0)
TRANSITION = ("transition", 83, 17, True, (1.0, 2.0), (60, 240), None, 0)
PART_PLANS = [["running", "cycling"], ["running", "cycling", "running"],
              ["open_water_swimming", "cycling", "running"]]

# (locationName, latitude, longitude, time zone, standard offset in minutes,
#  weight). Half- and quarter-hour offsets and names beyond ASCII on purpose.
PLACES = [
    ("Berlin", 52.516275, 13.377704, "Europe/Berlin", 60, 60),
    ("Potsdam", 52.390569, 13.064473, "Europe/Berlin", 60, 12),
    ("London", 51.507351, -0.127758, "Europe/London", 0, 5),
    ("New York", 40.781212, -73.966461, "America/New_York", -300, 5),
    ("Boulder", 40.014986, -105.270546, "America/Denver", -420, 3),
    ("São Paulo", -23.550520, -46.633308, "America/Sao_Paulo", -180, 3),
    ("Adelaide", -34.928499, 138.600746, "Australia/Adelaide", 570, 4),
    ("Kathmandu", 27.717245, 85.323960, "Asia/Kathmandu", 345, 3),
    ("Reykjavík", 64.146582, -21.942635, "Atlantic/Reykjavik", 0, 5),
]
EVENT_TYPES = [("uncategorized", 9, 10), ("training", 3, 2), ("race", 1, 1),
               ("fitness", 7, 6), ("recreation", 8, 7), ("transportation", 2, 3),
               ("touring", 4, 4), ("specialEvent", 6, 5), ("geocaching", 5, 8)]
NAMES = {
    "running": ["{place} Running", "Morning Run", "Easy Run", "Intervals 6×800 m",
                "Long Run: Lake #3", "Tempo run (10 km)"],
    "cycling": ["{place} Cycling", "Café ride", "Commute", "Hill repeats – Teufelsberg"],
    "walking": ["{place} Walking", "Walk with Max", "Evening walk"],
    "hiking": ["{place} Hiking", "Hike to the lake", "Straße zum Gipfel"],
    "trail_running": ["{place} Trail Running", "Trail 15k"],
    "lap_swimming": ["Pool Swim", "Lap Swimming", "Swim 2×1000"],
    "open_water_swimming": ["Open Water Swimming", "Lake swim"],
    "strength_training": ["Strength", "Core & mobility", "Gym"],
    "indoor_cycling": ["Indoor Cycling", "Zwift – Watopia"],
    "treadmill_running": ["Treadmill Running", "Treadmill intervals"],
    "multi_sport": ["{place} Multisport", "Duathlon", "Sprint triathlon"],
    "transition": ["Transition"],
}
DESCRIPTIONS = [None, None, None, "", "Felt great.", "Legs heavy after yesterday — kept it easy.",
                'New shoes "Pegasus 41"; 5\'30"/km', "Zürich → Berlin\nsecond line"]
USER_ROLES = ["SCOPE_ATP_READ", "SCOPE_ATP_WRITE", "SCOPE_COMMUNITY_COURSE_READ",
              "SCOPE_CONNECT_READ", "SCOPE_CONNECT_WRITE", "SCOPE_GOLF_API_READ",
              "SCOPE_INSIGHTS_READ", "ROLE_CONNECTUSER", "ROLE_FITNESS_USER",
              "ROLE_WELLNESS_USER", "ROLE_OUTDOOR_USER"]
DEVICE_MODELS = [
    ("Forerunner 965", "22.18", 3991, "006-B4315-00"),
    ("Edge 840", "25.10", 4062, "006-B4576-00"),
    ("fēnix 8 - 47mm, AMOLED", "16.24", 4536, "006-B4536-00"),
    ("vívoactive 5", "10.14", 4426, "006-B4426-00"),
    ("Venu 3", "13.12", 4260, "006-B4260-00"),
]
GEAR = {"shoes": ("Pegasus 41", "Nike Pegasus 41", "Shoes"),
        "bike": ("Gravel bike", "Canyon Grail CF SL 8", "Bike")}


def _weighted(rng, items, weight_of):
    total = sum(weight_of(item) for item in items)
    pick = rng.uniform(0, total)
    for item in items:
        pick -= weight_of(item)
        if pick <= 0:
            return item
    return items[-1]


@functools.lru_cache(maxsize=64)
def _zone(name):
    if ZoneInfo is None:
        return None
    try:
        return ZoneInfo(name)
    except Exception:  # no time-zone data on this machine
        return None


def _offset_minutes(place, epoch):
    zone = _zone(place[3])
    if zone is None:
        return place[4]
    return int(datetime.fromtimestamp(epoch, zone).utcoffset().total_seconds() // 60)


def _timestamp(epoch, sep=" ", fraction=""):
    return time.strftime(f"%Y-%m-%d{sep}%H:%M:%S", time.gmtime(epoch)) + fraction


class GeneratedActivities(Sequence):
    """The activity list of a generated account: summaries made on demand."""

    def __init__(self, account):
        self._account = account

    def __len__(self):
        return self._account.count

    def __getitem__(self, position):
        if isinstance(position, slice):
            return [self[i] for i in range(*position.indices(len(self)))]
        if position < 0:
            position += len(self)
        if not 0 <= position < len(self):
            raise IndexError(position)
        return self._account.summary((position, 0))


class GeneratedAccount:
    """The source of a generated scenario. Keys are (position, part): part 0
    is the list entry at that position, part k its k-th multisport part."""

    def __init__(self, count, variant=1, multisport_every=300, multisport_parts=None, devices=3,
                 missing_files_every=0, display_name=DISPLAY_NAME):
        self.count = count
        self.variant = variant
        self.multisport_every = multisport_every
        self.missing_files_every = missing_files_every
        self.display_name = display_name
        rng = random.Random(f"account:{variant}")
        self.device_ids = [3300000000 + rng.randrange(10**8) for _ in range(max(devices, 0))]
        self._device_serials = [rng.randrange(3_000_000_000, 3_999_999_999)
                                for _ in self.device_ids]
        self.ids = []
        self.starts = []
        self.plans = {}
        self.by_id = {}
        plans = [p for p in PART_PLANS if multisport_parts in (None, len(p))] or PART_PLANS
        activity_id, start = NEWEST_ID, NEWEST_START
        for position in range(count):
            step = random.Random(f"step:{variant}:{position}")
            plan = None
            if multisport_every and position % multisport_every == multisport_every // 2:
                plan = plans[step.randrange(len(plans))]
                self.plans[position] = plan
            if position:
                # Older activities have smaller ids; a multisport activity's
                # parts take the ids right after its own.
                activity_id -= step.randrange(7, 60) + (len(plan) * 2 if plan else 0)
                start -= step.randrange(5 * 3600, 24 * 3600)
                # People train by day: move a night-time start back to a
                # daytime hour.
                place = _weighted(random.Random(f"place:{variant}:{position}"), PLACES,
                                  lambda p: p[5])
                hour = time.gmtime(start + _offset_minutes(place, start) * 60).tm_hour
                if not 6 <= hour < 21:
                    start -= ((hour - step.randrange(7, 20)) % 24) * 3600
            self.ids.append(activity_id)
            self.starts.append(start)
            self.by_id[activity_id] = (position, 0)
            for part in range(1, len(plan) + 1 if plan else 1):
                self.by_id[activity_id + part] = (position, part)
        self.activities = GeneratedActivities(self)
        self.profile = self._profile()
        self.user_stats = self._user_stats()
        self.activity_types_properties = ACTIVITY_TYPES_PROPERTIES
        self.event_types_properties = EVENT_TYPES_PROPERTIES

    # -- facts ---------------------------------------------------------------

    @functools.lru_cache(maxsize=1024)
    def facts(self, key):
        position, part = key
        rng = random.Random(f"activity:{self.variant}:{position}:{part}")
        plan = self.plans.get(position)
        place_rng = random.Random(f"place:{self.variant}:{position}")
        place = _weighted(place_rng, PLACES, lambda p: p[5])
        if part == 0 and plan:
            kind = MULTI_SPORT
        elif part:
            kind = TYPE_BY_KEY[plan[part - 1]]
        else:
            kind = _weighted(rng, TYPES, lambda t: t[7])
        f = {"id": self.ids[position] + part, "position": position, "part": part,
             "kind": kind, "place": place}
        if part == 0 and plan:
            parts = [self.facts((position, k)) for k in range(1, len(plan) + 1)]
            f["children"] = [p["id"] for p in parts]
            f["start"] = parts[0]["start"]
            f["duration"] = _f32(sum(p["duration"] for p in parts) + 95.0 * (len(parts) - 1))
            f["distance"] = _f32(sum(p["distance"] for p in parts))
            f["moving"] = _f32(sum(p["moving"] for p in parts))
            f["avg_hr"] = float(round(sum(p["avg_hr"] for p in parts) / len(parts)))
            f["max_hr"] = max(p["max_hr"] for p in parts)
            f["calories"] = float(sum(p["calories"] for p in parts))
        else:
            f["start"] = self.starts[position]
            if part:
                earlier = self.facts((position, part - 1)) if part > 1 else None
                if earlier:
                    f["start"] = int(earlier["start"] + earlier["duration"] + 95)
            low, high = kind[5]
            duration = rng.uniform(low, high)
            if part:
                duration /= 2.5
            f["duration"] = _f32(round(duration, 3))
            f["moving"] = _f32(round(duration * rng.uniform(0.9, 0.99), 3))
            speed = rng.uniform(*kind[4])
            f["distance"] = _f32(round(speed * duration, 2)) if speed else 0.0
            f["avg_hr"] = float(rng.randrange(110, 165))
            f["max_hr"] = f["avg_hr"] + rng.randrange(8, 30)
            f["calories"] = float(round(duration / 60 * rng.uniform(8, 14)))
        f["offset"] = _offset_minutes(place, f["start"])
        f["speed"] = _f32(f["distance"] / f["duration"]) if f["distance"] else 0.0
        f["max_speed"] = _f32(f["speed"] * rng.uniform(1.2, 1.8))
        f["outdoor"] = kind[3]
        f["event"] = EVENT_TYPES[0] if rng.random() < 0.8 else rng.choice(EVENT_TYPES[1:])
        name = rng.choice(NAMES[kind[0]]).format(place=place[0])
        f["name"] = name
        f["description"] = rng.choice(DESCRIPTIONS)
        f["device"] = self.device_ids[position % len(self.device_ids)] if self.device_ids else None
        f["device_serial"] = (self._device_serials[position % len(self.device_ids)]
                              if self.device_ids else None)
        jitter = rng.uniform(-0.01, 0.01), rng.uniform(-0.01, 0.01)
        f["lat"] = round(place[1] + jitter[0], 14) if kind[3] else None
        f["lon"] = round(place[2] + jitter[1], 14) if kind[3] else None
        f["elevation_corrected"] = rng.random() < 0.2
        f["gain"] = _f32(rng.uniform(5, 40) * f["distance"] / 1000) if kind[3] else None
        f["min_ele"] = _f32(rng.uniform(20, 60)) if kind[3] else None
        f["privacy"] = rng.choice([("private", 2), ("private", 2), ("public", 1),
                                   ("subscribers", 4)])
        f["steps"] = (int(f["duration"] * rng.uniform(2.6, 2.9))
                      if kind[0] in ("running", "walking", "hiking", "trail_running",
                                     "treadmill_running") else None)
        f["vo2"] = float(rng.randrange(44, 56)) if kind[0] in ("running", "cycling") else None
        f["te"] = round(rng.uniform(1.5, 4.5), 1)
        f["ate"] = round(rng.uniform(0.0, 2.5), 1)
        f["laps"] = max(1, int(f["distance"] // 1000)) if f["distance"] else 1
        f["temp"] = float(rng.randrange(4, 30))
        f["points"] = 350 + (f["id"] * 7919) % 650
        f["zones"] = ([] if kind[0] == "strength_training" else
                      [round(rng.uniform(0, f["duration"] / 3), 3) for _ in range(5)])
        f["metrics"] = rng.randrange(60, 140)
        return f

    def _local(self, f):
        return f["start"] + f["offset"] * 60

    # -- documents -----------------------------------------------------------

    def summary(self, key):
        f = self.facts(key)
        kind = f["kind"]
        local, gmt = _timestamp(self._local(f)), _timestamp(f["start"])
        end = f["start"] + int(f["duration"])
        s = {
            "activityId": f["id"],
            "activityName": f["name"],
            "description": f["description"],
            "startTimeLocal": local,
            "startTimeGMT": gmt,
            "activityType": {"typeId": kind[1], "typeKey": kind[0], "parentTypeId": kind[2],
                             "isHidden": False, "restricted": False, "trimmable": True},
            "eventType": {"typeId": f["event"][1], "typeKey": f["event"][0],
                          "sortOrder": f["event"][2]},
            "comments": None,
            "parentId": None,
            "distance": f["distance"],
            "duration": f["duration"],
            "elapsedDuration": _f32(f["duration"] + 37.5),
            "movingDuration": f["moving"],
            "elevationGain": f["gain"],
            "elevationLoss": f["gain"],
            "averageSpeed": f["speed"],
            "maxSpeed": f["max_speed"],
        }
        if f["lat"] is not None:
            s["startLatitude"], s["startLongitude"] = f["lat"], f["lon"]
        s.update({
            "hasPolyline": f["outdoor"],
            "hasImages": False,
            "ownerId": OWNER_ID,
            "ownerDisplayName": self.display_name,
            "ownerFullName": FULL_NAME,
            "ownerProfileImageUrlSmall": IMAGE.replace(".png", "-small.png"),
            "ownerProfileImageUrlLarge": IMAGE,
            "calories": f["calories"],
            "bmrCalories": float(round(f["duration"] / 60 * 1.2)),
            "averageHR": f["avg_hr"],
            "maxHR": f["max_hr"],
        })
        if f["steps"]:
            s["averageRunningCadenceInStepsPerMinute"] = _f32(f["steps"] / f["duration"] * 60)
            s["maxRunningCadenceInStepsPerMinute"] = float(
                int(f["steps"] / f["duration"] * 60) + 14)
            s["steps"] = f["steps"]
        if kind[6] == "bike":
            s["averageBikingCadenceInRevPerMinute"] = float(85 + f["id"] % 9)
            s["maxBikingCadenceInRevPerMinute"] = float(110 + f["id"] % 17)
            s["avgPower"] = float(180 + f["id"] % 60)
            s["maxPower"] = float(420 + f["id"] % 200)
            s["normPower"] = float(195 + f["id"] % 60)
        if kind[0] in ("lap_swimming", "open_water_swimming"):
            strokes = float(int(f["distance"] / 1.9))
            s.update({"strokes": strokes, "avgStrokes": _f32(strokes / max(f["laps"], 1)),
                      "poolLength": 2500.0 if kind[0] == "lap_swimming" else None,
                      "unitOfPoolLength": {"unitId": 1, "unitKey": "meter", "factor": 100.0},
                      "averageSwimCadenceInStrokesPerMinute": 28.0, "averageSwolf": 44.0,
                      "activeLengths": int(f["distance"] / 25)})
        s.update({
            "userRoles": USER_ROLES,
            "privacy": {"typeId": f["privacy"][1], "typeKey": f["privacy"][0]},
            "userPro": False,
            "hasVideo": False,
            "timeZoneId": 124 + PLACES.index(f["place"]),
            "beginTimestamp": f["start"] * 1000,
            "sportTypeId": 1 if kind[2] in (1, 17) else 2,
            "aerobicTrainingEffect": f["te"],
            "anaerobicTrainingEffect": f["ate"],
            "deviceId": f["device_serial"],
            "minElevation": f["min_ele"],
            "maxElevation": _f32(f["min_ele"] + 25.0) if f["min_ele"] is not None else None,
            "summarizedDiveInfo": {"summarizedDiveGases": []},
            "maxVerticalSpeed": 0.6000003814697266 if f["outdoor"] else None,
            "manufacturer": "GARMIN",
            "locationName": f["place"][0] if f["outdoor"] else None,
            "lapCount": f["laps"],
        })
        if f["vo2"]:
            s["vO2MaxValue"] = f["vo2"]
        if f["lat"] is not None:
            s["endLatitude"], s["endLongitude"] = f["lat"] + 0.000123, f["lon"] - 0.000321
        s.update({
            "waterEstimated": float(round(f["duration"] / 6)),
            "trainingEffectLabel": "AEROBIC_BASE" if f["te"] < 3 else "TEMPO",
            "activityTrainingLoad": _f32(f["te"] * 31.7),
            "minActivityLapDuration": _f32(min(f["duration"], 300.0)),
            "aerobicTrainingEffectMessage": "MAINTAINING_AEROBIC_BASE_7",
            "anaerobicTrainingEffectMessage": "NO_ANAEROBIC_BENEFIT_0",
            "splitSummaries": [
                {"noOfSplits": 1, "totalAscent": 0.0, "duration": f["duration"],
                 "splitType": "INTERVAL_ACTIVE", "numClimbSends": 0, "maxElevationGain": 0.0,
                 "averageElevationGain": 0.0, "maxDistance": int(f["distance"]),
                 "distance": f["distance"], "averageSpeed": f["speed"], "maxSpeed": f["max_speed"],
                 "numFalls": 0, "elevationLoss": 0.0},
            ],
            "hasSplits": True,
            "moderateIntensityMinutes": int(f["moving"] // 120),
            "vigorousIntensityMinutes": int(f["moving"] // 600),
            "endTimeGMT": _timestamp(end),
            "elevationCorrected": f["elevation_corrected"],
            "pr": False,
            "favorite": False,
            "decoDive": False,
            "purposeful": False,
            "manualActivity": False,
            "autoCalcCalories": False,
            "atpActivity": False,
            "parent": bool(f.get("children")),
        })
        for zone, seconds in enumerate(f["zones"], 1):
            s[f"hrTimeInZone_{zone}"] = seconds
        return s

    def details(self, key):
        f = self.facts(key)
        kind = f["kind"]
        local = _timestamp(self._local(f), "T", ".0")
        gmt = _timestamp(f["start"], "T", ".0")
        summary = {
            "startTimeLocal": local,
            "startTimeGMT": gmt,
        }
        if f["lat"] is not None:
            summary.update(startLatitude=f["lat"], startLongitude=f["lon"])
        summary.update({
            "distance": f["distance"],
            "duration": f["duration"],
            "movingDuration": f["moving"],
            "elapsedDuration": _f32(f["duration"] + 37.5),
            "elevationGain": f["gain"],
            "elevationLoss": f["gain"],
            "maxElevation": _f32(f["min_ele"] + 25.0) if f["min_ele"] is not None else None,
            "minElevation": f["min_ele"],
            "averageSpeed": f["speed"],
            "averageMovingSpeed": _f32(f["distance"] / f["moving"]) if f["distance"] else 0.0,
            "maxSpeed": f["max_speed"],
            "calories": f["calories"],
            "bmrCalories": float(round(f["duration"] / 60 * 1.2)),
            "averageHR": f["avg_hr"],
            "maxHR": f["max_hr"],
            "minHR": f["avg_hr"] - 42,
            "averageTemperature": f["temp"],
            "maxTemperature": f["temp"] + 3,
            "minTemperature": f["temp"] - 2,
            "trainingEffect": f["te"],
            "anaerobicTrainingEffect": f["ate"],
            "aerobicTrainingEffectMessage": "MAINTAINING_AEROBIC_BASE_7",
            "anaerobicTrainingEffectMessage": "NO_ANAEROBIC_BENEFIT_0",
        })
        if f["steps"]:
            cadence = _f32(f["steps"] / f["duration"] * 60)
            summary.update(averageRunCadence=cadence, maxRunCadence=float(int(cadence) + 14),
                           strideLength=_f32(f["distance"] / f["steps"] * 100) or None,
                           steps=f["steps"])
        if f["lat"] is not None:
            summary.update(endLatitude=f["lat"] + 0.000123, endLongitude=f["lon"] - 0.000321)
        summary.update({
            "maxVerticalSpeed": 0.6000003814697266 if f["outdoor"] else None,
            "waterEstimated": float(round(f["duration"] / 6)),
            "trainingEffectLabel": "AEROBIC_BASE" if f["te"] < 3 else "TEMPO",
            "activityTrainingLoad": _f32(f["te"] * 31.7),
            "minActivityLapDuration": _f32(min(f["duration"], 300.0)),
            "directWorkoutFeel": 50,
            "directWorkoutRpe": 40,
            "moderateIntensityMinutes": int(f["moving"] // 120),
            "vigorousIntensityMinutes": int(f["moving"] // 600),
            "recoveryHeartRate": int(f["avg_hr"]) - 30,
            "differenceBodyBattery": -int(f["te"] * 4),
        })
        metadata = {
            "isOriginal": True,
            "deviceApplicationInstallationId": f["device"],
            "agentApplicationInstallationId": None,
            "agentString": None,
            "fileFormat": {"formatId": 7, "formatKey": "fit"},
            "associatedCourseId": None,
            "lastUpdateDate": _timestamp(f["start"] + 7200, "T", ".0"),
            "uploadedDate": _timestamp(f["start"] + int(f["duration"]) + 300, "T", ".0"),
            "videoUrl": None,
            "hasPolyline": f["outdoor"],
            "hasChartData": True,
            "hasHrTimeInZones": bool(f["zones"]),
            "hasPowerTimeInZones": kind[6] == "bike",
            "userInfoDto": {"userProfilePk": OWNER_ID, "displayname": self.display_name,
                            "fullname": FULL_NAME, "profileImageUrlLarge": IMAGE,
                            "profileImageUrlMedium": IMAGE.replace(".png", "-medium.png"),
                            "profileImageUrlSmall": IMAGE.replace(".png", "-small.png"),
                            "userPro": False},
        }
        if f.get("children"):
            metadata["childIds"] = f["children"]
            metadata["childActivityTypes"] = [self.facts((f["position"], k))["kind"][0]
                                              for k in range(1, len(f["children"]) + 1)]
        metadata.update({
            "sensors": [
                {"manufacturer": "GARMIN", "serialNumber": 3_412_000_000 + f["id"] % 977,
                 "sku": "006-B3996-00", "sourceType": "LOCAL", "softwareVersion": 4.3,
                 "localDeviceType": "HEART_RATE"},
                {"manufacturer": "GARMIN", "serialNumber": 1_907_000_000 + f["id"] % 911,
                 "sku": "010-12520-00", "sourceType": "ANTPLUS", "antplusDeviceType": "BIKE_SPEED",
                 "softwareVersion": 2.1},
            ],
            "activityImages": [],
            "calendarEventUuid": None,
            "groupRideUUID": None,
            "hasIntensityIntervals": False,
            "hasSplits": True,
            "hasHeatMap": False,
            "autoCalcCalories": False,
            "favorite": False,
            "manualActivity": False,
            "personalRecord": False,
            "gcj02": False,
            "runPowerWindDataEnabled": None,
            "elevationCorrected": f["elevation_corrected"],
            "trimmed": False,
            "lapCount": f["laps"],
            "manufacturer": "GARMIN",
            "diveNumber": None,
            "associatedWorkoutId": None,
            "isAtpActivity": False,
        })
        if f["device"] is not None:
            metadata["deviceMetaDataDTO"] = {"deviceId": str(f["device_serial"]),
                                             "deviceTypePk": 32800 + f["position"] % 3,
                                             "deviceVersionPk": 1_040_000 + f["position"] % 3}
        zone = f["place"][3]
        splits = [{"distance": _f32(f["distance"] / 4), "duration": _f32(f["duration"] / 4),
                   "movingDuration": _f32(f["moving"] / 4), "elevationGain": 3.0,
                   "elevationLoss": 2.0, "averageSpeed": f["speed"], "averageHR": f["avg_hr"],
                   "maxHR": f["max_hr"], "calories": f["calories"] / 4,
                   "startLatitude": f["lat"], "startLongitude": f["lon"],
                   "messageIndex": i, "lapIndex": i + 1,
                   "startTimeGMT": _timestamp(f["start"] + int(f["duration"] / 4 * i), "T", ".0"),
                   "intensityType": "ACTIVE",
                   "type": "RWD_RUN" if f["steps"] else "INTERVAL_ACTIVE"}
                  for i in range(4)]
        return {
            "activityId": f["id"],
            "activityUUID": {"uuid": str(uuid.UUID(int=random.Random(f["id"]).getrandbits(128),
                                                    version=4))},
            "activityName": f["name"],
            "description": f["description"],
            "userProfileId": OWNER_ID,
            "isMultiSportParent": bool(f.get("children")),
            "activityTypeDTO": {"typeId": kind[1], "typeKey": kind[0], "parentTypeId": kind[2],
                                "isHidden": False, "restricted": False, "trimmable": True},
            "eventType": {"typeId": f["event"][1], "typeKey": f["event"][0],
                          "sortOrder": f["event"][2]},
            "eventTypeDTO": {"typeId": f["event"][1], "typeKey": f["event"][0],
                             "sortOrder": f["event"][2]},
            "accessControlRuleDTO": {"typeId": f["privacy"][1], "typeKey": f["privacy"][0]},
            "timeZoneUnitDTO": {"unitId": 124 + PLACES.index(f["place"]), "unitKey": zone,
                                "factor": 0.0, "timeZone": zone},
            "metadataDTO": metadata,
            "summaryDTO": summary,
            "locationName": f["place"][0] if f["outdoor"] else None,
            "splitSummaries": [
                {"distance": f["distance"], "duration": f["duration"],
                 "movingDuration": f["moving"], "averageSpeed": f["speed"],
                 "maxSpeed": f["max_speed"], "calories": f["calories"],
                 "averageHR": f["avg_hr"], "maxHR": f["max_hr"], "splitType": "INTERVAL_ACTIVE",
                 "noOfSplits": 1, "maxDistance": int(f["distance"])},
            ],
            "lapDTOs": splits,
        }

    def zones(self, key):
        f = self.facts(key)
        bounds = (98, 117, 136, 155, 174)
        return [{"zoneNumber": i + 1, "secsInZone": seconds, "zoneLowBoundary": bounds[i]}
                for i, seconds in enumerate(f["zones"])]

    def gear(self, key):
        f = self.facts(key)
        kind = f["kind"][6]
        if kind is None:
            return []
        name, model, type_name = GEAR[kind]
        return [{"gearPk": 20_000_000 + (1 if kind == "bike" else 2), "uuid":
                 ("3d8e1f6a2c9b4e07a5f1b2c3d4e5f607" if kind == "bike" else
                  "9c1b2a3d4e5f40718293a4b5c6d7e8f9"),
                 "userProfilePk": OWNER_ID, "gearMakeName": model.split()[0],
                 "gearModelName": " ".join(model.split()[1:]), "gearTypeName": type_name,
                 "gearStatusName": "active", "displayName": name, "customMakeModel": model,
                 "imageNameLarge": None, "imageNameMedium": None, "imageNameSmall": None,
                 "dateBegin": "2025-03-01T00:00:00.0", "dateEnd": None,
                 "maximumMeters": 800000.0 if kind == "shoes" else 0.0, "notified": False,
                 "createDate": "2025-03-01T10:11:12.0", "updateDate": "2026-01-05T18:00:00.0"}]

    def samples(self, key):
        f = self.facts(key)
        rows = f["metrics"]
        descriptors = ["directTimestamp", "sumDistance", "directHeartRate", "directSpeed",
                       "directElevation", "directLatitude", "directLongitude",
                       "directRunCadence", "directAirTemperature", "sumDuration"]
        step = f["duration"] / rows
        metrics = [{"metrics": [float((f["start"] + int(i * step)) * 1000),
                                round(f["distance"] * i / rows, 2),
                                float(int(f["avg_hr"]) + (i * 13) % 21 - 10),
                                round(f["speed"] * (0.9 + (i % 7) / 30), 3),
                                round(40.0 + (i % 11) * 0.8, 1), f["lat"], f["lon"],
                                float(80 + i % 9), f["temp"], round(i * step, 1)]}
                   for i in range(rows)]
        return {"activityId": f["id"], "measurementCount": len(descriptors),
                "metricsCount": rows, "totalMetricsCount": rows * 12,
                "metricDescriptors": [{"metricsIndex": i, "key": key,
                                       "unit": {"id": 200 + i, "key": "dimensionless",
                                                "factor": 1.0}}
                                      for i, key in enumerate(descriptors)],
                "activityDetailMetrics": metrics, "geoPolylineDTO": None,
                "heartRateDTOs": None, "pendingData": None, "detailsAvailable": True}

    def device(self, installation_id):
        if installation_id not in self.device_ids:
            return None
        number = self.device_ids.index(installation_id)
        name, version, product, sku = DEVICE_MODELS[number % len(DEVICE_MODELS)]
        return {"deviceId": self._device_serials[number], "productDisplayName": name,
                "versionString": version, "productSku": sku, "applicationKey": "garmin-watch",
                "deviceApplicationInstallationId": installation_id,
                "imageUrl": f"https://static.garmincdn.com/images/{product}.png",
                "partNumber": sku, "primaryActivityTrackerIndicator": number == 0,
                "registeredDate": "2024-11-02T09:15:00.0"}

    def track(self, key):
        f = self.facts(key)
        return datafiles.Track(f["id"], f["name"], f["kind"][0], f["start"], f["duration"],
                               f["distance"], f["lat"], f["lon"], f["avg_hr"], f["points"])

    # -- bodies for the service ----------------------------------------------

    def key_of(self, activity_id):
        return self.by_id.get(activity_id)

    def summary_by_id(self, activity_id):
        key = self.by_id.get(activity_id)
        return self.summary(key) if key and key[1] == 0 else None

    @functools.lru_cache(maxsize=2)
    def page(self, start, limit):
        return b"[" + b",".join(_dumps(self.summary((i, 0)))
                                for i in range(start, min(start + limit, self.count))) + b"]"

    @functools.lru_cache(maxsize=4)
    def _positions_between(self, since, until):
        days = ((p, _timestamp(self._local(self.facts((p, 0))))[:10]) for p in range(self.count))
        return [p for p, day in days
                if (since is None or day >= since) and (until is None or day <= until)]

    def page_between(self, since, until, start, limit):
        """A list page of the activities whose local start day lies between
        since and until (texts "YYYY-MM-DD", both inclusive; None: open)."""
        positions = self._positions_between(since, until)[start:start + limit]
        return b"[" + b",".join(_dumps(self.summary((p, 0))) for p in positions) + b"]"

    @functools.lru_cache(maxsize=256)
    def body(self, kind, activity_id):
        """The JSON body of "details", "zones", "gear" or "samples", or None."""
        key = self.by_id.get(activity_id)
        if key is None:
            return None
        return _dumps(getattr(self, kind)(key))

    def missing_file(self, activity_id):
        key = self.by_id.get(activity_id)
        every = self.missing_files_every
        return bool(key and every and key[0] % every == every - 1)

    @functools.lru_cache(maxsize=32)
    def _shape(self, kind, place, points):
        lat, lon = place[1], place[2]
        return datafiles.TrackShape(kind, lat, lon, 6000.0, points)

    def data_file(self, kind, activity_id):
        """GPX or TCX bytes, the original ZIP, or None for an unknown id.
        Points are drawn on one of a few shared shapes per place."""
        key = self.by_id.get(activity_id)
        if key is None:
            return None
        track = self.track(key)
        if kind == "original":
            return datafiles.make_original_zip(track)
        points = 350 + 150 * (track.points % 5)
        place = self.facts(key)["place"]
        shape = self._shape(kind, place, points) if track.latitude is not None else None
        if kind == "gpx":
            return datafiles.make_gpx(track, shape)
        if shape is None:
            shape = self._shape(kind, (None, None, None), points)
        return datafiles.make_tcx(track, shape)

    def documents(self):
        """Every document of the account as plain data (for writing it out)."""
        keys = [key for position in range(self.count)
                for key in [(position, 0)] + [(position, k) for k in
                                              range(1, len(self.plans.get(position, [])) + 1)]]
        return {
            "details": {self.facts(k)["id"]: self.details(k) for k in keys},
            "zones": {self.facts(k)["id"]: self.zones(k) for k in keys},
            "gear": {self.facts(k)["id"]: self.gear(k) for k in keys},
            "samples": {self.facts(k)["id"]: self.samples(k) for k in keys},
            "devices": {i: self.device(i) for i in self.device_ids},
        }

    # -- account-wide documents -----------------------------------------------

    def _profile(self):
        return {
            "id": OWNER_ID, "profileId": OWNER_ID,
            "garminGUID": str(uuid.UUID(int=random.Random(self.variant).getrandbits(128), version=4)),
            "displayName": self.display_name, "fullName": FULL_NAME,
            "userName": "ann@example.com", "profileImageType": "UPLOADED_PHOTO",
            "profileImageUrlLarge": IMAGE,
            "profileImageUrlMedium": IMAGE.replace(".png", "-medium.png"),
            "profileImageUrlSmall": IMAGE.replace(".png", "-small.png"),
            "location": "Berlin", "facebookUrl": None, "twitterUrl": None, "personalWebsite": None,
            "motivation": 5, "bio": None, "primaryActivity": "running",
            "favoriteActivityTypes": ["running", "cycling"], "runningTrainingSpeed": 3.1,
            "cyclingTrainingSpeed": 7.8, "favoriteCyclingActivityTypes": [],
            "cyclingClassification": None, "cyclingMaxAvgPower": 0.0,
            "swimmingTrainingSpeed": 0.0, "profileVisibility": "private",
            "activityStartVisibility": "private", "activityMapVisibility": "public",
            "courseVisibility": "public", "activityHeartRateVisibility": "public",
            "activityPowerVisibility": "public", "badgeVisibility": "private", "showAge": False,
            "showWeight": False, "showHeight": False, "showWeightClass": False,
            "showAgeRange": False, "showGender": False, "showActivityClass": False,
            "showVO2Max": False, "showPersonalRecords": False, "showLast12Months": False,
            "showLifetimeTotals": False, "showUpcomingEvents": False, "showRecentFavorites": False,
            "showRecentDevice": False, "showRecentGear": False, "showBadges": True,
            "otherActivity": None, "otherPrimaryActivity": None, "otherMotivation": None,
            "userRoles": USER_ROLES, "nameApproved": True, "userProfileFullName": FULL_NAME,
            "makeGolfScorecardsPrivate": True, "allowGolfLiveScoring": False,
            "allowGolfScoringByConnections": True, "userLevel": 4, "userPoint": 187,
            "levelUpdateDate": "2025-08-30T12:01:03.0", "levelIsViewed": True,
            "levelPointThreshold": 300, "userPointOffset": 0, "userPro": False,
        }

    def _user_stats(self):
        total = sum(self.facts((p, 0))["distance"] for p in range(min(self.count, 50)))
        return {"userMetrics": [{"startDate": "2026-06-01", "endDate": "2026-06-30",
                                 "totalDistance": round(total, 2), "totalDuration": 0.0,
                                 "countOfActivities": self.count}],
                "allMetrics": {"metricsMap": {
                    "ACTIVITY_TOTAL_DISTANCE": [{"value": round(total, 2),
                                                 "countOfActivities": self.count}],
                    "ACTIVITY_TOTAL_DURATION": [{"value": 0.0, "countOfActivities": self.count}]}}}


def _properties(header, pairs):
    return header + "".join(f"{k}={v}\n" for k, v in pairs)


ACTIVITY_TYPES_PROPERTIES = _properties(
    "# Activity type names\n\n",
    [("activity_type_all", "All Activities"), ("activity_type_running", "Running"),
     ("activity_type_cycling", "Cycling"), ("activity_type_walking", "Walking"),
     ("activity_type_hiking", "Hiking"), ("activity_type_trail_running", "Trail Running"),
     ("activity_type_treadmill_running", "Treadmill Running"),
     ("activity_type_swimming", "Swimming"), ("activity_type_lap_swimming", "Pool Swim"),
     ("activity_type_open_water_swimming", "Open Water Swimming"),
     ("activity_type_fitness_equipment", "Gym & Fitness Equipment"),
     ("activity_type_strength_training", "Strength Training"),
     ("activity_type_indoor_cycling", "Indoor Cycling"),
     ("activity_type_multi_sport", "Multisport"), ("activity_type_transition", "Transition"),
     ("activity_type_other", "Other"), ("activity_type_uncategorized", "Uncategorized")])
EVENT_TYPES_PROPERTIES = _properties(
    "# Event type names\n",
    [("uncategorized", "Uncategorized"), ("race", "Race"), ("recreation", "Recreation"),
     ("specialEvent", "Special Event"), ("training", "Training"),
     ("transportation", "Transportation"), ("touring", "Touring"),
     ("geocaching", "Geocaching"), ("fitness", "Fitness")])


def generate_account(n, variant=1, multisport_every=300, multisport_parts=None, devices=3,
                     missing_files_every=0, display_name=DISPLAY_NAME, **settings):
    """A scenario of n listed activities, newest first. Every multisport_every
    activities one is a multisport activity whose parts (multisport_parts of
    them, or two or three) appear only in its details' childIds. Every
    missing_files_every-th activity has no TCX (500) and no original (404).
    Further keyword arguments are scenario settings (credentials, sign-in
    switches, latency ...)."""
    from .scenario import Scenario  # scenario.py does not need the generator
    account = GeneratedAccount(n, variant=variant, multisport_every=multisport_every,
                               multisport_parts=multisport_parts, devices=devices,
                               missing_files_every=missing_files_every,
                               display_name=display_name)
    scenario = Scenario(source=account, **settings)
    scenario.activities = account.activities
    if "profile" not in settings:
        scenario.profile = account.profile
    if "user_stats" not in settings:
        scenario.user_stats = account.user_stats
    return scenario


def small_account(variant=3, **settings):
    """The account most tests want, as plain data: five ordinary activities
    and, in the middle, a multisport activity of two parts; one device,
    heart-rate zones and gear."""
    return generate_account(6, variant=variant, multisport_every=6, multisport_parts=2, devices=1,
                            **settings).materialize()
