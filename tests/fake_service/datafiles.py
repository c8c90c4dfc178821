"""GPX, TCX and original (a ZIP holding a FIT file) data files made from an
activity's few facts, so that a scenario need not carry hundreds of
kilobytes per activity. The same facts always give the same bytes.

The track points are the costly part. They are pre-rendered once per shape
(a TrackShape: start position, distance, number of points) with holes for
the times, which are the only part that depends on when the activity began;
a generated account shares a handful of shapes among thousands of
activities."""

import io
import math
import struct
import time
import zipfile
from typing import NamedTuple, Optional
from xml.sax.saxutils import escape

from . import fit_encoder


class Track(NamedTuple):
    activity_id: int
    name: str
    type_key: str
    start: int                  # seconds since 1970, UTC
    duration: float             # seconds
    distance: float             # metres
    latitude: Optional[float]   # None for an activity without positions
    longitude: Optional[float]
    heart_rate: float
    points: int


SPORTS = {"running": "Running", "trail_running": "Running", "treadmill_running": "Running",
          "cycling": "Biking", "indoor_cycling": "Biking", "mountain_biking": "Biking"}

_days = {}


def _clock(epoch):
    day, rest = divmod(int(epoch), 86400)
    prefix = _days.get(day)
    if prefix is None:
        prefix = _days[day] = time.strftime("%Y-%m-%dT", time.gmtime(day * 86400))
    hours, rest = divmod(rest, 3600)
    minutes, seconds = divmod(rest, 60)
    return f"{prefix}{hours:02d}:{minutes:02d}:{seconds:02d}.000Z"


class TrackShape:
    """The point section of one file kind ("gpx" or "tcx") for one path,
    split where the point times go."""

    def __init__(self, kind, latitude, longitude, distance, points, heart_rate=140.0):
        count = max(points, 2)
        self.count = count
        radius = distance / (2 * math.pi) if distance else 0.0
        lat_scale = radius / 111_320.0
        lon_scale = radius / (111_320.0 * max(math.cos(math.radians(latitude or 0.0)), 0.1))
        chunks = []
        for i in range(count):
            angle = 2 * math.pi * i / (count - 1)
            ele = 38.0 + 12.0 * math.sin(3 * angle)
            hr = int(heart_rate + 12 * math.sin(5 * angle))
            cad = 80 + (i * 7) % 9
            lat = lon = None
            if latitude is not None:
                lat = latitude + lat_scale * (1 - math.cos(angle))
                lon = longitude + lon_scale * math.sin(angle)
            if kind == "gpx":
                chunks.append(
                    f'      <trkpt lat="{lat:.14f}" lon="{lon:.14f}">\n'
                    f'        <ele>{ele:.1f}</ele>\n        <time>')
                chunks.append(
                    '</time>\n        <extensions>\n          <ns3:TrackPointExtension>\n'
                    f'            <ns3:hr>{hr}</ns3:hr>\n            <ns3:cad>{cad}</ns3:cad>\n'
                    '          </ns3:TrackPointExtension>\n        </extensions>\n'
                    '      </trkpt>\n')
            else:
                position = ("" if lat is None else
                            f'            <Position>\n              <LatitudeDegrees>{lat:.14f}'
                            f'</LatitudeDegrees>\n              <LongitudeDegrees>{lon:.14f}'
                            '</LongitudeDegrees>\n            </Position>\n')
                chunks.append('          <Trackpoint>\n            <Time>')
                chunks.append(
                    f'</Time>\n{position}'
                    f'            <AltitudeMeters>{ele:.1f}</AltitudeMeters>\n'
                    f'            <DistanceMeters>{distance * i / (count - 1):.2f}'
                    '</DistanceMeters>\n'
                    f'            <HeartRateBpm>\n              <Value>{hr}</Value>\n'
                    '            </HeartRateBpm>\n            <Extensions>\n'
                    f'              <ns3:TPX>\n                <ns3:RunCadence>{cad}'
                    '</ns3:RunCadence>\n'
                    '              </ns3:TPX>\n            </Extensions>\n'
                    '          </Trackpoint>\n')
        # Adjacent static pieces merged, as bytes: a fresh 300 KB text that
        # is then encoded costs three times as much as one join of bytes.
        pieces = [chunks[0]]
        for i in range(1, len(chunks) - 1, 2):
            pieces.append(chunks[i] + chunks[i + 1])
        pieces.append(chunks[-1])
        self.pieces = [piece.encode("utf-8") for piece in pieces]

    def render(self, start, duration, out):
        """Appends the point section's pieces to the list out."""
        step = max(duration / (self.count - 1), 1.0)
        pieces = self.pieces
        out.append(pieces[0])
        for i in range(1, len(pieces)):
            out.append(_clock(start + (i - 1) * step).encode("ascii"))
            out.append(pieces[i])


def shape_for(kind, track):
    return TrackShape(kind, track.latitude, track.longitude, track.distance, track.points,
                      track.heart_rate)


