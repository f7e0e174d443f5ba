"""Bytes written to disk per check-in by the desktop program, with the heavy document.

WebKitGTK keeps local storage in SQLite, in the network process, and commits what the page wrote
500 ms after the first write of a batch. The benchmark seeds the heavy document, taps check-in
buttons one at a time through WebKitWebDriver (a real click on a card), waits after each until
the page has written it and the batch has been committed, and reads what the network process
wrote to disk meanwhile (`write_bytes` of /proc/PID/io: pages that reached the storage layer).
The pages go to SQLite's write-ahead log, which in WebKitGTK 2.50 is not copied back into the
database while the program runs (the log only grows), so these appends are what a check-in
costs; the benchmark also prints the log's size and what closing the program writes. Run inside
a display and a D-Bus session (scripts/benchmarks/storage.sh).
"""

import glob
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests'))
from desktop_test import Profile, WebDriver, run, wait_for  # noqa: E402

CHECK_INS = int(os.environ.get('VORENTA_BENCH_CHECK_INS', '30'))
# Longer than WebKit's 500 ms batch, so each check-in is committed on its own.
COMMITTED = 0.7

STAMP = "return localStorage.getItem('vorenta-updated-at');"


def written(pid):
    """Bytes the process has caused to be written to storage so far."""
    with open(f'/proc/{pid}/io', encoding='utf-8') as io:
        return next(int(line.split()[1]) for line in io if line.startswith('write_bytes:'))


def network_process(program):
    for child in run('pgrep', '-P', str(program)).split():
        with open(f'/proc/{child}/comm', encoding='utf-8') as comm:
            if comm.read().startswith('WebKitNetwork'):
                return int(child)
    raise AssertionError('no network process')


def check_in(driver, habit):
    stamp = driver.execute(STAMP)
    driver.click(f'[data-habit-id="{habit}"] button.check-in')
    wait_for(lambda: driver.execute(STAMP) != stamp, what='the check-in to be stored')
    time.sleep(COMMITTED)


def main():
    with open(sys.argv[1], encoding='utf-8') as source:
        document = source.read()
    profile = Profile()
    driver = WebDriver(profile)
    try:
        driver.execute(
            "localStorage.setItem('vorenta-data-v1', arguments[0]);"
            "localStorage.setItem('vorenta-onboarded', '1');",
            document,
        )
        driver.command('POST', '/refresh', {})
        wait_for(
            lambda: driver.text_of('[data-testid="habit-count"]') == '30', what='the heavy document'
        )
        habits = driver.execute(
            'return [...document.querySelectorAll(".habit-card")].map((c) => c.dataset.habitId);'
        )
        database = glob.glob(
            os.path.join(profile.env['XDG_DATA_HOME'], '*', 'localstorage', '*.localstorage')
        )[0]
        network = network_process(driver.program_pid())

        # The first write after the seeded document (a layout's one-time conversion, if any).
        start = written(network)
        check_in(driver, habits[0])
        first = written(network) - start

        samples = []
        start = written(network)
        for number in range(CHECK_INS):
            before = written(network)
            check_in(driver, habits[(number + 1) % len(habits)])
            samples.append(written(network) - before)
        engine = written(network) - start
        log = os.path.getsize(database + '-wal')
        # What closing costs: reaped processes' writes are added to their parent's, and so in
        # the end to this process's.
        before = written('self')
        driver.quit()
        closing = written('self') - before
        stored = os.path.getsize(database)
    finally:
        driver.quit()  # a second time does nothing
        profile.remove()

    def kib(value):
        return f'{value / 1024:8.1f} KiB'

    print(
        f'-- WebKitGTK, the desktop program: {len(habits)} habits, {len(document)} characters, '
        f'{CHECK_INS} check-ins, one committed at a time'
    )
    print(f'first write after the seeded document {kib(first)}')
    print(
        f'per check-in, by the network process  {kib(engine / CHECK_INS)}   '
        f'(median {kib(statistics.median(samples)).strip()}, '
        f'max {kib(max(samples)).strip()}; goal <= 100 KB)'
    )
    print(f'write-ahead log after the check-ins   {kib(log)}')
    print(
        f'closing the program                   {kib(closing)}   '
        f'(database then {kib(stored).strip()})'
    )


if __name__ == '__main__':
    main()
