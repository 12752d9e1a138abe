# SPDX-License-Identifier: MIT
"""Measures pelrixaccess against its reference clients; run by bench/run.

Runs inside the namespaces that bench/run makes: for each answer size it
starts the stand-in with that many addresses, then runs rounds in which each
client makes the same "ip list" request once, in a shuffled order. A run's
whole-process wall time comes from this process's clock, its peak resident
memory from the peakmemory wrapper. Prints the medians and the per-round
ratios against the goals as markdown tables. Exits 1 when a client fails or
prints a wrong result.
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

# Goals per answer size: (ratio name, limit) pairs, and an absolute peak
# limit. With one address the tool is judged against the floor of its stack,
# the minimal client; with long lists against the floor of its job, the floor
# client, which parses and prints the same list. The python client is shown
# for comparison only.
SHORT, LONG, LONGEST = 1, 200000, 1000000
GOALS = {
    SHORT: [("wall tool/minimal", 1.08)],
    LONG: [("wall tool/floor", 1.1), ("peak tool/floor", 1.1)],
    LONGEST: [("wall tool/floor", 1.1), ("peak tool/floor", 1.1)],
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
    parser.add_argument("--bin", required=True, help="folder of pelrixaccess, pelrix-standin, pelrix-referenceclient and peakmemory")
    parser.add_argument("--python-client", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--sizes", default=f"{SHORT},1000,{LONG},{LONGEST}")
    args = parser.parse_args()

    program = lambda name: os.path.join(args.bin, name)
    peakmemory = program("peakmemory")
    clients = {
        "pelrixaccess": lambda url: [program("pelrixaccess"), "ip", "list"],
        "floor client": lambda url: [program("pelrix-referenceclient"), "list", url, REQUEST],
        "minimal client": lambda url: [program("pelrix-referenceclient"), "wait", url, REQUEST],
        "python3-websockets": lambda url: [sys.executable, args.python_client, url, REQUEST],
    }
    failed = False
    figures = []
    work = tempfile.mkdtemp(prefix="pelrix-bench-")
    output = os.path.join(work, "output")
    for size in (int(s) for s in args.sizes.split(",")):
        print(f"measure: {size:,} addresses", file=sys.stderr)
        standin, url = start_standin(program("pelrix-standin"), args.certs, size)
        try:
            samples = {name: [] for name in clients}
            for round_number in range(args.rounds + 1):
                order = list(clients)
                random.shuffle(order)
                for name in order:
                    wall, peak, status = run(peakmemory, clients[name](url), output)
                    with open(output, "rb") as file:
                        printed = file.read()
                    lines = printed.split(b"\n")
                    # Every address on a line of its own, then an empty line.
                    if status != 0 or (name != "minimal client" and (len(lines) != size + 2 or lines[-2:] != [b"", b""])):
                        print(f"measure: {name} with {size} addresses: status {status}, printed {printed[:200]!r}",
                              file=sys.stderr)
                        failed = True
                    if round_number > 0:
                        samples[name].append((wall, peak))
        finally:
            standin.terminate()
            standin.communicate()
        figures.append((size, samples))
    os.remove(output)
    os.rmdir(work)
    report(args.rounds, figures)
    return 1 if failed else 0


def report(rounds, figures):
    """Prints the figures and the goals as two markdown tables, ready to paste."""
    print()
    print(f"{rounds} rounds per answer size after one warm-up round, each client once per round in a shuffled"
          " order; medians over the rounds.")
    print()
    print("| addresses | client | wall ms | peak MiB |")
    print("| ---: | --- | ---: | ---: |")
    for size, samples in figures:
        for name, values in samples.items():
            wall = statistics.median(v[0] for v in values) * 1000
            peak = statistics.median(v[1] for v in values) / 1024
            print(f"| {size:,} | {name} | {wall:.1f} | {peak:.1f} |")
    print()
    print("| addresses | measure | median | goal | |")
    print("| ---: | --- | ---: | --- | --- |")
    missed = []
    for size, samples in figures:
        tool = samples["pelrixaccess"]
        # Ratios are taken within each round, so that the machine's drift cancels.
        ratios = {
            "wall tool/minimal": [t[0] / m[0] for t, m in zip(tool, samples["minimal client"])],
            "wall tool/floor": [t[0] / f[0] for t, f in zip(tool, samples["floor client"])],
            "peak tool/floor": [t[1] / f[1] for t, f in zip(tool, samples["floor client"])],
        }
        rows = [(name, statistics.median(ratios[name]), "<=", limit) for name, limit in GOALS.get(size, [])]
        if size in PEAK_LIMIT_MIB:
            rows.append(("peak tool MiB", statistics.median(v[1] for v in tool) / 1024, "<", PEAK_LIMIT_MIB[size]))
        for name, value, relation, limit in rows:
            met = value <= limit if relation == "<=" else value < limit
            print(f"| {size:,} | {name} | {value:.2f} | {relation} {limit} | {'met' if met else 'MISSED'} |")
            if not met:
                missed.append(f"{name} {value:.2f} at {size:,}")
    print()
    print("goals:", "all met" if not missed else "MISSED " + "; ".join(missed))


if __name__ == "__main__":
    sys.exit(main())