def make_gpx(track, shape=None):
    name = escape(track.name or "")
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<gpx creator="Garmin Connect" version="1.1"\n'
            '  xsi:schemaLocation="http://www.topografix.com/GPX/1/1 '
            'http://www.topografix.com/GPX/11.xsd"\n'
            '  xmlns:ns3="http://www.garmin.com/xmlschemas/TrackPointExtension/v1"\n'
            '  xmlns="http://www.topografix.com/GPX/1/1"\n'
            '  xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
            'xmlns:ns2="http://www.garmin.com/xmlschemas/GpxExtensions/v3">\n'
            '  <metadata>\n    <link href="connect.garmin.com">\n'
            '      <text>Garmin Connect</text>\n    </link>\n'
            f'    <time>{_clock(track.start)}</time>\n  </metadata>\n'
            f'  <trk>\n    <name>{name}</name>\n    <type>{escape(track.type_key)}</type>\n'
            '    <trkseg>\n')
    out = [head.encode("utf-8")]
    if track.latitude is not None:
        (shape or shape_for("gpx", track)).render(track.start, track.duration, out)
    out.append(b"    </trkseg>\n  </trk>\n</gpx>\n")
    return b"".join(out)


def make_tcx(track, shape=None):
    sport = SPORTS.get(track.type_key, "Other")
    started = _clock(track.start)
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<TrainingCenterDatabase\n'
            '  xsi:schemaLocation="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2 '
            'http://www.garmin.com/xmlschemas/TrainingCenterDatabasev2.xsd"\n'
            '  xmlns:ns5="http://www.garmin.com/xmlschemas/ActivityGoals/v1"\n'
            '  xmlns:ns3="http://www.garmin.com/xmlschemas/ActivityExtension/v2"\n'
            '  xmlns:ns2="http://www.garmin.com/xmlschemas/UserProfile/v2"\n'
            '  xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2"\n'
            '  xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
            f'  <Activities>\n    <Activity Sport="{sport}">\n      <Id>{started}</Id>\n'
            f'      <Lap StartTime="{started}">\n'
            f'        <TotalTimeSeconds>{track.duration:.1f}</TotalTimeSeconds>\n'
            f'        <DistanceMeters>{track.distance:.2f}</DistanceMeters>\n'
            f'        <AverageHeartRateBpm>\n          <Value>{int(track.heart_rate)}</Value>\n'
            '        </AverageHeartRateBpm>\n        <Intensity>Active</Intensity>\n'
            '        <TriggerMethod>Manual</TriggerMethod>\n        <Track>\n')
    out = [head.encode("utf-8")]
    (shape or shape_for("tcx", track)).render(track.start, track.duration, out)
    out.append(b'        </Track>\n      </Lap>\n      <Creator xsi:type="Device_t">\n'
               b'        <Name>Forerunner 965</Name>\n      </Creator>\n    </Activity>\n'
               b'  </Activities>\n</TrainingCenterDatabase>\n')
    return b"".join(out)


# FIT sport numbers of the profile by the service's type keys.
FIT_SPORTS = {"running": 1, "trail_running": 1, "treadmill_running": 1, "cycling": 2,
              "indoor_cycling": 2, "mountain_biking": 2, "lap_swimming": 5,
              "open_water_swimming": 5, "walking": 11, "hiking": 17}
SWIMS = {"lap_swimming", "open_water_swimming"}
RECORD_FIELDS = [(253, 4, fit_encoder.UINT32), (0, 4, fit_encoder.SINT32), (1, 4, fit_encoder.SINT32),
                 (2, 2, fit_encoder.UINT16), (3, 1, fit_encoder.UINT8), (4, 1, fit_encoder.UINT8),
                 (5, 4, fit_encoder.UINT32), (73, 4, fit_encoder.UINT32), (13, 1, fit_encoder.SINT8)]
LAP_FIELDS = [(253, 4, fit_encoder.UINT32), (2, 4, fit_encoder.UINT32), (7, 4, fit_encoder.UINT32),
              (8, 4, fit_encoder.UINT32), (9, 4, fit_encoder.UINT32), (10, 4, fit_encoder.UINT32),
              (11, 2, fit_encoder.UINT16), (15, 1, fit_encoder.UINT8), (16, 1, fit_encoder.UINT8),
              (17, 1, fit_encoder.UINT8), (18, 1, fit_encoder.UINT8), (110, 4, fit_encoder.UINT32),
              (111, 4, fit_encoder.UINT32)]


