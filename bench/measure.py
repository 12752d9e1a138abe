"""Measures pelrixaccess against its reference clients; run by bench/run.

Runs inside the namespaces that bench/run makes: for each answer size it
starts the stand-in with that many addresses, then runs rounds in which each
client makes the same "ip list" request once, in a shuffled order. Each run's
whole-process wall time and peak resident memory come from the parent's
clock and wait4(). Prints the medians and the per-round ratios against the
goals. Exits 1 when a client fails or prints a wrong result.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

# The same request as the tool's "ip list", with stand-in credentials: the
# stand-in runs with --any-credentials, so the reference clients never hold
# the tool's own.
REQUEST = ('{"id":120,"jsonrpc":"2.0","method":"remoteIp",'
           '"params":{"clientId":"benchmark","clientSecret":"benchmark","command":"list"}}')

# Goals per answer size: (ratio name, limit) pairs, and an absolute peak limit.
# The python client is shown for comparison only: the minimal Qt client alone
# takes about a quarter of its time, so no goal of the tool is set against it.
SHORT, LONG, LONGEST = 1, 200000, 1000000
GOALS = {
    SHORT: [("wall tool/minimal", 1.08)],
    LONG: [("wall tool/minimal", 1.4), ("peak tool/minimal", 1.3)],
    LONGEST: [("wall tool/minimal", 1.4), ("peak tool/minimal", 1.3)],
}
PEAK_LIMIT_MIB = {SHORT: 25.0}


def run(peakmemory, argv, output_path):
    """Runs a program to its end; returns (wall seconds, peak KiB, status)."""
    # The peak is measured by the wrapper, which forks the program itself: a
    # process started from here would inherit this process's own peak.
    with tempfile.NamedTemporaryFile() as peak_file:
        actions = [(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, output_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)]
        command = [peakmemory, peak_file.name] + argv
        start = time.perf_counter()
        pid = os.posix_spawn(command[0], command, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        wall = time.perf_counter() - start
        peak = int(peak_file.read() or 0) // 1024
    return wall, peak, os.waitstatus_to_exitcode(status)


def start_standin(standin, certs, size):
    process = subprocess.Popen(
        [standin, "--cert", os.path.join(certs, "server.pem"), "--key", os.path.join(certs, "server.key"),
         "--preload", str(size), "--any-credentials"],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    prefix = "pelrix-standin: listening on "
    if not line.startswith(prefix):
        process.kill()
        sys.exit(f"measure: the stand-in did not start: {line!r}")
    return process, line[len(prefix):].strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder of pelrixaccess and pelrix-standin")
    parser.add_argument("--minimal", required=True, help="the minimal Qt client")
    parser.add_argument("--peakmemory", required=True, help="the wrapper that measures a program's peak memory")
    parser.add_argument("--python-client", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--sizes", default=f"{SHORT},1000,{LONG},{LONGEST}")
    args = parser.parse_args()

    tool = os.path.join(args.bin, "pelrixaccess")
    clients = {
        "pelrixaccess": lambda url: [tool, "ip", "list"],
        "minimal Qt client": lambda url: [args.minimal, url, REQUEST],
        "python3-websockets": lambda url: [sys.executable, args.python_client, url, REQUEST],
    }
    failed = False
    missed = []
    work = tempfile.mkdtemp(prefix="pelrix-bench-")
    print(f"{args.rounds} rounds per answer size, after one warm-up round; medians over the rounds")
    for size in (int(s) for s in args.sizes.split(",")):
        standin, url = start_standin(os.path.join(args.bin, "pelrix-standin"), args.certs, size)
        try:
            samples = {name: [] for name in clients}
            for round_number in range(args.rounds + 1):
                order = list(clients)
                random.shuffle(order)
                for name in order:
                    output = os.path.join(work, "output")
                    wall, peak, status = run(args.peakmemory, clients[name](url), output)
                    with open(output, "rb") as file:
                        printed = file.read()
                    lines = printed.split(b"\n")
                    # Every address on a line of its own, then an empty line.
                    if status != 0 or (name != "minimal Qt client" and (len(lines) != size + 2 or lines[-2:] != [b"", b""])):
                        print(f"measure: {name} with {size} addresses: status {status}, printed {printed[:200]!r}",
                              file=sys.stderr)
                        failed = True
                    if round_number > 0:
                        samples[name].append((wall, peak))
        finally:
            standin.terminate()
            standin.communicate()
        missed += report(size, samples)
    print()
    print("goals:", "all met" if not missed else "MISSED " + "; ".join(missed))
    os.remove(os.path.join(work, "output"))
    os.rmdir(work)
    return 1 if failed else 0


def report(size, samples):
    """Prints one answer size's figures; returns the goals it missed."""
    missed = []
    print()
    print(f"list of {size:,} address{'es' if size != 1 else ''}")
    print(f"  {'client':<20} {'wall ms':>9} {'peak MiB':>9}")
    for name, values in samples.items():
        wall = statistics.median(v[0] for v in values) * 1000
        peak = statistics.median(v[1] for v in values) / 1024
        print(f"  {name:<20} {wall:>9.1f} {peak:>9.1f}")
    tool = samples["pelrixaccess"]
    ratios = {
        "wall tool/minimal": [t[0] / m[0] for t, m in zip(tool, samples["minimal Qt client"])],
        "wall tool/python": [t[0] / p[0] for t, p in zip(tool, samples["python3-websockets"])],
        "peak tool/minimal": [t[1] / m[1] for t, m in zip(tool, samples["minimal Qt client"])],
        "peak tool/python": [t[1] / p[1] for t, p in zip(tool, samples["python3-websockets"])],
    }
    limits = dict(GOALS.get(size, []))
    print("  ratios, median of the per-round ratios:")
    for name, values in ratios.items():
        value = statistics.median(values)
        goal = ""
        if name in limits:
            goal = f"  goal <= {limits[name]}: {'met' if value <= limits[name] else 'MISSED'}"
            if value > limits[name]:
                missed.append(f"{name} {value:.2f} > {limits[name]} at {size:,}")
        print(f"    {name:<20} {value:>6.2f}{goal}")
    if size in PEAK_LIMIT_MIB:
        peak = statistics.median(v[1] for v in tool) / 1024
        limit = PEAK_LIMIT_MIB[size]
        print(f"    {'peak tool MiB':<20} {peak:>6.1f}  goal < {limit}: {'met' if peak < limit else 'MISSED'}")
        if peak >= limit:
            missed.append(f"peak tool {peak:.1f} MiB >= {limit} at {size:,}")
    return missed


if __name__ == "__main__":
    sys.exit(main())
