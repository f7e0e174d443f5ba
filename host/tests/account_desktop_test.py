"""Signing in from the real desktop window against a local sync server.

The program talks to the server address it was built with (http://127.0.0.1:8787 unless
VORENTA_SERVER_URL said otherwise), so the test starts the real vorenta-server there with a
database in a temporary folder. Runs inside scripts/suites/50-desktop.sh's display and bus.
"""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import unittest
import urllib.request

from desktop_test import BUILD, Profile, WebDriver, wait_for

SERVER = os.path.join(BUILD, 'server', 'vorenta-server')
LISTEN = os.environ.get('VORENTA_DESKTOP_SERVER_LISTEN', '127.0.0.1:8787')

SET_VALUE = '''
    const input = document.querySelector(arguments[0]);
    input.value = arguments[1];
    input.dispatchEvent(new Event('input', {bubbles: true}));
'''


class SyncServer:
    """The real sync server on the address the program was built with."""

    def __init__(self):
        host, port = LISTEN.rsplit(':', 1)
        with socket.socket() as probe:
            if probe.connect_ex((host, int(port))) == 0:
                raise AssertionError(f'{LISTEN} is taken; the desktop program talks to it')
        self.folder = tempfile.mkdtemp(prefix='vorenta-sync-')
        self.base = f'http://{LISTEN}'
        self.process = subprocess.Popen(
            [SERVER, f'--listen={LISTEN}', f'--database=sqlite:{self.folder}/vorenta.db',
             '--password-memory-kib=8192', '--password-passes=1', '--threads=1'],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if 'listening on' not in line:
            raise AssertionError(f'the sync server did not start: {line!r}')

    def call(self, path, token):
        request = urllib.request.Request(self.base + path,
                                         headers={'Authorization': f'Bearer {token}'})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class AccountDesktopTest(unittest.TestCase):
    def setUp(self):
        self.profile = Profile()
        self.addCleanup(self.profile.remove)
        self.server = SyncServer()
        self.addCleanup(self.server.stop)

    def test_signing_up_in_the_window_sends_the_document_to_the_server(self):
        driver = WebDriver(self.profile)
        self.addCleanup(driver.quit)
        driver.text_of('[data-testid="habit-count"]')
        habit = {'id': 'water', 'name': 'Вода', 'icon': '💧', 'color': 'sky', 'type': 'build',
                 'goalType': 'daily', 'goalTimes': 1, 'targetValue': 1, 'unit': '',
                 'category': '', 'reminders': [], 'gridWeeks': 0, 'gridCell': 'm', 'order': 0,
                 'createdAt': '2025-01-01', 'archived': False, 'description': ''}
        document = {'version': 1, 'settings': {}, 'entries': {}, 'habits': [habit]}
        driver.execute("localStorage.setItem('vorenta-data-v1', arguments[0]);"
                       "localStorage.setItem('vorenta-updated-at', '1000');"
                       "localStorage.setItem('vorenta-onboarded', '1');",
                       json.dumps(document))
        driver.go('vorenta://app/index.html')
        wait_for(lambda: driver.text_of('[data-testid="habit-count"]') == '1', what='the habit')

        driver.click('.header .icon-btn[aria-label="Аккаунт"]')
        wait_for(lambda: driver.execute(
            'return !!document.querySelector("[data-testid=sign-in-form]")'), what='the form')
        driver.execute(SET_VALUE, 'input[autocomplete="name"]', 'Анна')
        driver.execute(SET_VALUE, '[data-testid="email"]', 'desktop@example.com')
        driver.execute(SET_VALUE, '[data-testid="password"]', 'correct-horse-1')
        driver.click('[data-testid="consent"]')
        driver.click('[data-testid="email-submit"]')
        wait_for(lambda: driver.text_of('[data-testid="sync-status"]') == 'Синхронизировано',
                 what='the first sync')

        token = driver.execute("return localStorage.getItem('vorenta-access');")
        copy = self.server.call('/api/sync', token)
        self.assertEqual(copy['updatedAt'], 1000)
        self.assertEqual([h['name'] for h in copy['data']['habits']], ['Вода'])
        # The header's person button shows that someone is signed in.
        self.assertTrue(driver.execute(
            'return document.querySelector(".header .icon-btn.signed-in") !== null;'))


if __name__ == '__main__':
    unittest.main()
