#!/usr/bin/env python3
"""Times fragbok on generated server logs and prints the figures of the benchmark.

Called by bench/run.sh after the release build. Every figure is the median of
--runs whole-process runs, taken in turns so that a slow moment of the machine
touches all of them alike; one warm-up run of each first fills the page cache.

  R1  fragbok / `wc -l` on the 28-day set
  R2  time per line at 8x the lines / at 1x
  R3  time per line with 100,000 distinct players / with 1,000 (same lines);
      R3' the same with the page cut to the top 100 places
  R4  run time with skills spread over 1,000,000 values / over 100
  R5  fragbok live in an 80 x 25 tmux terminal / piped
  M1  peak resident memory on the 28-day set, and its largest log file
  J1  fragbok --json / fragbok on the 28-day set (stats.json beside the page);
      M2  the peak memory that --json adds, against the size of stats.json
  R6  run time with 40 % lines FragBok does not know / its twin, whose lines
      are chat lines of the same length; the 4 % and 90 % sets against their
      twins, R1 on the 4 % set, and CPU time per line
  R6w the 40 % set / its twin plus `cat` writing the same fbkerr.log bytes
      over an old file of that size: the program's own work per unknown
      line, the kernel's writing set aside

Small machines and hostile names (their own block below):
  R1 on one processor and on two (fragbok and `wc -l` both pinned with
  taskset; fragbok then starts the workers those processors allow), and the
  CPU time of the run on every processor / on one processor;
  names colliding under the unkeyed index hash, and players all renamed onto
  one name, each against its twin of random names.

  L1  the folder listing: milliseconds per thousand files in the folder
  later28: a later server's month (85 % unknown lines, 20,000 players): R1,
      and its CPU time per line against the 90 % set's
"""
import argparse
import datetime
import glob
import hashlib
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

# The sets: arguments of tools/sample_logs (all seeded; dates end today).
BUSY = ["--days", "28", "--lines-per-day", "200000", "--players", "24000",
        "--renames-per-day", "50", "--slots", "32", "--seed", "1"]
SETS = {
    # A month of a busy 32-slot server: several files a day, bots, renames.
    "busy28": BUSY,
    # The same server with an eighth of the lines.
    "eighth": ["--days", "28", "--lines-per-day", "25000", "--players", "24000",
               "--renames-per-day", "50", "--slots", "32", "--seed", "1"],
    # Same lines, same comings and goings; only the number of distinct players differs.
    "few_players": ["--days", "28", "--lines-per-day", "100000", "--players", "1000",
                    "--renames-per-day", "0", "--slots", "32", "--turnover", "28",
                    "--seed", "3"],
    "many_players": ["--days", "28", "--lines-per-day", "100000", "--players", "130000",
                     "--renames-per-day", "0", "--slots", "32", "--turnover", "28",
                     "--seed", "3"],
}
# Real servers log many lines FragBok does not know (damage lines, the game's
# own events), each one a record in fbkerr.log. Each set has a twin in which
# those lines are chat lines of the same length, which FragBok passes over.
UNKNOWN_SETS = {
    "unknown4": BUSY + ["--unknown", "4"],
    "unknown40": ["--days", "28", "--lines-per-day", "60000", "--players", "24000",
                  "--renames-per-day", "50", "--slots", "32", "--unknown", "40", "--seed", "5"],
    "unknown90": ["--days", "28", "--lines-per-day", "10000", "--players", "24000",
                  "--renames-per-day", "50", "--slots", "32", "--unknown", "90", "--seed", "5"],
}
# A month of a busy later server: its damage, money and purchase lines (85 %
# of the lines) are unknown entries too; it must cost no more per line than
# the 90 % set.
LATER_SETS = {
    "later28": ["--later", "--days", "28", "--lines-per-day", "150000", "--players", "20000",
                "--turnover", "50", "--files-per-day", "12", "--detail-share", "87",
                "--seed", "9"],
}
UNKNOWN_TWIN = "_chat"
UNKNOWN_TARGETS = {"unknown40": 1.5}
R6W_TARGET = 1.2
R1_UNKNOWN4_TARGET = 2.0
SETS.update(UNKNOWN_SETS)
SETS.update(LATER_SETS)
SETS.update({name + UNKNOWN_TWIN: args + ["--unknown-as-chat"]
             for name, args in UNKNOWN_SETS.items()})

