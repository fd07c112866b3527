# What the test scripts that read a window through the desktop's
# accessibility bus (AT-SPI, with Debian's pyatspi) share: a flushed line of
# output and the walk over the objects that show. A script beside a test
# imports it with this folder put first on its path.
import pyatspi


def log(text):
    print(text, flush=True)


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(acc, depth=0):
    """The showing objects below acc (acc included), depth first."""
    if depth > 60 or not showing(acc):
        return
    yield acc
    try:
        count = acc.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)