def fit_points(track):
    """The records of a track: (FIT time, lat, lon semicircles or None,
    altitude m, heart rate or None, cadence, distance m, speed m/s,
    temperature)."""
    count = max(track.points, 16)
    step = max(track.duration / (count - 1), 1.0)
    radius = track.distance / (2 * math.pi) if track.distance else 0.0
    lat_scale = radius / 111_320.0
    lon_scale = radius / (111_320.0 * max(math.cos(math.radians(track.latitude or 0.0)), 0.1))
    swim = track.type_key in SWIMS
    points = []
    for i in range(count):
        angle = 2 * math.pi * i / (count - 1)
        lat = lon = None
        if track.latitude is not None and not (swim and track.type_key == "lap_swimming"):
            lat = fit_encoder.semicircles(track.latitude + lat_scale * (1 - math.cos(angle)))
            lon = fit_encoder.semicircles(track.longitude + lon_scale * math.sin(angle))
        hr = None if swim else int(track.heart_rate + 12 * math.sin(5 * angle))
        points.append((track.start - fit_encoder.FIT_EPOCH + int(i * step), lat, lon,
                       38.0 + 12.0 * math.sin(3 * angle), hr, 80 + (i * 7) % 9,
                       track.distance * i / (count - 1), 2.5 + 0.5 * math.sin(angle), 21 + i % 3))
    return points


def make_fit(track, cut=False):
    """A FIT activity file of the track: file_id (a Forerunner 945), the
    creator's device_info, one record per point (no position indoors or in a
    pool, no heart rate in the water), two laps and a session; a swim adds a
    chained file of the strap's heart-rate messages. cut: the file ends in
    the middle of its records, as a broken download does."""
    out = fit_encoder.FitWriter()
    start = track.start - fit_encoder.FIT_EPOCH
    out.define(0, 0, [(0, 1, fit_encoder.ENUM), (1, 2, fit_encoder.UINT16), (2, 2, fit_encoder.UINT16),
                      (3, 4, fit_encoder.UINT32Z), (4, 4, fit_encoder.UINT32)])
    out.message(0, 4, 1, 3113, 3_900_000_000 + track.activity_id % 1_000_000, start)
    out.define(1, 23, [(253, 4, fit_encoder.UINT32), (0, 1, fit_encoder.UINT8), (5, 2, fit_encoder.UINT16)])
    out.message(1, start, 0, 250)
    out.define(2, 20, RECORD_FIELDS)
    points = fit_points(track)
    for t, lat, lon, ele, hr, cad, dist, speed, temp in points:
        out.message(2, t, lat, lon, int(round((ele + 500) * 5)), hr, cad, int(round(dist * 100)),
                    int(round(speed * 1000)), temp)
    if cut:
        data = out.file()
        return data[:len(data) - len(out.chunks[-1]) * (len(points) // 2)]
    out.define(3, 19, LAP_FIELDS)
    half = len(points) // 2
    for first, last in ((0, half), (half, len(points) - 1)):
        span = points[last][0] - points[first][0]
        beats = [p[4] for p in points[first:last + 1] if p[4] is not None]
        cads = [p[5] for p in points[first:last + 1]]
        speeds = [p[7] for p in points[first:last + 1]]
        out.message(3, points[last][0], points[first][0], span * 1000, span * 1000,
                    int(round((points[last][6] - points[first][6]) * 100)), sum(cads) // 2,
                    int(span // 10), sum(beats) // len(beats) if beats else None,
                    max(beats) if beats else None, sum(cads) // len(cads), max(cads),
                    int(round(sum(speeds) / len(speeds) * 1000)), int(round(max(speeds) * 1000)))
    out.define(4, 18, [(253, 4, fit_encoder.UINT32), (2, 4, fit_encoder.UINT32), (5, 1, fit_encoder.ENUM)])
    out.message(4, points[-1][0], start, FIT_SPORTS.get(track.type_key, 0))
    data = out.file()
    if track.type_key in SWIMS:
        data += make_strap_fit(track, points)
    return data


def make_strap_fit(track, points):
    """The strap's stored heart rate, chained after a swim's file: one hr
    message with a time and a full event time, then packed 12-bit event
    times, eight beats a message, one beat a second (1024 event units)."""
    out = fit_encoder.FitWriter()
    out.define(0, 132, [(253, 4, fit_encoder.UINT32), (0, 2, fit_encoder.UINT16),
                        (9, 4, fit_encoder.UINT32), (6, 1, fit_encoder.UINT8)])
    first = points[0][0]
    event = 50_000
    out.message(0, first, 0, event, int(track.heart_rate))
    out.define(1, 132, [(10, 12, fit_encoder.BYTE), (6, 8, fit_encoder.BYTE)])
    span = points[-1][0] - first
    for group in range(0, span, 8):
        events = [event + 1024 * (group + k + 1) for k in range(8)]
        bpm = bytes(int(track.heart_rate + 10 * math.sin((group + k) / 20)) for k in range(8))
        out.message(1, fit_encoder.packed12(events), bpm)
    return out.file()


def make_original_zip(track, content=None, name=None):
    """The original as the service serves it: a ZIP archive holding the FIT
    file (or content under name: an uploaded GPX, a foreign file)."""
    member = zipfile.ZipInfo(name or f"{track.activity_id}_ACTIVITY.fit",
                             date_time=time.gmtime(track.start)[:6])
    member.compress_type = zipfile.ZIP_DEFLATED
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr(member, make_fit(track) if content is None else content)
    return buffer.getvalue()
