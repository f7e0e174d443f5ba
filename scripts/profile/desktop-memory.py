"""Where the desktop window's memory goes: each process's mappings summed by kind, after start.

Starts a window (the program, or with --bare the bare WebKitGTK window with an empty page) on a
seeded profile, waits for its paint and a second more, then reads /proc/PID/smaps of the window
and every process it started and sums PSS and USS (private pages) by kind of mapping: each
library by name, the program's own file, the main heap, anonymous mappings by their permissions
and size, shared memory (compositing buffers travel through memfd and /dev/shm), fonts and the
rest. With --document it seeds that text (the heavy document, say) under the old key, and with
--parts converts it to the stored parts first (one change through the store). Run inside a
display and a D-Bus session, as scripts/benchmarks/desktop.sh does (--bare needs the benchmarks'
build, `make bench`):

  xvfb-run -a dbus-run-session -- python3 scripts/profile/desktop-memory.py \
      --document build/heavy.json [--parts] [--bare] [--top 25] [--env NAME=VALUE ...]
"""

import argparse
import collections
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', 'host', 'tests'))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', 'host', 'bench'))
from desktop_test import BUILD, PROGRAM, Profile, WebDriver, wait_for  # noqa: E402
from desktop_bench import PAINTED, process_tree, seed  # noqa: E402

BARE = os.path.join(BUILD, 'host', 'vorenta_bare_window')
HEADER = re.compile(r'^([0-9a-f]+)-([0-9a-f]+) (\S{4}) \S+ \S+ \d+\s*(.*)$')

# A change through the store writes the stored parts and removes the old key.
CONVERT = '''
  const done = arguments[arguments.length - 1];
  const button = document.querySelector('button.check-in');
  if (!button) { done(false); return; }
  button.click();
  setTimeout(() => done(localStorage.getItem('vorenta-data-v1') === null), 1000);
'''


def kind_of(path, perms, size_kib):
    if not path:
        if 'x' in perms:
            return 'anonymous executable (JIT code)'
        if perms.startswith('---'):
            return 'anonymous reserved (no access)'
        return f'anonymous {perms} ' + (
            '>= 64 MiB' if size_kib >= 65536 else '>= 1 MiB' if size_kib >= 1024 else '< 1 MiB'
        )
    if path == '[heap]':
        return 'malloc main heap [heap]'
    if path.startswith('['):
        return path
    if path.startswith('/memfd:'):
        return 'shared memory ' + path.split(' ')[0]
    if path.startswith('/dev/shm') or path.startswith('/SYSV'):
        return 'shared memory /dev/shm'
    if path.startswith('/dev/dri'):
        return 'GPU /dev/dri'
    if '/fonts/' in path or path.endswith(('.ttf', '.otf', '.ttc', '.pfb')):
        return 'fonts'
    if path.endswith('.cache-8') or '/fontconfig/' in path:
        return 'fontconfig cache'
    if path.endswith('.so') or '.so.' in path:
        return os.path.basename(path).split('.so')[0]
    return os.path.basename(path.split(' ')[0])


def mappings(pid):
    """Each mapping of one process: (start, end, permissions, path, {field: KiB})."""
    mapping = None
    with open(f'/proc/{pid}/smaps', encoding='utf-8', errors='replace') as smaps:
        for line in smaps:
            header = HEADER.match(line)
            if header and not line.split(':', 1)[0].isalpha():
                if mapping:
                    yield mapping
                start, end, perms, path = header.groups()
                mapping = (start, end, perms, path.strip(), {})
                continue
            name, _, value = line.partition(':')
            if mapping and value.strip().endswith('kB'):
                mapping[4][name] = int(value.split()[0])
    if mapping:
        yield mapping


def size_kib(start, end):
    return (int(end, 16) - int(start, 16)) // 1024


def process_kinds(pid):
    """PSS and USS in KiB by kind of mapping, for one process."""
    kinds = collections.defaultdict(lambda: [0, 0])
    for start, end, perms, path, fields in mappings(pid):
        kind = kinds[kind_of(path, perms, size_kib(start, end))]
        kind[0] += fields.get('Pss', 0)
        kind[1] += fields.get('Private_Clean', 0) + fields.get('Private_Dirty', 0)
    return kinds


def largest_anonymous(pid, count):
    """The largest anonymous mappings by PSS: (PSS KiB, size KiB, permissions, start)."""
    found = [
        (fields.get('Pss', 0), size_kib(start, end), perms, start)
        for start, end, perms, path, fields in mappings(pid)
        if not path
    ]
    return sorted(found, key=lambda mapping: -mapping[0])[:count]


def process_name(pid):
    with open(f'/proc/{pid}/comm', encoding='utf-8') as comm:
        return comm.read().strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--document')
    parser.add_argument('--parts', action='store_true')
    parser.add_argument('--bare', action='store_true')
    parser.add_argument('--top', type=int, default=20)
    parser.add_argument('--env', action='append', default=[])
    parser.add_argument(
        '--mappings',
        type=int,
        default=0,
        help='also list the N largest anonymous mappings of each process',
    )
    options = parser.parse_args()
    binary = BARE if options.bare else PROGRAM
    profile = Profile()
    for setting in options.env:
        name, _, value = setting.partition('=')
        profile.env[name] = value
    try:
        if options.document and not options.bare:
            with open(options.document, encoding='utf-8') as source:
                seed(profile, binary, source.read())
            if options.parts:
                driver = WebDriver(profile, binary)
                try:
                    wait_for(lambda: driver.execute(PAINTED), what='the list')
                    converted = driver.execute_async(CONVERT)
                    print(f'converted to parts: {converted}')
                finally:
                    driver.quit()
        driver = WebDriver(profile, binary)
        try:
            wait_for(lambda: driver.execute(PAINTED), timeout=120, what='the first paint')
            time.sleep(1.0)
            for pid in process_tree(driver.program_pid()):
                kinds = process_kinds(pid)
                pss = sum(value[0] for value in kinds.values())
                uss = sum(value[1] for value in kinds.values())
                print(
                    f'== {process_name(pid)} ({pid}): PSS {pss / 1024:.1f} MiB, '
                    f'USS {uss / 1024:.1f} MiB'
                )
                for kind, (kind_pss, kind_uss) in sorted(
                    kinds.items(), key=lambda item: -item[1][0]
                )[: options.top]:
                    print(f'  {kind:44} PSS {kind_pss / 1024:7.1f}  USS {kind_uss / 1024:7.1f}')
                for mapping_pss, size, perms, start in largest_anonymous(pid, options.mappings):
                    print(
                        f'    anonymous {start} {perms} {size / 1024:9.1f} MiB mapped, '
                        f'PSS {mapping_pss / 1024:7.1f} MiB'
                    )
        finally:
            driver.quit()
    finally:
        profile.remove()


if __name__ == '__main__':
    main()
