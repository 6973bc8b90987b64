"""What the tag writer's script checks share: running the tools, gathering
the failures, and the report with its exit status."""
import subprocess

failures = []


def run(args, check=True):
    r = subprocess.run(args, capture_output=True)
    if check and r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args[:2]), r.stderr.decode(errors="replace")))
    return r


def write(path, data_bytes):
    with open(path, "wb") as f:
        f.write(data_bytes)
    return path


def fail(name, message):
    failures.append("FAIL %s: %s" % (name, message))


def run_checks(checks):
    """Runs each check, a tool that fails counting as a failure, prints the
    failures and answers the exit status."""
    for check in checks:
        try:
            check()
        except RuntimeError as e:
            fail("run", str(e))
    for f in failures:
        print(f)
    print("%d failures" % len(failures))
    return 1 if failures else 0