WEIGHTS = ["SAkill", "SAdeath", "SAtk", "SAsuicide", "SAbomb", "SAdefuse", "SAhost"]
TARGETS = {"R1": 1.5, "R2": 1.2, "R3": 1.3, "R3'": 1.3, "R4": 1.2, "R5": 1.15, "J1": 1.05}
MIB = 1024 * 1024


def say(text=""):
    print(text, flush=True)


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def generate(sample_logs, sets_dir):
    """Writes every set that is missing or was made by another generator or day."""
    stamp_base = file_digest(sample_logs) + " " + datetime.date.today().isoformat()
    for name, args in SETS.items():
        folder = os.path.join(sets_dir, name)
        stamp = stamp_base + " " + " ".join(args)
        stamp_file = os.path.join(folder, ".stamp")
        if os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
            continue
        shutil.rmtree(folder, ignore_errors=True)
        say(f"generating {name} ...")
        subprocess.run([sample_logs, "--dir", folder, "--config"] + args, check=True,
                       stdout=subprocess.DEVNULL)
        with open(stamp_file, "w") as f:
            f.write(stamp)


LOG_NAME = re.compile(r"l\d{7}\.log|[lL]\d{3}_\d{3}_\d{3}_\d{3}_\d{1,5}_\d{12}_\d{3}\.[lL][oO][gG]")


def logs_of(folder):
    """The server's log files, classic and later, without fbkerr.log."""
    return sorted(path for path in glob.glob(os.path.join(folder, "*"))
                  if LOG_NAME.fullmatch(os.path.basename(path)))


def count_lines(folder):
    total = 0
    for path in logs_of(folder):
        with open(path, "rb") as f:
            total += sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
    return total


def timed(command, cwd):
    """Wall time of one whole process: input from /dev/null, output into a pipe."""
    start = time.perf_counter()
    with subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL) as process:
        while process.stdout.read(1 << 16):
            pass
        status = process.wait()
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"bench: {command[0]} exited with {status} in {cwd}")
    return elapsed


