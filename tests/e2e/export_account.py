"""A small hand-written account for the export tests: a run, a multisport
race of a swim and a ride, and an evening ride west of Greenwich, with every
value chosen so that the expected console lines, files and CSV rows can be
worked out by hand."""

import base64
import io
import zipfile

import pytest

from fake_service import FakeService, Scenario

RUN, RACE, SWIM, BIKE, RIDE = 1001, 1002, 1003, 1004, 1005
DEVICE = 3456

ACTIVITY_TYPES = """\
activity_type_running=Running
activity_type_cycling=Cycling
activity_type_road_biking=Road Cycling
activity_type_multi_sport=Multisport
activity_type_other=Other
activity_type_any=All
"""
EVENT_TYPES = "race=Race\nuncategorized=Uncategorized\n"

TEMPLATE = """\
id=Id
activityName=Name
startTimeIso=Start
endTimeIso=End
elapsedDuration=Elapsed
distanceRaw=Km
averageSpeedPace=Pace
device=Device
hrZone1Seconds=Z1
activityType=Type
eventType=Event
tzOffset=Offset
"""

HEADER = '"Id","Name","Start","End","Elapsed","Km","Pace","Device","Z1","Type","Event","Offset"\r\n'
ROWS = {
    RUN: '"1001","Morning Run","2020-06-02T07:05:09+02:00","2020-06-02T07:56:24+02:00","00:51:15","10.01250",'
         '"05:01","Forerunner 955 19.18","612","Running","Race","+02:00"\r\n',
    RACE: '"1002","Triathlon","2020-06-01T08:00:00+02:00","2020-06-01T10:01:00+02:00","02:01:00","51.50000",'
          '"","Forerunner 955 19.18","","Multisport","Race","+02:00"\r\n',
    SWIM: '"1003","Swim leg","2020-06-01T08:00:00+02:00","2020-06-01T08:30:30+02:00","00:30:30","1.50000",'
          '"","Forerunner 955 19.18","","activity_type_open_water_swimming","Race","+02:00"\r\n',
    BIKE: '"1004","Bike leg","2020-06-01T08:31:00+02:00","2020-06-01T10:01:00+02:00","01:30:00","50.00000",'
          '"33.3","Forerunner 955 19.18","","Road Cycling","Race","+02:00"\r\n',
    RIDE: '"1005","Evening Ride","2020-05-31T18:30:00-05:00","2020-05-31T19:30:00-05:00","01:00:00","30.00000",'
          '"30.0","","","Cycling","Uncategorized","-05:00"\r\n',
}
PROGRESS = {
    RUN: ("Downloading: Garmin Connect activity (1/5) [1001] Morning Run\n"
          "\t2020-06-02T07:05:09+02:00, 00:51:15, 10.012 km\n"),
    RACE: ("Downloading: Garmin Connect activity (2/5) [1002] Triathlon\n"
           "\t2020-06-01T08:00:00+02:00, 02:01:00, 51.500 km\n"),
    SWIM: ("Downloading: Garmin Connect activity (3/5) [1003] Swim leg\n"
           "\t2020-06-01T08:00:00+02:00, 00:30:30, 1.500 km\n"),
    BIKE: ("Downloading: Garmin Connect activity (4/5) [1004] Bike leg\n"
           "\t2020-06-01T08:31:00+02:00, 01:30:00, 50.000 km\n"),
    RIDE: ("Downloading: Garmin Connect activity (5/5) [1005] Evening Ride\n"
           "\t2020-05-31T18:30:00-05:00, 01:00:00, 0.000 km\n"),
}
ORDER = [RUN, RACE, SWIM, BIKE, RIDE]
# Seconds since 1970 of each start, for --originaltime.
START_SECONDS = {RUN: 1591074309, RACE: 1590991200, SWIM: 1590991200, BIKE: 1590993060, RIDE: 1590967800}


def gpx(activity_id):
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<gpx creator="fake"><trk><name>{activity_id} ü</name></trk></gpx>\n'


def zipped(members):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, content in members.items():
            archive.writestr(name, content)
    return base64.b64encode(buffer.getvalue()).decode()


def _device_metadata(**extra):
    return {"deviceApplicationInstallationId": DEVICE, "deviceMetaDataDTO": {"deviceId": 3999},
            "elevationCorrected": False, **extra}


