"""The real desktop program under Xvfb: its window, exit codes, persistence and notifications.

Runs inside a display and a private D-Bus session (scripts/suites/50-desktop.sh starts both).
The page inside the real window is driven through WebKitWebDriver, which starts the program
itself; a recording notification daemon (python-dbusmock) stands in for the desktop's.
"""

import http.server
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
BUILD = os.environ.get('VORENTA_BUILD', os.path.join(ROOT, 'build', 'native'))
PROGRAM = os.path.join(BUILD, 'host', 'vorenta')
CLOSE_WINDOW = os.path.join(BUILD, 'host', 'vorenta_close_window')
TITLE = 'Ворента — трекер привычек'
START_FAILURE = 'ошибка запуска Ворента: '
# The tests' and tools' one reader of the document the page stored (its source after `export `).
with open(os.path.join(ROOT, 'scripts', 'lib', 'stored-document.mjs'), encoding='utf-8') as _f:
    _STORED_DOCUMENT = 'return (' + _f.read().split('\nexport ', 1)[1] + ')();'


_CLICKABLE = """
  const element = document.querySelector(arguments[0]);
  if (!element) return false;
  const box = element.getBoundingClientRect();
  if (box.top < 0 || box.bottom > innerHeight) {
    element.scrollIntoView({ block: 'center' });
    return false;
  }
  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return hit !== null && element.contains(hit);
"""


def stored_document(driver):
    """The document as the page has stored it in local storage, or None when nothing is."""
    text = driver.execute(_STORED_DOCUMENT)
    return None if text is None else json.loads(text)


def wait_for(condition, timeout=20.0, interval=0.1, what='condition'):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f'timed out waiting for {what}')
        time.sleep(interval)


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def process_ended(pid):
    try:
        with open(f'/proc/{pid}/stat', encoding='utf-8') as stat:
            return stat.read().rsplit(')', 1)[1].split()[0] == 'Z'
    except FileNotFoundError:
        return True


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


def run_bytes(*command):
    return subprocess.run(command, capture_output=True, check=False).stdout


def pixels_of(dump):
    """Distinct pixels of an `xwd` dump (32 bits each), sampled: one for a blank window."""
    header = int.from_bytes(dump[0:4], 'big')
    colours = int.from_bytes(dump[76:80], 'big')
    start = header + colours * 12
    return {dump[at : at + 4] for at in range(start, len(dump) - 3, 4 * 1021)}