def cpu_timed(command, cwd, cpu_samples):
    """timed(), and the CPU time (user and system) of the process into cpu_samples."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    elapsed = timed(command, cwd)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu_samples.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return elapsed


def unknown_line_jobs(fragbok, folder, cpu):
    """The jobs of the unknown-line sets, each beside its twin; CPU times go to cpu."""
    jobs = {"wc -l unknown4": lambda: timed(["wc", "-l"] + logs_of(folder["unknown4"]),
                                            folder["unknown4"])}
    for name in LATER_SETS:
        jobs["wc -l " + name] = lambda name=name: timed(["wc", "-l"] + logs_of(folder[name]),
                                                        folder[name])
    # The 40 % set's fbkerr.log, as its warm-up run wrote it, written again
    # by `cat` over an old copy of the same size on the same disk.
    copy = os.path.join(os.path.dirname(folder["unknown40"]), "unknown40_fbkerr.copy")
    target = os.path.join(os.path.dirname(folder["unknown40"]), "unknown40_fbkerr.target")
    written = os.path.join(folder["unknown40"], "fbkerr.log")

    def cat_over():
        if not os.path.exists(copy) or os.path.getsize(copy) != os.path.getsize(written):
            shutil.copyfile(written, copy)
            shutil.copyfile(written, target)
        return timed(["sh", "-c", 'cat "$0" > "$1"', copy, target], folder["unknown40"])
    for name in (["busy28"] + [n + t for n in UNKNOWN_SETS for t in ("", UNKNOWN_TWIN)]
                 + list(LATER_SETS)):
        cpu[name] = []
        jobs["fragbok " + name + ", CPU"] = (
            lambda name=name: cpu_timed([fragbok], folder[name], cpu[name]))
    # After the runs that write the file it copies.
    jobs["cat fbkerr.log unknown40"] = cat_over
    return jobs


def report_unknown_lines(m, samples, lines, cpu, ratio):
    """R6, the unknown-line sets against their twins, R1 on the 4 % set, CPU per line."""
    say()
    say("lines FragBok does not know: run time / its twin of chat lines (same bytes)")
    for name in UNKNOWN_SETS:
        value, paired = ratio("fragbok " + name + ", CPU", 1,
                              "fragbok " + name + UNKNOWN_TWIN + ", CPU", 1)
        label = "R6 " if name == "unknown40" else "   "
        target = UNKNOWN_TARGETS.get(name)
        goal = f"target <= {target:<4}  {'ok' if value <= target else 'OVER':4}" if target else \
            " " * 20
        say(f"  {label}{name:<10} = {value:5.2f} ({paired:5.2f})  {goal}  {lines[name]:,} lines")
    top = "fragbok unknown40, CPU"
    bottom = ["fragbok unknown40" + UNKNOWN_TWIN + ", CPU", "cat fbkerr.log unknown40"]
    value = m[top] / (m[bottom[0]] + m[bottom[1]])
    paired = statistics.median(t / (b + c) for t, b, c in
                               zip(samples[top], samples[bottom[0]], samples[bottom[1]]))
    mark = "ok" if value <= R6W_TARGET else "OVER"
    say(f"  R6w unknown40 = {value:5.2f} ({paired:5.2f})  target <= {R6W_TARGET:<4}  {mark:4}  "
        f"the 40 % set / its twin plus cat writing its fbkerr.log")
    value, paired = ratio("fragbok unknown4, CPU", 1, "wc -l unknown4", 1)
    mark = "ok" if value <= R1_UNKNOWN4_TARGET else "OVER"
    say(f"  R1 unknown4    = {value:5.2f} ({paired:5.2f})  target <= {R1_UNKNOWN4_TARGET:<4}  "
        f"{mark:4}  fragbok / wc -l with 4 % unknown lines")
    for name in LATER_SETS:
        value, paired = ratio("fragbok " + name + ", CPU", 1, "wc -l " + name, 1)
        say(f"  R1 {name:<11} = {value:5.2f} ({paired:5.2f})                         "
            f"fragbok / wc -l, a later server's month, {lines[name]:,} lines")
    say("CPU time per line (user + system, median), and per second of run time:")
    per_line = {}
    for name, times in cpu.items():
        times = times[1:]  # the first run was the warm-up
        per_line[name] = statistics.median(times) / lines[name] * 1e9
        busy = statistics.median(times) / m["fragbok " + name + ", CPU"]
        say(f"  {name:<16} {per_line[name]:7.1f} ns/line   {busy:4.2f} processors busy")
    for name in LATER_SETS:
        value = per_line[name] / per_line["unknown90"]
        mark = "ok" if value <= 1.0 else "OVER"
        say(f"  {name} / unknown90 = {value:5.2f} CPU time per line   target <= 1.0   {mark}")


class LiveTerminal:
    """fragbok in a detached tmux session of 80 x 25, timed inside the pane."""

    def __init__(self, work):
        self.socket = os.path.join(work, "tmux.sock")
        self.result = os.path.join(work, "live.ns")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, fragbok, cwd):
        if os.path.exists(self.result):
            os.remove(self.result)
        # Keys from /dev/null: the closing wait ends at once, the screen is painted.
        script = (f'cd "{cwd}" && s=$(date +%s%N) && "{fragbok}" </dev/null; '
                  f'e=$(date +%s%N); echo $((e - s)) > "{self.result}.part" && '
                  f'mv "{self.result}.part" "{self.result}"')
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", script)
        deadline = time.monotonic() + 600
        while not os.path.exists(self.result):
            if time.monotonic() > deadline:
                sys.exit("bench: the live run in tmux did not finish")
            time.sleep(0.02)
        self.tmux("kill-server")
        with open(self.result) as f:
            return int(f.read()) / 1e9


def peak_memory_kib(fragbok, cwd, args=()):
    with open(os.devnull, "w") as null:
        report = subprocess.run(["/usr/bin/time", "-v", fragbok, *args], cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=null,
                                stderr=subprocess.PIPE, text=True).stderr
    found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", report)
    if not found:
        sys.exit("bench: /usr/bin/time gave no peak memory")
    return int(found.group(1))


def linked_set(sets_dir, name, source, config):
    """A folder holding links to the logs of `source` and its own fragbok.cfg."""
    folder = os.path.join(sets_dir, name)
    os.makedirs(folder, exist_ok=True)
    for path in logs_of(source):
        link = os.path.join(folder, os.path.basename(path))
        if not os.path.lexists(link):
            os.symlink(path, link)
    with open(os.path.join(folder, "fragbok.cfg"), "w", newline="") as f:
        f.write(config)
    return folder


def write_weights(folder, factor, base_config):
    """fragbok.cfg of the set with the seven skill weights multiplied by factor."""
    lines = []
    for line in base_config.split("\r\n"):
        key = line.split(" ")[0]
        if key in WEIGHTS:
            column = len(key) + 2
            value = float(line[column - 1:].strip()) * factor
            line = key + " " + f"{value:.6g}"
        lines.append(line)
    with open(os.path.join(folder, "fragbok.cfg"), "w", newline="") as f:
        f.write("\r\n".join(lines))


def skill_spread(folder):
    """Highest minus lowest SKILL on the page, every player having a row."""
    with open(os.path.join(folder, "stats.htm"), "rb") as f:
        rows = f.read().split(b'<tr align="center">')[2:]
    skills = [int(row.split(b"<td>")[10].split(b"</td>")[0]) for row in rows]
    return max(skills) - min(skills), len(skills)


def players_seen(fragbok, folder):
    screen = subprocess.run([fragbok], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, check=True).stdout.decode()
    found = re.search(r"Players\s+\S\s+(\d+) /", screen)
    return int(found.group(1)) if found else -1


def median_report(name, samples):
    m = statistics.median(samples)
    runs = " ".join(f"{s:.3f}" for s in samples)
    say(f"  {name:<34} median {m:7.3f} s   runs: {runs}")
    return m


# --- Small machines and hostile names ---------------------------------------

HOSTILE_SETS = ["colliding", "colliding-twin", "renamed", "renamed-twin"]
SMALL_TARGETS = {"R1 on 1": 5.0, "R1 on 2": 3.0, "CPU": 1.3, "colliding": 3.0, "renamed": 3.0}


def generate_hostile(hostile_names, sets_dir):
    """The hostile sets of tools/hostile_names, made again with a new generator or day."""
    stamp = file_digest(hostile_names) + " " + datetime.date.today().isoformat()
    folders = {}
    for name in HOSTILE_SETS:
        folder = os.path.join(sets_dir, "hostile_" + name)
        folders[name] = folder
        stamp_file = os.path.join(folder, ".stamp")
        if os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
            continue
        shutil.rmtree(folder, ignore_errors=True)
        say(f"generating hostile_{name} ...")
        subprocess.run([hostile_names, "--dir", folder, "--set", name], check=True,
                       stdout=subprocess.DEVNULL)
        with open(stamp_file, "w") as f:
            f.write(stamp)
    return folders


def timed_with_cpu(command, cwd):
    """Wall time and CPU time (user and system, every thread) of one whole process."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    wall = timed(command, cwd)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def pinned_to(count):
    """taskset onto the first `count` processors this process may use; None without them."""
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < count or shutil.which("taskset") is None:
        return None
    return ["taskset", "-c", ",".join(str(c) for c in cpus[:count])]


