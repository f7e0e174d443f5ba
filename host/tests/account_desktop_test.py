"""Signing in from the real desktop window against a local sync server.

The program talks to the server address it was built with (http://127.0.0.1:8787 unless
VORENTA_SERVER_URL said otherwise), so the test starts the real vorenta-server there with a
database in a temporary folder. Runs inside scripts/suites/50-desktop.sh's display and bus.
"""

import http.server
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import unittest
import urllib.request

from desktop_test import BUILD, Profile, StandInBrowser, WebDriver, wait_for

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
        free_to_listen()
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


def free_to_listen():
    host, port = LISTEN.rsplit(':', 1)
    with socket.socket() as probe:
        if probe.connect_ex((host, int(port))) == 0:
            raise AssertionError(f'{LISTEN} is taken; the desktop program talks to it')
    return host, int(port)


class MessengerStandIn:
    """A sync server that offers only the messenger sign-in, on the program's server address.

    The real server does not offer the messenger bot yet; this one answers the sign-in form's
    requests, and confirms the sign-in once the bot's address has reached the browser."""

    BOT = 'https://t.me/vorenta_test_bot?start=t1'

    def __init__(self, confirmed):
        user = {'email': 'tg@example.com', 'name': 'Анна', 'contactEmail': None, 'phone': None}
        answers = {
            ('GET', '/api/auth/oauth'): lambda: {
                'providers': {'vk': False, 'yandex': False, 'google': False}, 'telegram': True},
            ('POST', '/api/auth/telegram/start'): lambda: {'token': 't1', 'botUrl': self.BOT},
            ('POST', '/api/auth/telegram/check'): lambda: (
                {'access': 'a1', 'refresh': 'r1', 'user': user} if confirmed()
                else {'pending': True}),
            ('GET', '/api/me'): lambda: user,
            ('GET', '/api/sync'): lambda: {'data': None, 'updatedAt': 0},
            ('PUT', '/api/sync'): lambda: {'ok': True, 'updatedAt': 0},
        }
        site = self
        self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def cors(self):
                self.send_header('Access-Control-Allow-Origin', self.headers.get('Origin', '*'))
                self.send_header('Access-Control-Allow-Headers', 'Content-Type, Authorization')
                self.send_header('Access-Control-Allow-Methods', 'GET, POST, PUT')

            def do_OPTIONS(self):
                self.send_response(204)
                self.cors()
                self.end_headers()

            def answer(self):
                length = int(self.headers.get('Content-Length') or 0)
                if length:
                    self.rfile.read(length)
                site.requests.append((self.command, self.path))
                answer = answers.get((self.command, self.path))
                body = json.dumps(answer() if answer else {'error': 'not_found'}).encode()
                self.send_response(200 if answer else 404)
                self.cors()
                self.send_header('Content-Type', 'application/json')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_GET = do_POST = do_PUT = answer

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(free_to_listen(), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class MessengerSignInTest(unittest.TestCase):
    def setUp(self):
        self.profile = Profile()
        self.addCleanup(self.profile.remove)

    def test_the_bot_opens_from_a_link_the_user_presses_and_the_sign_in_completes(self):
        browser = StandInBrowser(self.profile)
        server = MessengerStandIn(lambda: MessengerStandIn.BOT in browser.opened())
        self.addCleanup(server.stop)
        driver = WebDriver(self.profile)
        self.addCleanup(driver.quit)
        driver.execute("localStorage.setItem('vorenta-onboarded', '1');")
        driver.go('vorenta://app/index.html')
        driver.click('.header .icon-btn[aria-label="Аккаунт"]')
        wait_for(lambda: driver.execute('return !!document.querySelector(".tg-btn")'),
                 what='the messenger button')
        driver.click('.tg-btn')
        # The window the page opens after the server's answer is no click of the user's: the
        # window drops it, and the form offers the bot as a link instead.
        wait_for(lambda: driver.execute(
            'return !!document.querySelector("[data-testid=tg-open]")'), what='the bot link')
        self.assertNotIn(MessengerStandIn.BOT, browser.opened())
        self.assertEqual(driver.execute(
            'return document.querySelector("[data-testid=tg-open]").href;'), MessengerStandIn.BOT)
        driver.click('[data-testid="tg-open"]')
        wait_for(lambda: MessengerStandIn.BOT in browser.opened(), what='the bot in the browser')
        wait_for(lambda: driver.execute(
            'return !!document.querySelector("[data-testid=account-screen]")'),
            what='the signed-in account')
        self.assertEqual(driver.url(), 'vorenta://app/index.html')
        self.assertEqual(driver.execute("return localStorage.getItem('vorenta-refresh');"), 'r1')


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
