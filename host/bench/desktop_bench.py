"""Start-up, memory and taps of the desktop program against a bare WebKitGTK window, side by side.

Both programs are started the same way (by WebKitWebDriver, which only watches), alternately,
several times; the figures are medians. Launch to paint: from just before the start request to
the page's own mark of the frame that first showed the main list with its cards
(`vorenta:list-painted`), or for the bare window's empty page to its first contentful paint;
both are read as wall-clock times from the page's clocks. Memory: the sum of PSS over the program
and every process it started (web and network processes), one second after that paint, with
the private part of it (USS) beside it: PSS depends on what else runs on the machine. Measured
with two documents of 30 habits: the last 90 days of entries, and five years (the benchmarks'
heavy document). Then, in the program: scripts start to first render from the page's marks, and
taps on the check-in buttons to the first and second frame (scripts/benchmarks/tap-frames.js, the
same measurement as in Chromium). Run inside a display and a D-Bus session
(scripts/benchmarks/desktop.sh).
"""

import datetime
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests'))
from desktop_test import BUILD, PROGRAM, ROOT, Profile, WebDriver, run, wait_for  # noqa: E402

BARE = os.path.join(BUILD, 'host', 'vorenta_bare_window')
ROUNDS = int(os.environ.get('VORENTA_BENCH_ROUNDS', '5'))

TAP_FRAMES = os.path.join(ROOT, 'scripts', 'benchmarks', 'tap-frames.js')
# The goals of the start-up ratio, by document.
START_GOALS = {'recent': 1.20, 'heavy': 1.40}

# The wall clock of the page's paint, from the page's own clocks (timeOrigin can be off by
# seconds): the list's mark where the page has one, else the first contentful paint.
PAINTED = '''
  const mark = performance.getEntriesByName('vorenta:list-painted')[0];
  const paint = mark || performance.getEntriesByType('paint')
    .find((entry) => entry.name === 'first-contentful-paint');
  const at = (name) => {
    const entry = performance.getEntriesByName(name)[0];
    return entry ? entry.startTime : null;
  };
  const count = document.querySelector('[data-testid="habit-count"]');
  return paint ? { at: Date.now() - (performance.now() - paint.startTime),
                   list: Boolean(mark),
                   habits: count ? count.textContent : null,
                   scriptStart: at('vorenta:script-start'),
                   firstRender: at('vorenta:first-render') } : null;
'''


def process_tree(pid):
    """The program and every process it started, the program first."""
    pids = [pid]
    for parent in pids:
        pids.extend(int(child) for child in run('pgrep', '-P', str(parent)).split())
    return pids


