"""The fake_service fixture: a fake of the service on 127.0.0.1 for one test.

    def test_export(fake_service, kestrix):
        fake_service.scenario.add_override("/activity-service/activity/123", {"status": 500})
        result = kestrix("--username", "ann@example.com", "--password", "secret",
                         env=service_environment(**fake_service.environment()))

The scenario is small_account(): five ordinary activities and a multisport
activity of two parts, one device, zones and gear; user name
"ann@example.com", password "secret". A test may change the scenario before
it starts the program."""

import pathlib
import sys

import pytest

TESTS = str(pathlib.Path(__file__).resolve().parents[1])
if TESTS not in sys.path:
    sys.path.insert(0, TESTS)

from fake_service import FakeService  # noqa: E402
from fake_service.generator import small_account  # noqa: E402


@pytest.fixture
def fake_service():
    service = FakeService(small_account())
    service.start()
    try:
        yield service
    finally:
        service.stop()