def small_machines_and_hostile_names(fragbok, hostile_names, sets_dir, busy28, runs):
    say()
    say("small machines and hostile names:")
    hostile = generate_hostile(hostile_names, sets_dir)
    wc = ["wc", "-l"] + logs_of(busy28)
    jobs = {}
    for count in (1, 2):
        pin = pinned_to(count)
        if pin is None:
            say(f"  (fewer than {count} processors to pin to: R1 on {count} left out)")
            continue
        jobs[f"wc -l busy28, {count} processor(s)"] = (pin + wc, busy28)
        jobs[f"fragbok busy28, {count} processor(s)"] = (pin + [fragbok], busy28)
    jobs["fragbok busy28, every processor"] = ([fragbok], busy28)
    for name in HOSTILE_SETS:
        jobs[f"fragbok hostile_{name}"] = ([fragbok], hostile[name])
    samples = {name: [] for name in jobs}
    for command, cwd in jobs.values():
        timed_with_cpu(command, cwd)  # warm-up
    for _ in range(runs):
        for name, (command, cwd) in jobs.items():
            samples[name].append(timed_with_cpu(command, cwd))
    say(f"medians of {runs} runs (wall; CPU):")
    wall = {}
    cpu = {}
    for name, pairs in samples.items():
        wall[name] = statistics.median(w for w, _ in pairs)
        cpu[name] = statistics.median(c for _, c in pairs)
        say(f"  {name:<40} median {wall[name]:7.3f} s  CPU {cpu[name]:7.3f} s")

    def paired(top, bottom, of=0):
        # The ratio of the medians, and the median of the ratios within each round.
        medians = (wall if of == 0 else cpu)
        rounds = [t[of] / b[of] for t, b in zip(samples[top], samples[bottom])]
        return medians[top] / medians[bottom], statistics.median(rounds)

    figures = []
    for count in (1, 2):
        top = f"fragbok busy28, {count} processor(s)"
        if top in samples:
            figures.append((f"R1 on {count}", paired(top, f"wc -l busy28, {count} processor(s)"),
                            f"fragbok / wc -l, busy28, both pinned to {count} processor(s)"))
    if "fragbok busy28, 1 processor(s)" in samples:
        figures.append(("CPU", paired("fragbok busy28, every processor",
                                      "fragbok busy28, 1 processor(s)", of=1),
                        "CPU time, busy28 on every processor / on one (no workers)"))
    for name in ("colliding", "renamed"):
        figures.append((name, paired(f"fragbok hostile_{name}", f"fragbok hostile_{name}-twin"),
                        f"run time, hostile_{name} / its twin of random names"))
    say("ratios: of the medians, and (in brackets) the median of the ratios within each round")
    for key, (value, in_rounds), what in figures:
        mark = "ok" if value <= SMALL_TARGETS[key] else "OVER"
        say(f"  {key:<9}= {value:5.2f} ({in_rounds:5.2f})  target <= {SMALL_TARGETS[key]:<4}  "
            f"{mark:4}  {what}")


