"""A fake of the Garmin Connect sign-in and data services over HTTPS on
127.0.0.1, for the end-to-end tests and benchmarks of kestrix."""

from .generator import generate_account
from .messages import Reply, Request
from .scenario import CLIENT_IDS, Scenario
from .server import FakeService

__all__ = ["CLIENT_IDS", "FakeService", "Reply", "Request", "Scenario", "generate_account"]
