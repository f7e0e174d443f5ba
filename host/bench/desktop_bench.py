"""Start-up and memory of the desktop program against a bare WebKitGTK window, side by side.

Both programs are started the same way (by WebKitWebDriver, which only watches), alternately,
several times; the figures are medians. Launch to first paint: from just before the start request
to the page's first contentful paint (performance.timeOrigin + the paint entry). Memory: the sum of
PSS over the program and every process it started (web and network processes), one second after
the first paint. Run inside a display and a D-Bus session (scripts/benchmarks/desktop.sh).
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests'))
from desktop_test import BUILD, PROGRAM, Profile, WebDriver, run, wait_for  # noqa: E402

BARE = os.path.join(BUILD, 'host', 'vorenta_bare_window')
ROUNDS = int(os.environ.get('VORENTA_BENCH_ROUNDS', '5'))

FIRST_PAINT = '''
  const paint = performance.getEntriesByType('paint')
    .find((entry) => entry.name === 'first-contentful-paint');
  const count = document.querySelector('[data-testid="habit-count"]');
  return paint ? { at: performance.timeOrigin + paint.startTime,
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


def seed(profile, document):
    driver = WebDriver(profile, PROGRAM)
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
        state = wait_for(painted, interval=0.02, what='the first paint')
        time.sleep(1.0)
        pss, processes = tree_pss_kib(driver.program_pid())
        return (state['at'] / 1000.0 - started) * 1000.0, pss / 1024.0, processes
    finally:
        driver.quit()


def main():
    document_path = sys.argv[1]
    with open(document_path, encoding='utf-8') as source:
        document = source.read()
    program_profile, bare_profile = Profile(), Profile()
    try:
        habits = seed(program_profile, document)
        print(f'start page document: {habits} habits, {len(document)} characters')
        results = {'bare': [], 'vorenta': []}
        for _ in range(ROUNDS):
            results['bare'].append(measure(bare_profile, BARE))
            results['vorenta'].append(measure(program_profile, PROGRAM, habits))
    finally:
        program_profile.remove()
        bare_profile.remove()

    median = {name: (statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows),
                     rows[0][2]) for name, rows in results.items()}
    for name, (start, memory, processes) in median.items():
        print(f'{name:8} launch to first paint {start:7.1f} ms   memory {memory:6.1f} MiB PSS '
              f'over {processes} processes   (median of {ROUNDS})')
    print(f'start-up ratio {median["vorenta"][0] / median["bare"][0]:.2f} (goal <= 1.20)   '
          f'memory ratio {median["vorenta"][1] / median["bare"][1]:.2f} (goal <= 1.15)')
    size = os.path.getsize(PROGRAM)
    stripped = os.path.join(os.path.dirname(PROGRAM), 'vorenta.stripped')
    subprocess.run(['strip', '-o', stripped, PROGRAM], check=True)
    print(f'executable: {size / 1e6:.2f} MB as built, '
          f'{os.path.getsize(stripped) / 1e6:.2f} MB stripped')
    os.remove(stripped)


if __name__ == '__main__':
    main()
