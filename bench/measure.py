# SPDX-License-Identifier: MIT
"""Measures pelrixaccess against its reference clients; run by bench/run.

Runs inside the namespaces that bench/run makes: for each answer size it
starts the stand-in with that many addresses, then runs rounds in which each
client makes the same "ip list" request once, in a shuffled order. A run's
whole-process wall time comes from this process's clock, its peak resident
memory from the peakmemory wrapper. With one address it also counts the
instructions of each Qt client's run under valgrind. With --root the clients
under test are those of a build inside that Debian root, each started there
through chroot, and the tool of --reference-tool, the host's, runs beside
them in the same rounds, also through chroot. Prints the medians and the
per-round ratios against the goals as markdown tables. Exits 1 when a client
fails or prints a wrong result.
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
# A build of another Qt against the host's, with one address: wall time and
# instructions each at most this many times the host's tool.
REFERENCE_GOALS = [("wall tool/host tool", 1.2), ("instructions tool/host tool", 1.2)]
REFERENCE = "host pelrixaccess"
# Instruction counts are stable from run to run: a few runs give the median.
INSTRUCTION_RUNS = 3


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


def instructions(valgrind, argv):
    """Runs a program under valgrind; returns the instructions it executed."""
    result = subprocess.run(
        valgrind + ["--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null"] + argv,
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    # "==PID== I   refs:      79,654,321" (spacing differs between versions)
    for line in result.stderr.splitlines():
        words = line.split()
        if len(words) >= 4 and words[1:3] == ["I", "refs:"] and result.returncode == 0:
            return int(words[3].replace(",", ""))
    sys.exit(f"measure: valgrind did not count {argv[0]} (status {result.returncode}): {result.stderr[-400:]!r}")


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
    parser.add_argument("--host-bin", required=True, help="folder of the host's build: pelrix-standin and peakmemory")
    parser.add_argument("--bin", required=True, help="folder of the clients under test: pelrixaccess and pelrix-referenceclient")
    parser.add_argument("--python-client", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--sizes", default=f"{SHORT},1000,{LONG},{LONGEST}")
    parser.add_argument("--root", help="a Debian root whose folder --bin (a path inside it) holds the clients under test")
    parser.add_argument("--reference-tool", help="with --root: the host's pelrixaccess, run beside them")
    args = parser.parse_args()

    host_program = lambda name: os.path.join(args.host_bin, name)
    peakmemory = host_program("peakmemory")
    # Each client: the command that starts it (chroot into its root when it
    # has one) and its own command line. In a root, the host's tool starts
    # through chroot too (into "/"), so that each pays the same for it.
    inside = lambda root: ["/usr/sbin/chroot", root] if root else []
    program = lambda name: os.path.join(args.bin, name)
    clients = {
        "pelrixaccess": (inside(args.root), lambda url: [program("pelrixaccess"), "ip", "list"]),
        "floor client": (inside(args.root), lambda url: [program("pelrix-referenceclient"), "list", url, REQUEST]),
        "minimal client": (inside(args.root), lambda url: [program("pelrix-referenceclient"), "wait", url, REQUEST]),
    }
    if args.root:
        clients[REFERENCE] = (inside("/"), lambda url: [args.reference_tool, "ip", "list"])
    else:
        clients["python3-websockets"] = ([], lambda url: [sys.executable, args.python_client, url, REQUEST])
    command = lambda name, url: clients[name][0] + clients[name][1](url)
    # Instructions of the Qt clients, under the valgrind of their own root.
    counted = [name for name in clients if name != "python3-websockets"]
    failed = False
    figures = []
    counts = {}
    work = tempfile.mkdtemp(prefix="pelrix-bench-")
    output = os.path.join(work, "output")
    for size in (int(s) for s in args.sizes.split(",")):
        print(f"measure: {size:,} addresses", file=sys.stderr)
        standin, url = start_standin(host_program("pelrix-standin"), args.certs, size)
        try:
            samples = {name: [] for name in clients}
            for round_number in range(args.rounds + 1):
                order = list(clients)
                random.shuffle(order)
                for name in order:
                    wall, peak, status = run(peakmemory, command(name, url), output)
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
            if size == SHORT:
                for name in counted:
                    prefix, argv = clients[name]
                    counts[name] = statistics.median(
                        instructions(prefix + ["valgrind"], argv(url)) for _ in range(INSTRUCTION_RUNS))
        finally:
            standin.terminate()
            standin.communicate()
        figures.append((size, samples))
    os.remove(output)
    os.rmdir(work)
    report(args.rounds, figures, counts)
    return 1 if failed else 0


def report(rounds, figures, counts):
    """Prints the figures, the instructions and the goals as three markdown tables."""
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
    print(f"Instructions with {SHORT} address, counted under valgrind, median of {INSTRUCTION_RUNS} runs:")
    print()
    print("| client | M instructions |")
    print("| --- | ---: |")
    for name, count in counts.items():
        print(f"| {name} | {count / 1e6:.1f} |")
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
        goals = list(GOALS.get(size, []))
        if REFERENCE in samples and size == SHORT:
            ratios["wall tool/host tool"] = [t[0] / r[0] for t, r in zip(tool, samples[REFERENCE])]
            ratios["instructions tool/host tool"] = [counts["pelrixaccess"] / counts[REFERENCE]]
            goals += REFERENCE_GOALS
        rows = [(name, statistics.median(ratios[name]), "<=", limit) for name, limit in goals]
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
