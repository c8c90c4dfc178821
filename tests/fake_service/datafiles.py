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
import random
import struct
import time
import zipfile
from typing import NamedTuple, Optional
from xml.sax.saxutils import escape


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


def _fit_crc(data, crc=0):
    table = (0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
             0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400)
    for byte in data:
        tmp = table[crc & 0xF]
        crc = (crc >> 4) & 0x0FFF
        crc = crc ^ tmp ^ table[byte & 0xF]
        tmp = table[crc & 0xF]
        crc = (crc >> 4) & 0x0FFF
        crc = crc ^ tmp ^ table[(byte >> 4) & 0xF]
    return crc


def make_fit(track):
    """A file with a correct FIT header; the records after it are filler,
    since nobody here decodes them."""
    records = random.Random(track.activity_id).randbytes(96 * max(track.points, 16))
    header = struct.pack("<BBHI4s", 14, 0x20, 2132, len(records), b".FIT")
    header += struct.pack("<H", _fit_crc(header))
    # A checksum over every byte would be a slow Python loop; FIT reads a
    # file checksum of zero as "not computed".
    return header + records + b"\x00\x00"


def make_original_zip(track):
    member = zipfile.ZipInfo(f"{track.activity_id}_ACTIVITY.fit",
                             date_time=time.gmtime(track.start)[:6])
    member.compress_type = zipfile.ZIP_DEFLATED
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr(member, make_fit(track))
    return buffer.getvalue()