def tree_memory_kib(pid):
    """PSS and USS (private pages) summed over the program and every process it started.

    PSS shares each library page among all processes mapping it, machine-wide: it falls when
    other programs map the same libraries. USS counts only pages no other process shares.
    """
    pids = process_tree(pid)
    pss = uss = 0
    for each in pids:
        try:
            with open(f'/proc/{each}/smaps_rollup', encoding='utf-8') as rollup:
                for line in rollup:
                    name, _, value = line.partition(':')
                    if name == 'Pss':
                        pss += int(value.split()[0])
                    elif name in ('Private_Clean', 'Private_Dirty'):
                        uss += int(value.split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return pss, uss, len(pids)


def seed(profile, binary, document):
    driver = WebDriver(profile, binary)
    try:
        driver.execute(
            "localStorage.setItem('vorenta-data-v1', arguments[0]);"
            "localStorage.setItem('vorenta-onboarded', '1');",
            document,
        )
        driver.command('POST', '/refresh', {})
        return wait_for(lambda: driver.execute(PAINTED), what='the seeded page')['habits']
    finally:
        driver.quit()


def measure(profile, binary, habits=None):
    """Launch to paint in ms, PSS in MiB, processes, and scripts start to first render in ms."""
    driver = WebDriver(profile, binary, start=False)
    try:
        started = time.time()
        driver.start(binary)

        def painted():
            state = driver.execute(PAINTED)
            if not state:
                return None
            # The program's page counts only once the list with the seeded habits is painted.
            return (
                state if habits is None or (state['list'] and state['habits'] == habits) else None
            )

        # A busy machine slows every start alike; the figures say so, the run goes on.
        state = wait_for(painted, timeout=120.0, interval=0.02, what='the first paint')
        time.sleep(1.0)
        pss, uss, processes = tree_memory_kib(driver.program_pid())
        scripts = (
            state['firstRender'] - state['scriptStart']
            if state['firstRender'] is not None and state['scriptStart'] is not None
            else float('nan')
        )
        return (
            (state['at'] / 1000.0 - started) * 1000.0,
            pss / 1024.0,
            processes,
            scripts,
            uss / 1024.0,
        )
    finally:
        driver.quit()


def taps(document):
    """Tap to frames in the program's window, on the document with 52-week grids."""
    data = json.loads(document)
    for habit in data['habits']:
        habit['gridWeeks'] = 52
    data['settings'] = {**data['settings'], 'showCardGrid': True, 'motivationEnabled': True}
    profile = Profile()
    try:
        habits = seed(profile, PROGRAM, json.dumps(data, ensure_ascii=False))
        driver = WebDriver(profile, PROGRAM)
        try:
            wait_for(lambda: driver.execute(PAINTED), what='the list')
            driver.command('POST', '/timeouts', {'script': 600_000})
            with open(TAP_FRAMES, encoding='utf-8') as source:
                measure_taps = source.read().strip().rstrip(';')
            size = driver.execute('return [window.innerWidth, window.innerHeight];')
            rows = driver.execute_async(
                'const done = arguments[arguments.length - 1];'
                f'({measure_taps})({{ taps: 80 }})'
                '.then(done, (error) => done({ error: String(error) }));'
            )
            if isinstance(rows, dict):
                raise AssertionError(rows['error'])
        finally:
            driver.quit()
    finally:
        profile.remove()
    print(
        f'tap -> first / second frame, WebKitGTK, {habits} cards of 52 weeks, '
        f'{size[0]} × {size[1]} (goal: second frame median <= 33 ms, p95 <= 50 ms)'
    )
    for row in rows:
        label = 'no tap (baseline)' if row['kind'] == 'baseline' else f"{row['kind']} taps"
        first, second = row['first'], row['second']
        print(
            f"  {label:24} first {first['median']:6.1f} ms median, p95 {first['p95']:6.1f}"
            f" | second {second['median']:6.1f} ms median, p95 {second['p95']:6.1f}"
            f"   ({row['count']})"
        )


def recent_only(document, days):
    """The same 30 habits with only the last `days` days of entries."""
    data = json.loads(document)
    newest = max((day for entries in data['entries'].values() for day in entries), default='')
    if not newest:
        return document
    cutoff = (datetime.date.fromisoformat(newest) - datetime.timedelta(days=days - 1)).isoformat()
    data['entries'] = {
        habit: {day: entry for day, entry in entries.items() if day >= cutoff}
        for habit, entries in data['entries'].items()
    }
    return json.dumps(data, ensure_ascii=False)


def compare(label, document, goal):
    # Three windows: the bare one with an empty page (the yardstick), the bare one with the same
    # interface read from dist/ (what the page itself costs), and the program.
    runs = {
        'bare': (Profile(), BARE),
        'bare+page': (Profile(), BARE),
        'vorenta': (Profile(), PROGRAM),
    }
    runs['bare+page'][0].env['VORENTA_BARE_PAGE_DIR'] = os.path.join(ROOT, 'dist')
    results = {name: [] for name in runs}
    try:
        habits = seed(runs['vorenta'][0], PROGRAM, document)
        seed(runs['bare+page'][0], BARE, document)
        print(f'-- {label}: {habits} habits, {len(document)} characters')
        for _ in range(ROUNDS):
            for name, (profile, binary) in runs.items():
                results[name].append(measure(profile, binary, None if name == 'bare' else habits))
    finally:
        for profile, _ in runs.values():
            profile.remove()

    median = {
        name: (
            statistics.median(r[0] for r in rows),
            statistics.median(r[1] for r in rows),
            rows[0][2],
            statistics.median(r[4] for r in rows),
        )
        for name, rows in results.items()
    }
    for name, (start, memory, processes, private) in median.items():
        what = 'first contentful paint' if name == 'bare' else 'main list painted'
        print(
            f'{name:10} launch to {what:22} {start:7.1f} ms   memory {memory:6.1f} MiB PSS, '
            f'{private:6.1f} MiB USS over {processes} processes   (median of {ROUNDS})'
        )

    def ratio(name, column):
        return median['vorenta'][column] / median[name][column]

    print(
        f'vorenta / bare:      start-up {ratio("bare", 0):.2f} (goal <= {goal:.2f})   '
        f'memory {ratio("bare", 1):.2f} PSS (goal <= 1.15), {ratio("bare", 3):.2f} USS'
    )
    print(
        f'vorenta / bare+page: start-up {ratio("bare+page", 0):.2f}   '
        f'memory {ratio("bare+page", 1):.2f} PSS, {ratio("bare+page", 3):.2f} USS   '
        '(the host alone, same page and document)'
    )
    scripts = [row[3] for row in results['vorenta']]
    print(
        f'vorenta scripts start -> first render: first launch {scripts[0]:.1f} ms, '
        f'median {statistics.median(scripts):.1f} ms (goal <= 100 ms)'
    )


def main():
    with open(sys.argv[1], encoding='utf-8') as source:
        heavy = source.read()
    compare('30 habits, last 90 days', recent_only(heavy, 90), START_GOALS['recent'])
    compare('30 habits, five years (the heavy document)', heavy, START_GOALS['heavy'])
    taps(heavy)
    size = os.path.getsize(PROGRAM)
    stripped = os.path.join(os.path.dirname(PROGRAM), 'vorenta.stripped')
    subprocess.run(['strip', '-o', stripped, PROGRAM], check=True)
    print(
        f'executable: {size / 1e6:.2f} MB as built, '
        f'{os.path.getsize(stripped) / 1e6:.2f} MB stripped'
    )
    os.remove(stripped)


if __name__ == '__main__':
    main()
