"""Runs the fake service until Ctrl-C:

    /usr/bin/python3 tests/fake_service [--scenario FILE] [--generate N] [--port P]
                                        [--record FILE] ...

It prints the settings that point kestrix at it, as shell export lines."""

import argparse
import json
import os
import shlex
import signal
import sys
import threading

if not __package__:
    # Started as "python3 tests/fake_service": make the package importable,
    # and keep this folder off the path so no module in it hides a standard one.
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path[:] = [p for p in sys.path if os.path.abspath(p or ".") != here]
    sys.path.insert(0, os.path.dirname(here))
    __package__ = "fake_service"  # noqa: A001

from fake_service import FakeService, Scenario, generate_account  # noqa: E402
from fake_service.generator import small_account  # noqa: E402


def parse(argv):
    parser = argparse.ArgumentParser(prog="fake_service", description=__doc__.split("\n\n")[0])
    parser.add_argument("--scenario", metavar="FILE",
                        help="scenario JSON; with --generate its settings apply on top")
    parser.add_argument("--generate", metavar="N", type=int,
                        help="serve a generated account of N activities")
    parser.add_argument("--variant", type=int, default=1,
                        help="which of the generated accounts of that size (a number)")
    parser.add_argument("--multisport-every", type=int, default=300, metavar="K")
    parser.add_argument("--devices", type=int, default=3)
    parser.add_argument("--latency-ms", type=int, help="delay every data answer")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default: any)")
    parser.add_argument("--record", metavar="FILE", help="write every request as a JSON line")
    parser.add_argument("--dump", metavar="FILE",
                        help="write the scenario, documents included, as JSON and exit")
    parser.add_argument("--untrusted", action="store_true",
                        help="serve a certificate that the printed CA did not sign")
    return parser.parse_args(argv)


def build_scenario(args):
    if args.generate is not None:
        scenario = generate_account(args.generate, variant=args.variant,
                                    multisport_every=args.multisport_every, devices=args.devices)
        if args.scenario:
            with open(args.scenario, encoding="utf-8") as file:
                scenario.update(json.load(file))
    elif args.scenario:
        scenario = Scenario.load(args.scenario)
    else:
        scenario = small_account()
    if args.latency_ms is not None:
        scenario.latency_ms = args.latency_ms
    return scenario


def main(argv=None):
    args = parse(argv)
    scenario = build_scenario(args)
    if args.dump:
        scenario.save(args.dump)
        return 0
    service = FakeService(scenario, port=args.port, untrusted=args.untrusted,
                          keep_requests=False, record_file=args.record)
    service.start()
    print(f"# Fake service on {service.url}; Ctrl-C stops it.")
    for name, value in service.environment().items():
        print(f"export {name}={shlex.quote(value)}")
    print(f"# CA certificate: {service.ca_file}", flush=True)
    done = threading.Event()
    # Set explicitly: a shell that starts a job in the background makes it
    # ignore SIGINT, and a benchmark script stops the fake with either signal.
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda *_: done.set())
    try:
        while not done.wait(0.2):
            pass
    finally:
        service.stop()
    print(f"# {service.connections} connections, "
          f"{service.busy_seconds:.1f} s busy.", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