# --- The folder listing -------------------------------------------------------

LISTED_FILES = 10000
LISTING_TARGET_MS = 1.0  # per thousand files


def listing_folders(sets_dir):
    """Two folders of one empty day: one bare, one that also holds 10,000 logs
    of a later server from a year ago, which the run lists and does not read."""
    config = "DaysToLog 1\r\nEOF\r\n"
    folders = {}
    for name, files in (("listing_bare", 0), ("listing_10000", LISTED_FILES)):
        folder = os.path.join(sets_dir, name)
        folders[name] = folder
        stamp_file = os.path.join(folder, ".stamp")
        stamp = f"{files} {datetime.date.today().isoformat()}"
        if os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
            continue
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        year_ago = datetime.date.today().replace(day=1) - datetime.timedelta(days=370)
        for n in range(files):
            day = year_ago + datetime.timedelta(days=n % 28)
            name_of_log = (f"L192_168_001_010_27015_{day:%Y%m%d}{n // 28 % 24:02d}"
                           f"{n % 60:02d}_{n // 1000:03d}.log")
            open(os.path.join(folder, name_of_log), "w").close()
        with open(os.path.join(folder, "fragbok.cfg"), "w", newline="") as f:
            f.write(config)
        with open(stamp_file, "w") as f:
            f.write(stamp)
    return folders


