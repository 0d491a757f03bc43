"""What every part of the end-to-end harness shares: the failure it raises and the wait it polls
with. Every outcome is waited for as a condition with a generous limit (the suite runs on
two-core machines, side by side); nothing is decided by sleeping."""

import time


class E2EError(AssertionError):
    """A check that failed, with what was seen."""


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls `predicate` until it returns something truthy; raises E2EError after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise E2EError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)