def export_account():
    summaries = [
        {"activityId": RUN, "activityName": "Morning Run", "description": None,
         "activityType": {"typeId": 1, "typeKey": "running", "parentTypeId": 17, "isHidden": False},
         "eventType": {"typeKey": "race"}, "startTimeLocal": "2020-06-02 07:05:09",
         "startTimeGMT": "2020-06-02 05:05:09", "beginTimestamp": 1591074309000, "duration": 3012.3456,
         "distance": 10012.5, "averageSpeed": 3.3241, "maxHR": 172.0, "averageHR": 150.5,
         "elevationCorrected": False, "startLatitude": 47.3768866, "startLongitude": 8.541694, "steps": 9120},
        {"activityId": RACE, "activityName": "Triathlon",
         "activityType": {"typeId": 89, "typeKey": "multi_sport", "parentTypeId": 4},
         "eventType": {"typeKey": "race"}, "startTimeLocal": "2020-06-01 08:00:00",
         "startTimeGMT": "2020-06-01 06:00:00", "duration": 7200.0, "distance": 51500.0,
         "elevationCorrected": False},
        {"activityId": RIDE, "activityName": "Evening Ride",
         "activityType": {"typeId": 2, "typeKey": "cycling", "parentTypeId": 17},
         "eventType": {"typeKey": "uncategorized"}, "startTimeLocal": "2020-05-31 18:30:00",
         "startTimeGMT": "2020-05-31 23:30:00", "duration": 3600.0, "distance": 30000,
         "averageSpeed": 8.333333333333334, "elevationCorrected": None},
    ]
    details = {
        RUN: {"activityId": RUN, "activityName": "Morning Run",
              "activityTypeDTO": {"typeId": 1, "typeKey": "running", "parentTypeId": 17},
              "eventType": {"typeKey": "race"},
              "summaryDTO": {"startTimeLocal": "2020-06-02T07:05:09.0", "startTimeGMT": "2020-06-02T05:05:09.0",
                             "elapsedDuration": 3075.4, "movingDuration": 2990.0, "duration": 3012.3456,
                             "distance": 10012.5, "averageSpeed": 3.3241},
              "metadataDTO": _device_metadata(fileFormat={"formatKey": "fit"}),
              "accessControlRuleDTO": {"typeKey": "private"}, "timeZoneUnitDTO": {"timeZone": "Europe/Zurich"},
              "locationName": "Zürich"},
        RACE: {"activityId": RACE, "activityName": "Triathlon",
               "activityTypeDTO": {"typeId": 89, "typeKey": "multi_sport", "parentTypeId": 4},
               "eventType": {"typeKey": "race"},
               "summaryDTO": {"startTimeLocal": "2020-06-01T08:00:00.0", "startTimeGMT": "2020-06-01T06:00:00.0",
                              "elapsedDuration": 7260.0, "duration": 7200.0, "distance": 51500.0},
               "metadataDTO": _device_metadata(childIds=[SWIM, BIKE]),
               "accessControlRuleDTO": None, "timeZoneUnitDTO": None},
        SWIM: {"activityId": SWIM, "activityName": "Swim leg",
               "activityTypeDTO": {"typeId": 28, "typeKey": "open_water_swimming", "parentTypeId": 26},
               "eventType": {"typeKey": "race"},
               "summaryDTO": {"startTimeLocal": "2020-06-01T08:00:00.0", "startTimeGMT": "2020-06-01T06:00:00.0",
                              "elapsedDuration": 1830.0, "duration": 1800.0, "distance": 1500.0},
               "metadataDTO": _device_metadata(), "accessControlRuleDTO": None, "timeZoneUnitDTO": None},
        BIKE: {"activityId": BIKE, "activityName": "Bike leg",
               "activityTypeDTO": {"typeId": 10, "typeKey": "road_biking", "parentTypeId": 2},
               "eventType": {"typeKey": "race"},
               "summaryDTO": {"startTimeLocal": "2020-06-01T08:31:00.0", "startTimeGMT": "2020-06-01T06:31:00.0",
                              "elapsedDuration": 5400.0, "duration": 5400.0, "distance": 50000.0,
                              "averageSpeed": 9.259259259259259},
               "metadataDTO": _device_metadata(), "accessControlRuleDTO": None, "timeZoneUnitDTO": None},
        RIDE: {"activityId": RIDE, "activityName": "Evening Ride",
               "activityTypeDTO": {"typeId": 2, "typeKey": "cycling", "parentTypeId": 17},
               "eventType": {"typeKey": "uncategorized"},
               "summaryDTO": {"startTimeLocal": "2020-05-31T18:30:00.0", "startTimeGMT": "2020-05-31T23:30:00.0",
                              "elapsedDuration": None, "duration": 3600.0, "distance": 30000.0},
               "metadataDTO": {}, "accessControlRuleDTO": None, "timeZoneUnitDTO": None},
    }
    zones = {
        RUN: [{"zoneNumber": 1, "secsInZone": 612.4, "zoneLowBoundary": 120},
              {"zoneNumber": 2, "secsInZone": 1500.0, "zoneLowBoundary": 140}],
        RACE: [], SWIM: [], BIKE: [],
        RIDE: [{"zoneNumber": 1, "secsInZone": 0, "zoneLowBoundary": 118}],
    }
    return Scenario(
        activities=summaries,
        details=details,
        zones=zones,
        devices={DEVICE: {"productDisplayName": "Forerunner 955", "versionString": "19.18"}},
        gpx={i: gpx(i) for i in ORDER},
        tcx={RUN: f"<TrainingCenterDatabase>{RUN}</TrainingCenterDatabase>\n", RACE: "<tcx/>\n", SWIM: None,
             BIKE: "<tcx/>\n", RIDE: "<tcx/>\n"},
        original={RUN: zipped({f"{RUN}_ACTIVITY.fit": b".FIT-run"}), RACE: zipped({f"{RACE}_ACTIVITY.fit": b"r"}),
                  SWIM: None, BIKE: zipped({f"{BIKE}_ACTIVITY.fit": b"b"}),
                  RIDE: zipped({"../../../escaped_ACTIVITY.fit": b"x", f"{RIDE}_ACTIVITY.fit": b"ride"})},
        activity_types_properties=ACTIVITY_TYPES,
        event_types_properties=EVENT_TYPES,
    )


# Fixtures of the tests that export this account; a test file takes them with
# "from export_account import service, template".
@pytest.fixture
def service():
    with FakeService(export_account()) as fake:
        yield fake


@pytest.fixture
def template(workdir):
    path = workdir / "columns.properties"
    path.write_text(TEMPLATE)
    return path