def folder_listing(fragbok, sets_dir, runs):
    say()
    say(f"the folder listing: a run of one empty day, with {LISTED_FILES:,} other logs beside it "
        "and without")
    folders = listing_folders(sets_dir)
    samples = {name: [] for name in folders}
    for folder in folders.values():
        timed([fragbok], folder)  # warm-up
    for _ in range(max(runs, 15)):
        for name, folder in folders.items():
            samples[name].append(timed([fragbok], folder))
    bare = statistics.median(samples["listing_bare"])
    full = statistics.median(samples["listing_10000"])
    rounds = [(f - b) for f, b in zip(samples["listing_10000"], samples["listing_bare"])]
    per_thousand = (full - bare) * 1e3 / (LISTED_FILES / 1000)
    in_rounds = statistics.median(rounds) * 1e3 / (LISTED_FILES / 1000)
    mark = "ok" if per_thousand <= LISTING_TARGET_MS else "OVER"
    say(f"  medians: bare {bare * 1e3:.2f} ms, with the files {full * 1e3:.2f} ms")
    say(f"  L1 = {per_thousand:5.2f} ({in_rounds:5.2f}) ms per thousand files  "
        f"target <= {LISTING_TARGET_MS}  {mark}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--sets", required=True)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    fragbok = os.path.join(options.build, "fragbok")
    sample_logs = os.path.join(options.build, "sample_logs")
    os.makedirs(options.sets, exist_ok=True)
    generate(sample_logs, options.sets)
    folder = {name: os.path.join(options.sets, name) for name in SETS}

    # The spread set: the busy month's logs under two weightings of the skills.
    spreads = {}
    base_config = open(os.path.join(folder["busy28"], "fragbok.cfg"), newline="").read()
    for label, target in (("narrow", 100), ("wide", 1000000)):
        spread_dir = linked_set(options.sets, "spread_" + label, folder["busy28"], base_config)
        write_weights(spread_dir, 1.0, base_config)
        timed([fragbok], spread_dir)
        unit, _ = skill_spread(spread_dir)
        write_weights(spread_dir, target / max(unit, 1), base_config)
        timed([fragbok], spread_dir)
        spreads[label] = (spread_dir, skill_spread(spread_dir))

    # The player sets once more with a page of the top 100 only: with every
    # player listed, the page itself grows with the number of players.
    top100 = {}
    for name in ("few_players", "many_players"):
        config = open(os.path.join(folder[name], "fragbok.cfg"), newline="").read()
        config = re.sub(r"^DisplayTop .*$", "DisplayTop 100", config, flags=re.M)
        top100[name] = linked_set(options.sets, name + "_top100", folder[name], config)

    lines = {name: count_lines(path) for name, path in folder.items()}
    busy_logs = logs_of(folder["busy28"])
    largest = max(os.path.getsize(p) for p in busy_logs)
    say()
    say(f"busy28: {lines['busy28']:,} lines in {len(busy_logs)} files "
        f"({sum(os.path.getsize(p) for p in busy_logs) / MIB:.0f} MiB), "
        f"{players_seen(fragbok, folder['busy28']):,} distinct players")
    say(f"eighth: {lines['eighth']:,} lines")
    for name in ("few_players", "many_players"):
        say(f"{name}: {lines[name]:,} lines, {players_seen(fragbok, folder[name]):,} distinct players")
    for label, (_, (spread, rows)) in spreads.items():
        say(f"spread_{label}: skills spread over {spread:,} values ({rows:,} players ranked)")

    live = LiveTerminal(options.sets)
    wc = ["wc", "-l"] + busy_logs
    # Each ratio compares jobs that run next to each other in a round.
    jobs = {
        "wc -l busy28": lambda: timed(wc, folder["busy28"]),
        "fragbok busy28, piped": lambda: timed([fragbok], folder["busy28"]),
        "fragbok busy28, --json": lambda: timed([fragbok, "--json"], folder["busy28"]),
        "fragbok busy28, live 80x25 tmux": lambda: live.run(fragbok, folder["busy28"]),
        "fragbok eighth": lambda: timed([fragbok], folder["eighth"]),
        "fragbok few_players": lambda: timed([fragbok], folder["few_players"]),
        "fragbok many_players": lambda: timed([fragbok], folder["many_players"]),
        "fragbok few_players, top 100": lambda: timed([fragbok], top100["few_players"]),
        "fragbok many_players, top 100": lambda: timed([fragbok], top100["many_players"]),
        "fragbok spread 100": lambda: timed([fragbok], spreads["narrow"][0]),
        "fragbok spread 1,000,000": lambda: timed([fragbok], spreads["wide"][0]),
    }
    cpu = {}
    jobs.update(unknown_line_jobs(fragbok, folder, cpu))
    samples = {name: [] for name in jobs}
    for job in jobs.values():
        job()  # warm-up
    for _ in range(options.runs):
        for name, job in jobs.items():
            samples[name].append(job())
    say()
    say(f"medians of {options.runs} runs:")
    m = {name: median_report(name, s) for name, s in samples.items()}

    def ratio(top, top_lines, bottom, bottom_lines):
        # The machine can slow down for seconds at a time: besides the ratio
        # of the medians, the median of the ratios within each round.
        of_medians = (m[top] / top_lines) / (m[bottom] / bottom_lines)
        rounds = [(t / top_lines) / (b / bottom_lines)
                  for t, b in zip(samples[top], samples[bottom])]
        return of_medians, statistics.median(rounds)

    ratios = {
        "R1": ratio("fragbok busy28, piped", 1, "wc -l busy28", 1),
        "R2": ratio("fragbok busy28, piped", lines["busy28"], "fragbok eighth", lines["eighth"]),
        "R3": ratio("fragbok many_players", lines["many_players"],
                    "fragbok few_players", lines["few_players"]),
        "R3'": ratio("fragbok many_players, top 100", lines["many_players"],
                     "fragbok few_players, top 100", lines["few_players"]),
        "R4": ratio("fragbok spread 1,000,000", 1, "fragbok spread 100", 1),
        "R5": ratio("fragbok busy28, live 80x25 tmux", 1, "fragbok busy28, piped", 1),
        "J1": ratio("fragbok busy28, --json", 1, "fragbok busy28, piped", 1),
    }
    explained = {
        "R1": "fragbok / wc -l, busy28",
        "R2": "time per line, 8x lines (busy28) / 1x (eighth)",
        "R3": "time per line, 100,000 players / 1,000 (page of every player)",
        "R3'": "the same with a page of the top 100 (DisplayTop 100)",
        "R4": "run time, skills spread 1,000,000 / 100",
        "R5": "live terminal / piped, busy28",
        "J1": "with --json / without, busy28 (stats.json beside the page)",
    }
    say()
    say("ratios: of the medians, and (in brackets) the median of the ratios within each round")
    for key, (value, paired) in ratios.items():
        mark = "ok" if value <= TARGETS[key] else "OVER"
        say(f"  {key:<3}= {value:5.2f} ({paired:5.2f})  target <= {TARGETS[key]:<4}  {mark:4}  "
            f"{explained[key]}")
    report_unknown_lines(m, samples, lines, cpu, ratio)
    peak = peak_memory_kib(fragbok, folder["busy28"]) * 1024
    limit = 64 * MIB + 2 * largest
    mark = "ok" if peak <= limit else "OVER"
    say(f"  M1 = {peak / MIB:.1f} MiB peak resident, largest log {largest / MIB:.1f} MiB "
        f"(target <= {limit / MIB:.1f} MiB)  {mark}")
    # What --json adds may not exceed the file it writes.
    with_json = peak_memory_kib(fragbok, folder["busy28"], ["--json"]) * 1024
    json_size = os.path.getsize(os.path.join(folder["busy28"], "stats.json"))
    mark = "ok" if with_json - peak <= json_size else "OVER"
    say(f"  M2 = {(with_json - peak) / MIB:+.1f} MiB peak resident with --json, stats.json "
        f"{json_size / MIB:.1f} MiB (target <= {json_size / MIB:.1f} MiB)  {mark}")

    small_machines_and_hostile_names(fragbok, os.path.join(options.build, "hostile_names"),
                                     options.sets, folder["busy28"], options.runs)
    folder_listing(fragbok, options.sets, options.runs)


if __name__ == "__main__":
    main()
