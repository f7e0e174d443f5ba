"""Start-up and memory of the desktop program against a bare WebKitGTK window, side by side.

Both programs are started the same way (by WebKitWebDriver, which only watches), alternately,
several times; the figures are medians. Launch to first paint: from just before the start request
to the page's first contentful paint (performance.timeOrigin + the paint entry). Memory: the sum of
PSS over the program and every process it started (web and network processes), one second after
the first paint. Measured with two documents of 30 habits: the last 90 days of entries, and five
years (the benchmarks' heavy document). Run inside a display and a D-Bus session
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

FIRST_PAINT = '''
  const paint = performance.getEntriesByType('paint')
    .find((entry) => entry.name === 'first-contentful-paint');
  const count = document.querySelector('[data-testid="habit-count"]');
  // The wall clock of the paint, from the page's own clocks: timeOrigin can be off by seconds.
  return paint ? { at: Date.now() - (performance.now() - paint.startTime),
                   habits: count ? count.textContent : null } : null;
'''


def tree_pss_kib(pid):
    pids = [pid]
    for parent in pids:
        pids.extend(int(child) for child in run('pgrep', '-P', str(parent)).split())
    total = 0
    for each in pids:
        try:
            with open(f'/proc/{each}/smaps_rollup', encoding='utf-8') as rollup:
                total += next(int(line.split()[1]) for line in rollup if line.startswith('Pss:'))
        except (FileNotFoundError, StopIteration, ProcessLookupError):
            pass
    return total, len(pids)


def seed(profile, binary, document):
    driver = WebDriver(profile, binary)
    try:
        driver.execute("localStorage.setItem('vorenta-data-v1', arguments[0]);"
                       "localStorage.setItem('vorenta-onboarded', '1');", document)
        driver.command('POST', '/refresh', {})
        return wait_for(lambda: driver.execute(FIRST_PAINT), what='the seeded page')['habits']
    finally:
        driver.quit()


def measure(profile, binary, habits=None):
    driver = WebDriver(profile, binary, start=False)
    try:
        started = time.time()
        driver.start(binary)
        def painted():
            state = driver.execute(FIRST_PAINT)
            return state if state and (habits is None or state['habits'] == habits) else None
        # A busy machine slows every start alike; the figures say so, the run goes on.
        state = wait_for(painted, timeout=120.0, interval=0.02, what='the first paint')
        time.sleep(1.0)
        pss, processes = tree_pss_kib(driver.program_pid())
        return (state['at'] / 1000.0 - started) * 1000.0, pss / 1024.0, processes
    finally:
        driver.quit()


def recent_only(document, days):
    """The same 30 habits with only the last `days` days of entries."""
    data = json.loads(document)
    newest = max((day for entries in data['entries'].values() for day in entries), default='')
    if not newest:
        return document
    cutoff = (datetime.date.fromisoformat(newest) - datetime.timedelta(days=days - 1)).isoformat()
    data['entries'] = {habit: {day: entry for day, entry in entries.items() if day >= cutoff}
                       for habit, entries in data['entries'].items()}
    return json.dumps(data, ensure_ascii=False)


def compare(label, document):
    # Three windows: the bare one with an empty page (the yardstick), the bare one with the same
    # interface read from dist/ (what the page itself costs), and the program.
    runs = {'bare': (Profile(), BARE), 'bare+page': (Profile(), BARE),
            'vorenta': (Profile(), PROGRAM)}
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

    median = {name: (statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows),
                     rows[0][2]) for name, rows in results.items()}
    for name, (start, memory, processes) in median.items():
        print(f'{name:10} launch to first paint {start:7.1f} ms   memory {memory:6.1f} MiB PSS '
              f'over {processes} processes   (median of {ROUNDS})')
    ratio = lambda name, column: median['vorenta'][column] / median[name][column]
    print(f'vorenta / bare:      start-up {ratio("bare", 0):.2f} (goal <= 1.20)   '
          f'memory {ratio("bare", 1):.2f} (goal <= 1.15)')
    print(f'vorenta / bare+page: start-up {ratio("bare+page", 0):.2f}   '
          f'memory {ratio("bare+page", 1):.2f}   (the host alone, same page and document)')


def main():
    with open(sys.argv[1], encoding='utf-8') as source:
        heavy = source.read()
    compare('30 habits, last 90 days', recent_only(heavy, 90))
    compare('30 habits, five years (the heavy document)', heavy)
    size = os.path.getsize(PROGRAM)
    stripped = os.path.join(os.path.dirname(PROGRAM), 'vorenta.stripped')
    subprocess.run(['strip', '-o', stripped, PROGRAM], check=True)
    print(f'executable: {size / 1e6:.2f} MB as built, '
          f'{os.path.getsize(stripped) / 1e6:.2f} MB stripped')
    os.remove(stripped)


if __name__ == '__main__':
    main()