class Profile:
    """A user of their own: home, data, cache and configuration folders in a temporary place."""

    def __init__(self):
        # The home sits in a folder of its own, so a test can tell that nothing was written
        # beside it (the shared temporary folder may hold anything).
        self.parent = tempfile.mkdtemp(prefix='vorenta-desktop-')
        self.home = os.path.join(self.parent, 'home')
        self.env = dict(os.environ)
        for name, folder in [
            ('HOME', ''),
            ('XDG_DATA_HOME', 'data'),
            ('XDG_CACHE_HOME', 'cache'),
            ('XDG_CONFIG_HOME', 'config'),
        ]:
            path = os.path.join(self.home, folder)
            os.makedirs(path, exist_ok=True)
            self.env[name] = path

    def download_folder(self):
        """Names a download folder (not yet made) in the user's folder settings."""
        downloads = os.path.join(self.home, 'Загрузки')
        with open(
            os.path.join(self.env['XDG_CONFIG_HOME'], 'user-dirs.dirs'), 'w', encoding='utf-8'
        ) as dirs:
            dirs.write(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
        return downloads

    def remove(self):
        shutil.rmtree(self.parent, ignore_errors=True)


# A stored habit's members but its id, name and place.
HABIT = {
    'icon': '💧',
    'color': 'sky',
    'type': 'build',
    'goalType': 'daily',
    'goalTimes': 1,
    'targetValue': 1,
    'unit': '',
    'category': '',
    'reminders': [],
    'gridWeeks': 0,
    'gridCell': 'm',
    'createdAt': '2025-01-01',
    'archived': False,
    'description': '',
}

SET_VALUE = '''
    const input = document.querySelector(arguments[0]);
    input.value = arguments[1];
    input.dispatchEvent(new Event('input', {bubbles: true}));
'''


def windows_of(pid):
    ids = run('xdotool', 'search', '--onlyvisible', '--pid', str(pid)).split()
    return [i for i in ids if TITLE in run('xprop', '-id', i, '_NET_WM_NAME')]


class WebDriver:
    """A WebKitWebDriver session on the real program (W3C WebDriver over loopback HTTP)."""

    def __init__(self, profile, binary=PROGRAM, start=True):
        self.port = free_port()
        self.driver = subprocess.Popen(
            ['WebKitWebDriver', f'--port={self.port}'],
            env=profile.env,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        self.base = f'http://127.0.0.1:{self.port}'
        self.session = None
        wait_for(self._ready, what='WebKitWebDriver')
        if start:
            self.start(binary)

    def start(self, binary):
        """Starts the program; the session holds its window."""
        capabilities = {'webkitgtk:browserOptions': {'binary': binary, 'args': []}}
        answer = self._call('POST', '/session', {'capabilities': {'alwaysMatch': capabilities}})
        self.session = f"/session/{answer['sessionId']}"

    def _ready(self):
        try:
            return self._call('GET', '/status')['ready']
        except OSError:
            return False

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(
            self.base + path, data=data, method=method, headers={'Content-Type': 'application/json'}
        )
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                return json.load(response)['value']
        except urllib.error.HTTPError as error:
            raise AssertionError(f'{method} {path}: {error.read().decode()}') from None

    def command(self, method, path, body=None):
        return self._call(method, self.session + path, body)

    def execute(self, script, *args):
        return self.command('POST', '/execute/sync', {'script': script, 'args': list(args)})

    def execute_async(self, script, *args):
        return self.command('POST', '/execute/async', {'script': script, 'args': list(args)})

    def url(self):
        return self.command('GET', '/url')

    def click(self, selector):
        """A real click (a user gesture) on the element, once the page has drawn it in view: a
        card's content is laid out only when it is on screen (content-visibility), so until the
        next frame after a load or a scroll the card itself would take the click."""
        wait_for(lambda: self.execute(_CLICKABLE, selector), what=f'{selector} to take a click')
        element = self.command('POST', '/element', {'using': 'css selector', 'value': selector})
        self.command('POST', f'/element/{next(iter(element.values()))}/click', {})

    def go(self, address):
        self.command('POST', '/url', {'url': address})

    def text_of(self, selector):
        # textContent rather than WebDriver's rendered text: the element may be visually hidden
        # (kept for assistive technology), which WebDriver reports as empty.
        return self.command(
            'POST',
            '/execute/sync',
            {
                'script': 'const e = document.querySelector(arguments[0]);'
                ' return e ? e.textContent : null;',
                'args': [selector],
            },
        )

    def program_pid(self):
        children = run('pgrep', '-P', str(self.driver.pid)).split()
        return int(children[0]) if children else None

    def quit(self):
        pid = self.program_pid()
        try:
            if self.session:
                self._call('DELETE', self.session)
        except (AssertionError, OSError):
            pass
        self.driver.terminate()
        self.driver.wait(timeout=10)
        if pid is not None:
            # The session's end closes the window; the program must be gone before a next run
            # opens the same profile.
            wait_for(lambda: process_ended(pid), what='the program to exit')


class NotificationDaemon:
    """A recording org.freedesktop.Notifications on the private session bus; `capabilities`
    replaces the template's own (which include body-markup)."""

    def __init__(self, folder, capabilities=None):
        self.log = os.path.join(folder, 'notifications.log')
        parameters = (
            [] if capabilities is None else ['-p', json.dumps({'capabilities': capabilities})]
        )
        self.process = subprocess.Popen(
            [
                '/usr/bin/python3',
                '-m',
                'dbusmock',
                '--template',
                'notification_daemon',
                '-l',
                self.log,
                *parameters,
            ],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        wait_for(self.on_the_bus, what='the daemon')

    @staticmethod
    def on_the_bus():
        return 'org.freedesktop.Notifications' in run(
            'dbus-send',
            '--session',
            '--print-reply',
            '--dest=org.freedesktop.DBus',
            '/org/freedesktop/DBus',
            'org.freedesktop.DBus.ListNames',
        )

    def calls(self):
        try:
            with open(self.log, encoding='utf-8') as log:
                return [line for line in log if ' Notify ' in line]
        except FileNotFoundError:
            return []

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        # Gone from the bus too, so another daemon can take the name.
        wait_for(lambda: not self.on_the_bus(), what='the daemon to leave the bus')


class StandInBrowser:
    """The desktop's default browser, replaced for one profile by a command that records each
    address it is given (through mimeapps.list, the way the desktop chooses a browser). With
    `follow` it also loads loopback addresses as a browser would: redirects followed, cookies
    kept (host/tests/stand_in_browser.py)."""

    SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'stand_in_browser.py')

    def __init__(self, profile, follow=False):
        self.record = os.path.join(profile.home, 'opened.txt')
        applications = os.path.join(profile.env['XDG_DATA_HOME'], 'applications')
        os.makedirs(applications, exist_ok=True)
        mode = ' --follow' if follow else ''
        with open(os.path.join(applications, 'recorder.desktop'), 'w') as entry:
            entry.write(
                '[Desktop Entry]\nType=Application\nName=Recorder\n'
                f'Exec=/usr/bin/python3 "{self.SCRIPT}" "{self.record}"{mode} %u\n'
                'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n'
            )
        with open(os.path.join(profile.env['XDG_CONFIG_HOME'], 'mimeapps.list'), 'w') as mime:
            mime.write(
                '[Default Applications]\nx-scheme-handler/https=recorder.desktop\n'
                'x-scheme-handler/http=recorder.desktop\n'
            )

    def opened(self):
        return self._lines(self.record)

    def pages(self):
        """What the browser ended up showing for each followed address: final address, status
        and the page's text, one line each."""
        return self._lines(self.record + '.pages')

    @staticmethod
    def _lines(path):
        try:
            with open(path, encoding='utf-8') as record:
                return record.read().splitlines()
        except FileNotFoundError:
            return []


class RemoteSite:
    """A web site of another origin on loopback that records what it was asked for."""

    def __init__(self, pages):
        site = self
        self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requests.append(self.path)
                kind, body = pages.get(self.path, ('text/plain', ''))
                data = body.encode()
                self.send_response(200)
                self.send_header('Content-Type', kind)
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.base = f'http://127.0.0.1:{self.server.server_address[1]}'
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class DesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='vorenta-desktop-')
        cls.daemon = NotificationDaemon(cls.scratch)

    @classmethod
    def tearDownClass(cls):
        cls.daemon.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.profile = Profile()
        self.addCleanup(self.profile.remove)

    def drive(self):
        driver = WebDriver(self.profile)
        self.addCleanup(driver.quit)
        return driver

    def test_window_opens_centred_with_its_title_and_limits_and_closes_with_exit_code_0(self):
        program = subprocess.Popen(
            [PROGRAM],
            env=self.profile.env,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        self.addCleanup(lambda: program.poll() is None and program.kill())
        window = wait_for(lambda: windows_of(program.pid), what='the window')[0]

        info = run('xwininfo', '-id', window)
        screen = run('xwininfo', '-root')

        def field(text, name):
            return int(text.split(name + ':')[1].split()[0])

        self.assertEqual((field(info, 'Width'), field(info, 'Height')), (880, 760))
        self.assertEqual(field(info, 'Absolute upper-left X'), (field(screen, 'Width') - 880) // 2)
        self.assertEqual(field(info, 'Absolute upper-left Y'), (field(screen, 'Height') - 760) // 2)
        self.assertIn('minimum size: 360 by 520', run('xprop', '-id', window, 'WM_NORMAL_HINTS'))
        self.assertNotIn('maximum size', run('xprop', '-id', window, 'WM_NORMAL_HINTS'))
        self.assertIn(f'"{TITLE}"', run('xprop', '-id', window, '_NET_WM_NAME'))
        self.assertIn('"ru.vorenta.Vorenta"', run('xprop', '-id', window, 'WM_CLASS'))

        # Freely resizable above the minimum.
        run('xdotool', 'windowsize', window, '1100', '900')
        wait_for(lambda: 'Width: 1100' in run('xwininfo', '-id', window), what='the resize')

        engine_processes = run('pgrep', '-P', str(program.pid)).split()
        self.assertTrue(engine_processes)
        subprocess.run([CLOSE_WINDOW, window], check=True)
        _, errors = program.communicate(timeout=20)
        self.assertEqual(program.returncode, 0, errors)
        self.assertNotIn(START_FAILURE, errors)
        # Nothing keeps running once the window is closed.
        for pid in engine_processes:
            wait_for(lambda: process_ended(int(pid)), what=f'engine process {pid} to end')

    def test_a_second_start_on_a_profile_raises_its_window_and_another_profile_gets_its_own(self):
        def start(profile, errors=subprocess.DEVNULL):
            program = subprocess.Popen(
                [PROGRAM], env=profile.env, stdout=subprocess.DEVNULL, stderr=errors, text=True
            )
            self.addCleanup(lambda: program.poll() is None and program.kill())
            return program

        other = Profile()
        self.addCleanup(other.remove)
        first, beside = start(self.profile), start(other)
        window = wait_for(lambda: windows_of(first.pid), what='the first window')[0]
        other_window = wait_for(lambda: windows_of(beside.pid), what='the other profile\'s window')[
            0
        ]
        self.assertNotEqual(window, other_window)

        # The other profile's window in front; a second start on the first profile brings the
        # first window back to the front and ends without one of its own.
        run('xdotool', 'windowfocus', '--sync', other_window)
        second = start(self.profile, errors=subprocess.PIPE)
        _, errors = second.communicate(timeout=20)
        self.assertEqual(second.returncode, 0, errors)
        self.assertEqual(errors, '')
        wait_for(
            lambda: run('xdotool', 'getwindowfocus').strip() == window,
            what='the first window to come to the front',
        )
        self.assertEqual(windows_of(first.pid), [window])
        self.assertIsNone(first.poll())

        for program, shown in [(first, window), (beside, other_window)]:
            subprocess.run([CLOSE_WINDOW, shown], check=True)
            self.assertEqual(program.wait(timeout=20), 0)
        # Once the first has ended, a start on its profile is the first again.
        again = start(self.profile)
        shown = wait_for(lambda: windows_of(again.pid), what='a window after the first closed')[0]
        subprocess.run([CLOSE_WINDOW, shown], check=True)
        self.assertEqual(again.wait(timeout=20), 0)

    def test_start_failures_exit_with_101_and_a_message(self):
        not_a_folder = os.path.join(self.profile.home, 'file')
        open(not_a_folder, 'w').close()
        cases = [
            ('no display', {'DISPLAY': ''}, 'cannot open the display'),
            (
                'profile folder cannot be made',
                {'XDG_DATA_HOME': os.path.join(not_a_folder, 'x')},
                'profile folder',
            ),
            (
                'cache folder cannot be made',
                {'XDG_CACHE_HOME': os.path.join(not_a_folder, 'x')},
                'profile folder',
            ),
        ]
        for name, changes, message in cases:
            with self.subTest(name):
                env = dict(self.profile.env, **changes)
                env.pop('WAYLAND_DISPLAY', None)
                result = subprocess.run(
                    [PROGRAM], env=env, capture_output=True, text=True, timeout=30, check=False
                )
                self.assertEqual(result.returncode, 101)
                self.assertTrue(result.stderr.startswith(START_FAILURE), result.stderr)
                self.assertIn(message, result.stderr)

    def test_document_written_in_one_run_is_there_in_the_next(self):
        first = self.drive()
        self.assertEqual(first.url(), 'vorenta://app/index.html')
        first.go('vorenta://app/index.html?demo')
        wait_for(lambda: first.text_of('[data-testid="habit-count"]') == '6', what='demo habits')
        # The page writes its document right after the frame that shows it.
        wait_for(lambda: stored_document(first), what='the document in local storage')
        first.quit()

        second = self.drive()
        self.assertEqual(second.url(), 'vorenta://app/index.html')
        wait_for(
            lambda: second.text_of('[data-testid="habit-count"]') == '6', what='the stored habits'
        )

    def test_a_check_in_shown_on_screen_survives_the_program_killed_a_second_later(self):
        habit = {
            'icon': '💧',
            'color': 'sky',
            'type': 'build',
            'goalType': 'daily',
            'goalTimes': 1,
            'targetValue': 1,
            'unit': '',
            'category': '',
            'reminders': [],
            'gridWeeks': 0,
            'gridCell': 'm',
            'createdAt': '2024-01-01',
            'archived': False,
            'description': '',
        }
        document = json.dumps(
            {
                'version': 1,
                'settings': {},
                'habits': [
                    dict(habit, id='water', name='Вода', order=0),
                    dict(habit, id='read', name='Читать', order=1),
                ],
                'entries': {'read': {'2024-01-01': {'value': 1}}},
            }
        )
        done = 'return !!document.querySelector(\'[data-habit-id="water"] .check-in.done\');'
        old_key = "return localStorage.getItem('vorenta-data-v1') !== null;"

        def start(profile):
            driver = WebDriver(profile)
            self.addCleanup(driver.quit)
            wait_for(
                lambda: driver.text_of('[data-testid="habit-count"]') == '2',
                what='the stored habits',
            )
            return driver

        # The document as an earlier version left it, converted by the check-in under test; or
        # already stored in parts by an earlier run.
        for name, converted in [('stored the old way', False), ('stored in parts', True)]:
            with self.subTest(name):
                profile = Profile()
                self.addCleanup(profile.remove)
                driver = WebDriver(profile)
                self.addCleanup(driver.quit)
                driver.execute(
                    "localStorage.setItem('vorenta-data-v1', arguments[0]);"
                    "localStorage.setItem('vorenta-onboarded', '1');",
                    document,
                )
                driver.go('vorenta://app/index.html')
                wait_for(
                    lambda: driver.text_of('[data-testid="habit-count"]') == '2',
                    what='the seeded habits',
                )
                if converted:
                    driver.click('[data-habit-id="read"] button.check-in')
                    wait_for(lambda: not driver.execute(old_key), what='the conversion')
                    driver.quit()
                    driver = start(profile)
                self.assertEqual(driver.execute(old_key), not converted)

                driver.click('[data-habit-id="water"] button.check-in')
                wait_for(lambda: driver.execute(done), what='the check-in on screen')
                time.sleep(1)
                program = driver.program_pid()
                engine_processes = [int(pid) for pid in run('pgrep', '-P', str(program)).split()]
                os.kill(program, signal.SIGKILL)
                for pid in [program, *engine_processes]:
                    wait_for(lambda pid=pid: process_ended(pid), what=f'process {pid} to end')
                driver.quit()

                driver = start(profile)
                self.assertTrue(driver.execute(done))
                days = stored_document(driver)['entries']['water']
                self.assertEqual([day['value'] for day in days.values()], [1])
                self.assertFalse(driver.execute(old_key))
                driver.quit()

    def test_a_damaged_store_says_what_it_read_and_a_backup_adds_what_it_could_not(self):
        document = json.dumps(
            {
                'version': 1,
                'settings': {},
                'habits': [
                    dict(HABIT, id='water', name='Вода', order=0),
                    dict(HABIT, id='read', name='Читать', order=1),
                ],
                'entries': {
                    'water': {'2025-01-02': {'value': 1}},
                    'read': {'2025-01-03': {'value': 1}},
                },
            }
        )
        backups = """
            const done = arguments[arguments.length - 1];
            const open = indexedDB.open('vorenta-backups', 1);
            open.onsuccess = () => {
              const count = open.result.transaction('meta').objectStore('meta').count();
              count.onsuccess = () => done(count.result);
            };
            open.onerror = () => done(-1);"""
        dialog = "return document.querySelector('[role=dialog]')?.textContent ?? null;"
        driver = self.drive()
        driver.execute(
            "localStorage.setItem('vorenta-data-v1', arguments[0]);"
            "localStorage.setItem('vorenta-onboarded', '1');",
            document,
        )
        driver.go('vorenta://app/index.html')
        wait_for(lambda: driver.text_of('[data-testid="habit-count"]') == '2', what='the habits')
        # The day's first check-in keeps the document as it was among the backups, and stores
        # it in parts.
        driver.click('[data-habit-id="water"] button.check-in')
        wait_for(lambda: driver.execute_async(backups) == 1, what='the daily backup')
        wait_for(
            lambda: driver.execute("return localStorage.getItem('vorenta-data-v1') === null"),
            what='the document stored in parts',
        )

        # The habits' records are lost; their days are still stored.
        driver.execute("localStorage.setItem('vorenta-data-v2', '}{');")
        driver.go('vorenta://app/index.html')
        text = wait_for(lambda: driver.execute(dialog), what='the recovery dialog')
        self.assertIn('привычек — 0, отметок — 0', text)
        self.assertIn('Отметки ещё 2 привычек сохранены', text)
        driver.click('[data-testid="backup-row"] button')
        wait_for(
            lambda: driver.text_of('[data-testid="habit-count"]') == '2',
            what='the habits brought back',
        )
        self.assertIsNone(driver.execute(dialog))
        # The write that stores it keeps the spoilt frame aside first, as it was.
        aside = wait_for(
            lambda: driver.execute(
                "return Object.keys(localStorage)"
                ".filter((key) => key.startsWith('vorenta-quarantine-'))"
                ".map((key) => JSON.parse(localStorage.getItem(key)).keys);"
            ),
            what='the copy aside',
        )
        self.assertEqual(aside, [{'vorenta-data-v2': '}{'}])
        # Today's check-in (the backup was taken before it) beside the backup's day.
        self.assertEqual(len(stored_document(driver)['entries']['water']), 2)
        driver.quit()

        # The next start reads whole and says nothing.
        again = self.drive()
        wait_for(lambda: again.text_of('[data-testid="habit-count"]') == '2', what='the habits')
        self.assertIsNone(again.execute(dialog))

    def test_first_start_shows_the_onboarding_and_skipping_it_lasts(self):
        first = self.drive()
        wait_for(lambda: first.text_of('.onb-title') == 'Привет! Я Ворента', what='the onboarding')
        first.click('.onb-skip')
        wait_for(lambda: first.text_of('.onboarding') is None, what='the onboarding to close')
        self.assertEqual(first.execute("return localStorage.getItem('vorenta-onboarded')"), '1')
        first.quit()

        second = self.drive()
        wait_for(lambda: second.text_of('[data-testid="habit-count"]') == '0', what='the list')
        self.assertIsNone(second.text_of('.onboarding'))

    def test_the_window_registers_no_offline_worker(self):
        # Only the browser edition registers its worker; the window has its files on board.
        # WebKit would refuse the app's scheme anyway, so what is checked is the outcome: once
        # the page has loaded (the browser edition registers on load), no registration exists.
        driver = self.drive()
        wait_for(
            lambda: driver.execute(
                "return document.readyState === 'complete' && !!document.querySelector('.app')"
            ),
            what='the loaded app',
        )
        self.assertEqual(
            driver.execute_async(
                'const done = arguments[0];'
                ' navigator.serviceWorker.getRegistrations().then('
                '   (list) => done(list.length + " " +'
                '     (navigator.serviceWorker.controller === null)),'
                '   (error) => done(String(error)));'
            ),
            '0 true',
        )

    def test_page_notification_reaches_the_desktop_and_permission_is_granted(self):
        driver = self.drive()
        before = len(self.daemon.calls())
        result = driver.execute_async(
            '''
            const done = arguments[arguments.length - 1];
            (async () => {
              while (Notification.permission === 'default') {
                await new Promise(r => setTimeout(r, 20));
              }
              const atStart = Notification.permission;
              const answer = await Notification.requestPermission();
              let assignment = 'accepted';
              try { Notification.permission = 'denied'; } catch (error) { assignment = error.name; }
              window.shownEvents = [];
              const shown = new Notification('Пить воду', {
                body: '8 стаканов', icon: '/icons/icon-192.png' });
              for (const type of ['show', 'click', 'close', 'error']) {
                shown.addEventListener(type, () => shownEvents.push(type));
              }
              shown.close();
              done({ atStart, answer, assignment, after: Notification.permission });
            })();
        '''
        )
        self.assertEqual(
            result,
            {
                'atStart': 'granted',
                'answer': 'granted',
                'assignment': 'TypeError',
                'after': 'granted',
            },
        )
        call = wait_for(lambda: self.daemon.calls()[before:], what='the notification')[0]
        # The notification has reached the desktop: no event came back to the page for it.
        self.assertEqual(driver.execute('return window.shownEvents;'), [])
        # The page's icon address means nothing to the desktop: the installed icon stands in.
        self.assertIn('"Vorenta" 0 "ru.vorenta.Vorenta" "Пить воду" "8 стаканов"', call)
        self.assertNotIn('icon-192', call)
        self.assertRegex(call, r'desktop-entry\W+ru\.vorenta\.Vorenta')

    def test_a_notification_body_is_escaped_only_for_a_server_that_reads_markup(self):
        driver = self.drive()
        notify = '''
            const done = arguments[arguments.length - 1];
            new Notification('Чай & <книга>', { body: 'Чай & <b>книга</b>' });
            done(true);
        '''
        # The daemon of the class advertises body-markup: the body arrives escaped, shown as typed.
        before = len(self.daemon.calls())
        driver.execute_async(notify)
        call = wait_for(lambda: self.daemon.calls()[before:], what='the notification')[0]
        self.assertIn('"Чай & <книга>" "Чай &amp; &lt;b&gt;книга&lt;/b&gt;"', call)
        # A daemon that shows bodies as plain text gets them as they are.
        self.daemon.stop()
        plain = NotificationDaemon(tempfile.mkdtemp(dir=self.scratch), capabilities='body')
        try:
            driver.execute_async(notify)
            call = wait_for(plain.calls, what='the notification as plain text')[0]
            self.assertIn('"Чай & <книга>" "Чай & <b>книга</b>"', call)
        finally:
            plain.stop()
            type(self).daemon = NotificationDaemon(tempfile.mkdtemp(dir=self.scratch))

    def test_a_hidden_window_keeps_its_timers_and_notifications_on_time(self):
        driver = self.drive()
        driver.text_of('[data-testid="habit-count"]')
        window = wait_for(lambda: windows_of(driver.program_pid()), what='the window')[0]
        before = len(self.daemon.calls())
        # The reminder check's cadence: a notification from a timer every 20 s.
        driver.execute(
            '''
            window.ticks = [];
            const start = performance.now();
            setInterval(() => {
              ticks.push(performance.now() - start);
              new Notification('tick ' + ticks.length);
            }, 20000);
        '''
        )
        # What a window manager does to a minimised window.
        run('xdotool', 'windowunmap', window)
        wait_for(
            lambda: len(self.daemon.calls()[before:]) >= 2,
            timeout=50,
            interval=0.5,
            what='two ticks',
        )
        state, ticks = driver.execute('return [document.visibilityState, window.ticks];')
        self.assertEqual(state, 'hidden')
        for number, at in enumerate(ticks[:2], start=1):
            self.assertLess(abs(at - 20000 * number), 1500, ticks)
        self.assertIn('"tick 2"', self.daemon.calls()[before:][1])

    def test_what_the_desktop_draws_follows_the_app_theme_and_system_gives_the_desktops(self):
        # The page's "prefers-color-scheme" is the engine's reading of GTK's dark preference,
        # the one the select lists, date pickers and dialogs are drawn with. The desktop here
        # prefers light; "system" after a dark theme must give that back.
        driver = self.drive()
        driver.text_of('[data-testid="habit-count"]')
        dark_query = "return matchMedia('(prefers-color-scheme: dark)').matches;"
        self.assertFalse(driver.execute(dark_query))
        for theme, dark in [('dark', True), ('system', False), ('amoled', True), ('light', False)]:
            with self.subTest(theme):
                document = {'version': 1, 'habits': [], 'entries': {}, 'settings': {'theme': theme}}
                driver.execute(
                    "localStorage.setItem('vorenta-data-v1', arguments[0]);"
                    "localStorage.setItem('vorenta-onboarded', '1');",
                    json.dumps(document),
                )
                driver.go('vorenta://app/index.html')
                wait_for(
                    lambda: driver.execute('return document.documentElement.dataset.theme')
                    is not None,
                    what='the theme',
                )
                wait_for(
                    lambda: driver.execute(dark_query) == dark,
                    what=f'the desktop colours of {theme}',
                )

    def test_page_scripts_cannot_reach_the_host_directly(self):
        # The handler lives in the bridge's own script world: neither the app's scripts nor a page
        # elsewhere see it; only the injected relay does.
        driver = self.drive()
        for address in ['vorenta://app/index.html', 'about:blank']:
            with self.subTest(address):
                driver.go(address)
                self.assertEqual(
                    driver.execute(
                        'const handlers = window.webkit && window.webkit.messageHandlers;'
                        ' return typeof (handlers && handlers.vorenta);'
                    ),
                    'undefined',
                )

    def test_links_and_user_opened_windows_go_to_the_default_browser_and_the_window_stays(self):
        browser = StandInBrowser(self.profile)
        driver = self.drive()
        # A first start: the onboarding covers the window until it is skipped.
        wait_for(lambda: driver.text_of('.onb-skip') is not None, what='the onboarding')
        driver.click('.onb-skip')
        driver.execute(
            '''
            const add = (id, href, target, onclick) => {
              const link = document.createElement('a');
              link.href = href;
              link.id = id;
              link.textContent = id;
              if (target) link.target = target;
              if (onclick) link.addEventListener('click', onclick);
              document.body.prepend(link);
            };
            add('blank', 'https://example.invalid/blank', '_blank');
            add('same', 'https://example.invalid/same');
            add('opener', '#', null, (event) => {
              event.preventDefault();
              window.open('https://example.invalid/clicked', '_blank');
            });
        '''
        )
        for link in ['blank', 'same', 'opener']:
            driver.click('#' + link)
        wait_for(
            lambda: {
                'https://example.invalid/blank',
                'https://example.invalid/same',
                'https://example.invalid/clicked',
            }
            <= set(browser.opened()),
            what='the default browser',
        )
        self.assertEqual(driver.url(), 'vorenta://app/index.html')

    def test_legal_pages_open_beside_the_app_and_lead_back_to_it(self):
        browser = StandInBrowser(self.profile)
        driver = self.drive()
        driver.execute("localStorage.setItem('vorenta-onboarded', '1');")
        driver.go('vorenta://app/index.html')
        wait_for(lambda: driver.text_of('[data-testid="habit-count"]') == '0', what='the list')
        pid = driver.program_pid()

        def page_windows(title):
            ids = run('xdotool', 'search', '--onlyvisible', '--pid', str(pid)).split()
            return [i for i in ids if title in run('xprop', '-id', i, '_NET_WM_NAME')]

        # From the settings: the page opens in a window of its own; the app keeps its dialog.
        driver.click('button.icon-btn[aria-label="Настройки"]')
        driver.click('.legal-links a[href="/terms.html"]')
        page = wait_for(lambda: page_windows('Условия использования'), what='the terms')[0]
        self.assertEqual(driver.url(), 'vorenta://app/index.html')
        self.assertTrue(
            driver.execute('return !!document.querySelector(\'[data-testid="settings-backups"]\');')
        )

        # From the sign-in form: the same window shows the other page, and what was typed stays.
        driver.execute("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}));")
        driver.click('.header .icon-btn[aria-label="Аккаунт"]')
        wait_for(
            lambda: driver.execute('return !!document.querySelector("[data-testid=consent]")'),
            what='the sign-in form',
        )
        driver.execute(SET_VALUE, '[data-testid="email"]', 'reader@example.com')
        driver.click('.consent a[href="/privacy.html"]')
        wait_for(
            lambda: page_windows('Политика конфиденциальности') == [page],
            what='the privacy policy in the same window',
        )
        self.assertEqual(page_windows('Условия использования'), [])

        # The page's link back to the app closes it; the app was never reloaded.
        run('xdotool', 'windowfocus', '--sync', page)
        for _ in range(3):  # the skip link, the brand, then "Открыть Воренту"
            run('xdotool', 'key', 'Tab')
        run('xdotool', 'key', 'Return')
        wait_for(
            lambda: not page_windows('Политика конфиденциальности'), what='the page window to close'
        )
        self.assertEqual(len(windows_of(pid)), 1)
        self.assertEqual(
            driver.execute('return document.querySelector(\'[data-testid="email"]\').value;'),
            'reader@example.com',
        )
        self.assertEqual(browser.opened(), [])

    def test_the_window_never_loads_another_origin(self):
        browser = StandInBrowser(self.profile)
        driver = self.drive()
        driver.text_of('[data-testid="habit-count"]')
        cases = [
            ('script navigation', "location.assign('https://example.invalid/assigned');"),
            (
                'meta refresh',
                '''
                const meta = document.createElement('meta');
                meta.httpEquiv = 'refresh';
                meta.content = '0; url=https://example.invalid/refreshed';
                document.head.append(meta);''',
            ),
            (
                'form post',
                '''
                const form = document.createElement('form');
                form.method = 'post';
                form.action = 'https://example.invalid/posted';
                document.body.append(form);
                form.submit();''',
            ),
        ]
        # Where each went instead: web addresses to the browser; a form post nowhere, refused by
        # the page's form-action rule. Once that is seen the window has decided.
        refused = '''
            window.refused = [];
            document.addEventListener('securitypolicyviolation',
                                      (event) => refused.push(event.violatedDirective));
        '''
        driver.execute(refused)
        went = {
            'script navigation': lambda: 'https://example.invalid/assigned' in browser.opened(),
            'meta refresh': lambda: 'https://example.invalid/refreshed' in browser.opened(),
            'form post': lambda: 'form-action' in driver.execute('return window.refused;'),
        }
        for name, script in cases:
            with self.subTest(name):
                driver.execute(script)
                wait_for(went[name], what=f'the {name} to go elsewhere')
                self.assertEqual(driver.url(), 'vorenta://app/index.html')
        # Without the user's click a page cannot open windows, not even in the browser. The
        # browser is started for each address in turn: by the time the one asked for next has
        # arrived, the window's would have.
        self.assertIsNone(
            driver.execute("return window.open('https://example.invalid/popup', '_blank');")
        )
        driver.execute("location.assign('https://example.invalid/next');")
        wait_for(lambda: 'https://example.invalid/next' in browser.opened(), what='the next one')
        self.assertNotIn('https://example.invalid/popup', browser.opened())

    def test_remote_scripts_and_frames_get_nothing_from_the_app_page(self):
        remote = RemoteSite(
            {
                '/remote.js': (
                    'text/javascript',
                    "window.remoteRan = true; new Notification('remote script');",
                ),
                '/frame.html': (
                    'text/html',
                    '''<!doctype html><script>
                const handlers = window.webkit && window.webkit.messageHandlers;
                if (handlers && handlers.vorenta) {
                  handlers.vorenta.postMessage({ command: 'notify', title: 'phish' });
                }
                try { new parent.Notification('phish'); } catch (error) {}
                try {
                  parent.document.dispatchEvent(new CustomEvent('vorenta-bridge-request', {
                    detail: JSON.stringify(
                      { id: 1, message: { command: 'notify', title: 'phish' } }),
                  }));
                } catch (error) {}
                </script>''',
                ),
            }
        )
        self.addCleanup(remote.stop)
        browser = StandInBrowser(self.profile)
        driver = self.drive()
        driver.text_of('[data-testid="habit-count"]')
        before = len(self.daemon.calls())
        driver.execute(
            '''
            window.outcome = [];
            document.addEventListener('securitypolicyviolation',
                                      (event) => outcome.push(event.violatedDirective));
            const script = document.createElement('script');
            script.src = arguments[0] + '/remote.js';
            script.onerror = () => outcome.push('script error');
            document.head.append(script);
            const frame = document.createElement('iframe');
            frame.src = arguments[0] + '/frame.html';
            frame.onload = () => outcome.push('frame load');
            document.body.append(frame);
        ''',
            remote.base,
        )
        # Both refused by the page's rules, and the frame done with (empty) instead.
        expected = {'script-src-elem', 'script error', 'frame-src', 'frame load'}
        wait_for(
            lambda: expected <= set(driver.execute('return window.outcome;')),
            what='the script and the frame to be refused',
        )
        self.assertIsNone(driver.execute('return window.remoteRan === undefined ? null : true;'))
        self.assertEqual(remote.requests, [])
        self.assertEqual(browser.opened(), [])
        self.assertEqual(self.daemon.calls()[before:], [])
        # The page's own notifications still arrive.
        driver.execute("new Notification('own');")
        wait_for(lambda: self.daemon.calls()[before:], what='the page\'s own notification')

    def test_page_downloads_land_in_the_download_folder_under_safe_unique_names(self):
        downloads = self.profile.download_folder()
        driver = self.drive()
        driver.text_of('[data-testid="habit-count"]')
        cases = [
            ('vorenta-2025-06-11.json', '{"first": 1}', 'vorenta-2025-06-11.json'),
            ('vorenta-2025-06-11.json', '{"second": 2}', 'vorenta-2025-06-11 (2).json'),
            ('../../x', 'escaped?', 'x'),
        ]
        for suggested, content, expected in cases:
            with self.subTest(suggested):
                # As the interface saves a file: an object URL and a link with a download name.
                driver.execute(
                    '''
                    const link = document.createElement('a');
                    link.href = URL.createObjectURL(new Blob([arguments[1]]));
                    link.download = arguments[0];
                    document.body.append(link);
                    link.click();
                    link.remove();
                ''',
                    suggested,
                    content,
                )
                path = os.path.join(downloads, expected)
                wait_for(lambda: os.path.exists(path), what=expected)
                with open(path, encoding='utf-8') as saved:
                    self.assertEqual(saved.read(), content)
        # Complete files only, all inside the folder, no temporary ones left.
        wait_for(
            lambda: sorted(os.listdir(downloads)) == sorted(c[2] for c in cases),
            what='only the saved files',
        )
        self.assertFalse(os.path.exists(os.path.join(self.profile.home, 'x')))
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.profile.home), 'x')))
        self.assertEqual(driver.url(), 'vorenta://app/index.html')

    def test_social_sign_in_returns_through_a_one_shot_loopback_listener(self):
        browser = StandInBrowser(self.profile)
        driver = self.drive()
        driver.text_of('[data-testid="habit-count"]')
        sign_in = '''
            const done = arguments[arguments.length - 1];
            window.vorentaDesktop.signInInBrowser(arguments[0])
              .then(done, (error) => done('refused: ' + error.message));
        '''
        # Only the sync server's addresses: the page cannot send our return address elsewhere.
        self.assertTrue(
            driver.execute_async(sign_in, 'https://evil.example/start').startswith('refused')
        )
        start = 'http://127.0.0.1:8787/api/auth/oauth/google/start'
        self.assertEqual(driver.execute_async(sign_in, start), 'opened')
        opened = wait_for(
            lambda: [a for a in browser.opened() if a.startswith(start)],
            what='the start address in the browser',
        )[0]
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(opened).query)
        back = query['return_to'][0]
        state = query['state'][0]
        self.assertRegex(back, r'^http://127\.0\.0\.1:\d+/[0-9a-f]{32}$')

        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        origin = back.rsplit('/', 1)[0]
        with self.assertRaises(urllib.error.HTTPError) as guessed:
            direct.open(origin + '/guessed?oauth=stolen', timeout=10)
        self.assertEqual(guessed.exception.code, 404)
        with self.assertRaises(urllib.error.HTTPError) as stateless:
            direct.open(back + '?oauth=stolen', timeout=10)
        self.assertEqual(stateless.exception.code, 404)
        with direct.open(back + '?oauth=t0k%2Ben&state=' + state, timeout=10) as answer:
            self.assertIn('можно закрыть', answer.read().decode())
        # The token comes with the verifier whose challenge the start address carried.
        returned = wait_for(
            lambda: driver.execute(
                "const entry = performance.getEntriesByType('navigation')[0];"
                " return entry && entry.name.startsWith('vorenta://app/index.html?oauth=')"
                " && entry.name;"
            ),
            what='the start page with the result',
        )
        self.assertRegex(
            returned, r'^vorenta://app/index\.html\?oauth=t0k%2Ben&verifier=[\w-]{43}$'
        )
        # One request, then closed.
        with self.assertRaises(OSError):
            direct.open(back + '?oauth=again&state=' + state, timeout=5)

    def test_share_saves_the_picture_into_the_download_folder(self):
        downloads = self.profile.download_folder()
        driver = self.drive()
        driver.text_of('[data-testid="habit-count"]')
        habit = HABIT
        document = {
            'version': 1,
            'settings': {},
            'entries': {},
            'habits': [
                dict(habit, id='water', name='Вода', order=0),
                dict(habit, id='path', name='../../x', order=1),
            ],
        }
        driver.execute(
            "localStorage.setItem('vorenta-data-v1', arguments[0]);", json.dumps(document)
        )
        driver.go('vorenta://app/index.html')
        wait_for(lambda: driver.text_of('[data-testid="habit-count"]') == '2', what='the habits')

        def share(habit_id, expected):
            # The detail's share button, as a user reaches it: the card, then the action row.
            driver.execute(
                'document.querySelector(`[data-habit-id="${arguments[0]}"]'
                ' .habit-titles`).click();',
                habit_id,
            )
            wait_for(
                lambda: driver.execute('return !!document.querySelector(".detail-actions")'),
                what='the detail',
            )
            driver.execute('document.querySelectorAll(".detail-actions button")[1].click();')
            path = os.path.join(downloads, expected)
            wait_for(lambda: os.path.exists(path), what=expected)
            # Once the file is complete the page hears its name and folder, and says both.
            said = f'Файл «{expected}» сохранён в папке ~/Загрузки'
            wait_for(
                lambda: said
                in driver.execute(
                    'return [...document.querySelectorAll(".toast")].map((t) => t.textContent);'
                ),
                what=f'the toast naming {expected}',
            )
            driver.execute("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}));")
            with open(path, 'rb') as picture:
                header = picture.read(24)
            self.assertEqual(header[:8], b'\x89PNG\r\n\x1a\n')
            self.assertEqual(struct.unpack('>II', header[16:24]), (963, 506))

        share('water', 'vorenta-Вода.png')
        share('water', 'vorenta-Вода (2).png')
        share('path', 'vorenta-.._.._x.png')
        self.assertEqual(
            sorted(os.listdir(downloads)),
            sorted(['vorenta-Вода.png', 'vorenta-Вода (2).png', 'vorenta-.._.._x.png']),
        )

    def test_export_saves_the_document_and_import_through_the_picker_replaces_it_undoably(self):
        downloads = self.profile.download_folder()
        driver = self.drive()
        driver.text_of('[data-testid="habit-count"]')
        habit = dict(HABIT, order=0)
        document = {
            'version': 1,
            'settings': {},
            'entries': {},
            'habits': [dict(habit, id='water', name='Вода')],
        }
        driver.execute(
            "localStorage.setItem('vorenta-data-v1', arguments[0]);", json.dumps(document)
        )
        driver.go('vorenta://app/index.html')
        wait_for(lambda: driver.text_of('[data-testid="habit-count"]') == '1', what='the habit')

        # Export: the settings' button saves the whole document under the day's name. The
        # settings' code arrives on their first opening.
        driver.execute(
            'document.querySelector(arguments[0]).click();',
            'button.icon-btn[aria-label="Настройки"]',
        )
        wait_for(
            lambda: driver.execute(
                'return !!document.querySelector(\'[data-testid="settings-export"]\')'
            ),
            what='the settings',
        )
        driver.execute(
            'document.querySelector(arguments[0]).click();', '[data-testid="settings-export"]'
        )
        exported = wait_for(
            lambda: [name for name in os.listdir(downloads) if not name.startswith('.')]
            if os.path.isdir(downloads)
            else [],
            what='the exported file',
        )
        self.assertRegex(exported[0], r'^vorenta-\d{4}-\d{2}-\d{2}\.json$')
        wait_for(
            lambda: driver.execute(
                'return [...document.querySelectorAll(".toast")].map((t) => t.textContent);'
            )
            == [f'Файл «{exported[0]}» сохранён в папке ~/Загрузки'],
            what='the export\'s toast',
        )
        with open(os.path.join(downloads, exported[0]), encoding='utf-8') as saved:
            self.assertEqual([h['name'] for h in json.load(saved)['habits']], ['Вода'])

        # Import: a file chosen in the picker replaces the document after the confirmation,
        # and the replaced one is kept among the local backups.
        other = dict(
            document,
            habits=[
                dict(habit, id='read', name='Читать'),
                dict(habit, id='walk', name='Гулять', order=1),
            ],
        )
        chosen = os.path.join(self.profile.home, 'из другого места.json')
        with open(chosen, 'w', encoding='utf-8') as file:
            json.dump(other, file, ensure_ascii=False)
        picker = self.command_element(driver, '[data-testid="settings-import"]')
        # Under WebDriver the engine answers the page's file chooser itself with the files
        # the session sets (it never shows the stock dialog then), so the file is chosen that
        # way. Choosing raises the confirmation, which holds the command open until answered.
        choosing = threading.Thread(
            target=driver.command,
            daemon=True,
            args=('POST', f'/element/{picker}/value', {'text': chosen}),
        )
        choosing.start()
        self.assertIn(
            'заменит', wait_for(lambda: self.prompt_text(driver), what='the confirmation')
        )
        driver.command('POST', '/alert/accept', {})
        choosing.join(timeout=30)
        wait_for(
            lambda: driver.text_of('[data-testid="habit-count"]') == '2', what='the imported habits'
        )

        # Written after the frame that shows it.
        def stored_names():
            return sorted(h['name'] for h in stored_document(driver)['habits'])

        wait_for(lambda: stored_names() == ['Гулять', 'Читать'], what='the stored import')
        rows = (
            'return [...document.querySelectorAll(\'[data-testid="backup-row"]\')]'
            '.map((row) => row.textContent);'
        )
        # Beside the day's own copy, the one taken before the import.
        wait_for(
            lambda: any('перед импортом' in row for row in driver.execute(rows)),
            what='the replaced document among the backups',
        )
        # The picker is cleared, so choosing the same file again starts a new import.
        self.assertEqual(
            driver.execute(
                'return document.querySelector(\'[data-testid="settings-import"]\').value;'
            ),
            '',
        )

    def test_a_file_of_another_app_is_read_in_the_import_worker_and_its_habits_added(self):
        # The import worker loads a wasm module of its own from the app's origin; the window
        # must serve it and run it as the browser does.
        driver = self.drive()
        driver.text_of('[data-testid="habit-count"]')
        driver.execute("localStorage.setItem('vorenta-onboarded', '1');")  # past the onboarding
        driver.go('vorenta://app/index.html')
        wait_for(lambda: driver.text_of('[data-testid="habit-count"]') == '0', what='the list')
        chosen = os.path.join(self.profile.home, 'другой трекер.csv')
        with open(chosen, 'w', encoding='utf-8') as file:
            file.write('date,habit,value\n2025-06-01,Вода,6\n2025-06-02,Вода,8\n')
        driver.execute(
            'document.querySelector(arguments[0]).click();',
            'button.icon-btn[aria-label="Настройки"]',
        )
        wait_for(
            lambda: driver.execute(
                'return !!document.querySelector(\'[data-testid="settings-import-other-file"]\')'
            ),
            what='the settings',
        )
        picker = self.command_element(driver, '[data-testid="settings-import-other-file"]')
        driver.command('POST', f'/element/{picker}/value', {'text': chosen})
        habits = (
            'return [...document.querySelectorAll(\'[data-testid="import-habits"] li\')]'
            '.map((row) => row.textContent);'
        )
        self.assertIn(
            'Вода',
            wait_for(lambda: ''.join(driver.execute(habits)), what='the preview from the worker'),
        )
        driver.execute(
            'document.querySelector(arguments[0]).click();', '[data-testid="import-add"]'
        )
        wait_for(
            lambda: [h['name'] for h in (stored_document(driver) or {}).get('habits', [])]
            == ['Вода'],
            what='the imported habit stored',
        )

    def test_import_through_the_system_file_chooser_and_the_blocking_dialogs(self):
        # Under WebDriver the engine answers the page's file chooser itself and never shows the
        # system's, so this test first measures the page through WebDriver, then starts the
        # program bare and works it as a person would: the mouse and the keys through xdotool.
        # The outcome is read through WebDriver again once the program has closed.
        habit = dict(HABIT, order=0)
        document = {
            'version': 1,
            'settings': {},
            'entries': {},
            'habits': [dict(habit, id='water', name='Вода')],
        }
        # Still pictures: the screen settles between steps (no bobbing whale, no fades).
        gtk_settings = os.path.join(self.profile.env['XDG_CONFIG_HOME'], 'gtk-3.0')
        os.makedirs(gtk_settings, exist_ok=True)
        with open(os.path.join(gtk_settings, 'settings.ini'), 'w') as ini:
            ini.write('[Settings]\ngtk-enable-animations=false\ngtk-cursor-blink=false\n')

        driver = WebDriver(self.profile)
        driver.execute(
            "localStorage.setItem('vorenta-data-v1', arguments[0]);"
            "localStorage.setItem('vorenta-onboarded', '1');",
            json.dumps(document),
        )
        driver.go('vorenta://app/index.html')
        wait_for(lambda: driver.text_of('[data-testid="habit-count"]') == '1', what='the habit')
        gear = driver.execute(
            'const r = document.querySelector(arguments[0]).getBoundingClientRect();'
            ' return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];',
            'button.icon-btn[aria-label="Настройки"]',
        )
        driver.click('button.icon-btn[aria-label="Настройки"]')
        wait_for(
            lambda: driver.execute(
                'return document.activeElement.closest(\'[role="dialog"]\') !== null;'
            ),
            what='the settings taking the focus',
        )
        tabs = 0
        while (
            driver.execute('return document.activeElement.dataset.testid || null;')
            != 'settings-import-button'
        ):
            tabs += 1
            self.assertLess(tabs, 60, 'the import button is not reached by Tab')
            driver.command(
                'POST',
                '/actions',
                {
                    'actions': [
                        {
                            'type': 'key',
                            'id': 'keys',
                            'actions': [
                                {'type': 'keyDown', 'value': '\ue004'},
                                {'type': 'keyUp', 'value': '\ue004'},
                            ],
                        }
                    ]
                },
            )
        driver.quit()

        not_a_document = os.path.join(self.profile.home, 'not-a-document.json')
        with open(not_a_document, 'w', encoding='utf-8') as file:
            file.write('{"version": 2, "habits": "none"}')
        exported = os.path.join(self.profile.home, 'exported.json')
        with open(exported, 'w', encoding='utf-8') as file:
            json.dump(
                dict(
                    document,
                    habits=[
                        dict(habit, id='read', name='Читать'),
                        dict(habit, id='walk', name='Гулять', order=1),
                    ],
                ),
                file,
                ensure_ascii=False,
            )

        program = subprocess.Popen(
            [PROGRAM], env=self.profile.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL
        )
        self.addCleanup(lambda: program.poll() is None and program.kill())
        window = wait_for(lambda: windows_of(program.pid), what='the window')[0]
        info = run('xwininfo', '-id', window)

        def field(name):
            return int(info.split(name + ':')[1].split()[0])

        left, top = field('Absolute upper-left X'), field('Absolute upper-left Y')

        def settled(shown=window):
            """Waits until a window shows the same picture twice in a row, and not a blank."""

            def same_twice():
                first = run_bytes('xwd', '-silent', '-id', shown)
                time.sleep(0.3)
                second = run_bytes('xwd', '-silent', '-id', shown)
                return first == second and len(pixels_of(second)) > 3

            wait_for(same_twice, what='the window to settle')

        def choose(path, answers):
            settled()
            # Keys go to the focused window: an earlier window of the display may have had it.
            run('xdotool', 'windowfocus', '--sync', window)
            run(
                'xdotool',
                'mousemove',
                '--sync',
                str(left + gear[0]),
                str(top + gear[1]),
                'click',
                '1',
            )
            settled()
            run('xdotool', 'key', '--delay', '40', *(['Tab'] * tabs), 'Return')
            chooser = wait_for(
                lambda: [
                    w
                    for w in run(
                        'xdotool', 'search', '--onlyvisible', '--pid', str(program.pid)
                    ).split()
                    if w != window
                ],
                what='the system file chooser',
            )[0]
            run('xdotool', 'windowfocus', '--sync', chooser)
            run('xdotool', 'key', 'ctrl+l')
            run('xdotool', 'type', '--delay', '20', path)
            # The location's completion has caught up with the typing.
            settled(chooser)
            run('xdotool', 'key', 'Return')
            wait_for(
                lambda: chooser
                not in run('xdotool', 'search', '--onlyvisible', '--pid', str(program.pid)).split(),
                what='the chooser to close',
            )
            # The blocking dialogs, each answered with its default button.
            for _ in range(answers):
                settled()
                run('xdotool', 'key', 'Return')
            settled()
            run('xdotool', 'key', 'Escape')  # the settings close

        # importConfirm, then importError: nothing changes.
        choose(not_a_document, answers=2)
        # importConfirm: the chosen file replaces the document.
        choose(exported, answers=1)
        subprocess.run([CLOSE_WINDOW, window], check=True)
        self.assertEqual(program.wait(timeout=20), 0)

        after = self.drive()
        wait_for(
            lambda: after.text_of('[data-testid="habit-count"]') == '2', what='the imported habits'
        )
        self.assertEqual(
            sorted(h['name'] for h in stored_document(after)['habits']), ['Гулять', 'Читать']
        )
        after.click('button.icon-btn[aria-label="Настройки"]')
        rows = (
            'return [...document.querySelectorAll(\'[data-testid="backup-row"]\')]'
            '.map((row) => row.textContent);'
        )
        # The refused file kept nothing; the accepted one kept the document it replaced.
        wait_for(
            lambda: [row for row in after.execute(rows) if 'перед импортом' in row],
            what='the replaced document among the backups',
        )
        self.assertEqual(len([row for row in after.execute(rows) if 'перед импортом' in row]), 1)

    @staticmethod
    def command_element(driver, selector):
        element = driver.command('POST', '/element', {'using': 'css selector', 'value': selector})
        return next(iter(element.values()))

    @staticmethod
    def prompt_text(driver):
        try:
            return driver.command('GET', '/alert/text')
        except AssertionError:
            return None


if __name__ == '__main__':
    unittest.main(verbosity=2)
