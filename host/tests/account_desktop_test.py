"""Signing in from the real desktop window against a local sync server.

The program talks to the server address it was built with (http://127.0.0.1:8787 unless
VORENTA_SERVER_URL said otherwise), so the test starts the real vorenta-server there with a
database in a temporary folder, its messenger bot and social providers played by
vorenta_fake_providers and, where it proves e-mail ownership, its mail gateway by a loopback
receiver. Runs inside scripts/suites/50-desktop.sh's display and bus, and its
network of its own where the machine allows one, so other runs never hold the address.
"""

import http.client
import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import unittest
import urllib.error
import urllib.parse
import urllib.request

import stand_in_browser
from desktop_test import BUILD, Profile, StandInBrowser, WebDriver, wait_for

SERVER = os.path.join(BUILD, 'server', 'vorenta-server')
FAKES = os.path.join(BUILD, 'server', 'vorenta_fake_providers')
LISTEN = os.environ.get('VORENTA_DESKTOP_SERVER_LISTEN', '127.0.0.1:8787')

SET_VALUE = '''
    const input = document.querySelector(arguments[0]);
    input.value = arguments[1];
    input.dispatchEvent(new Event('input', {bubbles: true}));
'''

DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def post(address, body, headers=None):
    request = urllib.request.Request(
        address,
        data=json.dumps(body).encode(),
        method='POST',
        headers={'Content-Type': 'application/json', **(headers or {})},
    )
    with DIRECT.open(request, timeout=10) as answer:
        return json.load(answer)


class FakeProviders:
    """vorenta_fake_providers: the Bot API and VK ID, Yandex and Google on a loopback port."""

    def __init__(self):
        self.process = subprocess.Popen(
            [FAKES], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True
        )
        line = self.process.stdout.readline()
        if not line.startswith('listening on '):
            raise AssertionError(f'the fake providers did not start: {line!r}')
        self.base = line.split()[-1]
        self.settings = {}
        for line in iter(self.process.stdout.readline, '\n'):
            name, _, value = line.rstrip('\n').partition('=')
            self.settings[name] = value

    def confirm_bot(self, token, user_id, first_name, user_name=''):
        """The messenger user presses Start, then the button of the bot's question."""
        return post(
            self.base + '/control/telegram/confirm',
            {'token': token, 'userId': user_id, 'firstName': first_name, 'userName': user_name},
        )

    def set_user(self, provider, subject, email, name):
        post(
            self.base + '/control/user',
            {'provider': provider, 'subject': subject, 'email': email, 'name': name},
        )

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class MailGateway:
    """The operator's mail gateway on a loopback port: keeps every message posted to it."""

    def __init__(self):
        mails = self.mails = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
                mails.append(json.loads(body))
                self.send_response(200)
                self.send_header('Content-Length', '0')
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.url = f'http://127.0.0.1:{self.server.server_address[1]}/send'
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def code_to(self, address, seen=0):
        """The code in the newest mail to `address`, once more than `seen` have come."""
        wait_for(
            lambda: len([m for m in self.mails if m['to'] == address]) > seen,
            what=f'a mail to {address}',
        )
        mail = [m for m in self.mails if m['to'] == address][-1]
        return re.search(r'\d{6}', mail['subject']).group(0)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class SyncServer:
    """The real sync server on the address the program was built with, signing in through the
    fake bot and providers; `settings` adds VORENTA_… variables."""

    def __init__(self, settings=None):
        free_to_listen()
        self.fakes = FakeProviders()
        self.folder = tempfile.mkdtemp(prefix='vorenta-sync-')
        self.base = f'http://{LISTEN}'
        environment = {
            'PATH': os.environ.get('PATH', '/usr/bin:/bin'),
            'VORENTA_PUBLIC_URL': self.base,
            **self.fakes.settings,
            **(settings or {}),
        }
        self.process = subprocess.Popen(
            [
                SERVER,
                f'--listen={LISTEN}',
                f'--database=sqlite:{self.folder}/vorenta.db',
                '--password-memory-kib=8192',
                '--password-passes=1',
                '--threads=1',
            ],
            env=environment,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            text=True,
        )
        line = self.process.stdout.readline()
        if 'listening on' not in line:
            self.fakes.stop()
            raise AssertionError(f'the sync server did not start: {line!r}')

    def call(self, path, token):
        request = urllib.request.Request(
            self.base + path, headers={'Authorization': f'Bearer {token}'}
        )
        with DIRECT.open(request, timeout=10) as answer:
            return json.load(answer)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        self.fakes.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def free_to_listen():
    host, port = LISTEN.rsplit(':', 1)
    with socket.socket() as probe:
        if probe.connect_ex((host, int(port))) == 0:
            raise AssertionError(f'{LISTEN} is taken; the desktop program talks to it')


def present(driver, selector):
    return driver.execute('return !!document.querySelector(arguments[0]);', selector)


class SignInTest(unittest.TestCase):
    """The messenger bot and a social provider, each through the user's browser."""

    def setUp(self):
        self.profile = Profile()
        self.addCleanup(self.profile.remove)
        self.server = SyncServer()
        self.addCleanup(self.server.stop)

    def open_sign_in_form(self, browser):
        driver = WebDriver(self.profile)
        self.addCleanup(driver.quit)
        driver.execute("localStorage.setItem('vorenta-onboarded', '1');")
        driver.go('vorenta://app/index.html')
        driver.click('.header .icon-btn[aria-label="Аккаунт"]')
        # The server offers the bot and the providers once its answer is in.
        wait_for(lambda: present(driver, '.tg-btn'), what='the messenger button')
        return driver

    def assert_signed_in_as(self, driver, name, identifier):
        wait_for(
            lambda: present(driver, '[data-testid="account-screen"]'), what='the signed-in account'
        )
        self.assertIn(name, driver.text_of('[data-testid="profile-name"]'))
        self.assertEqual(driver.text_of('.profile-id'), identifier)
        # The stored sign-in is the server's own.
        token = driver.execute("return localStorage.getItem('vorenta-access');")
        self.assertEqual(self.server.call('/api/me', token)['email'], identifier)
        wait_for(
            lambda: driver.text_of('[data-testid="sync-status"]') == 'Синхронизировано',
            what='the first sync',
        )
        self.assertEqual(driver.url(), 'vorenta://app/index.html')

    def test_the_bot_opens_from_a_link_the_user_presses_and_the_sign_in_completes(self):
        browser = StandInBrowser(self.profile)
        driver = self.open_sign_in_form(browser)
        driver.click('.tg-btn')
        # The window the page opens after the server's answer is no click of the user's: the
        # window drops it, and the form offers the bot as a link instead.
        wait_for(lambda: present(driver, '[data-testid="tg-open"]'), what='the bot link')
        link = driver.execute('return document.querySelector("[data-testid=tg-open]").href;')
        self.assertRegex(link, r'^https://t\.me/vorenta_fake_bot\?start=[\w-]+$')
        self.assertEqual(browser.opened(), [])
        driver.click('[data-testid="tg-open"]')
        wait_for(lambda: link in browser.opened(), what='the bot in the browser')

        token = urllib.parse.parse_qs(urllib.parse.urlsplit(link).query)['start'][0]
        question = self.server.fakes.confirm_bot(token, 4242, 'Анна', 'anna_tg')['message']
        # The bot's question names the program that asked.
        self.assertIn('приложение Ворента, Linux', question)
        self.assert_signed_in_as(driver, 'Анна', '@anna_tg')

    def test_a_provider_signs_in_through_the_browser_and_the_window_finishes_it(self):
        browser = StandInBrowser(self.profile, follow=True)
        self.server.fakes.set_user('google', 'g-desktop', 'anna@example.org', 'Анна Гугл')
        driver = self.open_sign_in_form(browser)
        self.assertNotIn(
            'off',
            driver.execute(
                'return document.querySelector("[data-testid=oauth-google]").className;'
            ),
        )
        driver.click('[data-testid="oauth-google"]')

        start = f'{self.server.base}/api/auth/oauth/google/start?return_to='
        opened = wait_for(browser.opened, what='the start address in the browser')
        self.assertEqual(len(opened), 1)
        self.assertTrue(opened[0].startswith(start), opened[0])
        self.assertRegex(
            opened[0], r'&code_challenge=[\w-]{43}&code_challenge_method=S256' r'&state=[\w-]{22}$'
        )
        # Through the provider's page and the server's callback to the window's listener.
        page = wait_for(browser.pages, what='the browser to arrive')[0]
        self.assertRegex(page, r'^http://127\.0\.0\.1:\d+/[0-9a-f]{32}\?oauth=\S+ 200 ')
        self.assertIn('можно закрыть', page)
        self.assert_signed_in_as(driver, 'Анна Гугл', 'anna@example.org')


def listener_of(start_address):
    """The return address and the state a start address names."""
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(start_address).query)
    return urllib.parse.urlsplit(query['return_to'][0]), query['state'][0]


def deliver(listener, query, host=None):
    """A request of another program to the window's listener; gives the status."""
    connection = http.client.HTTPConnection(listener.hostname, listener.port, timeout=10)
    try:
        connection.putrequest(
            'GET', f'{listener.path}?{urllib.parse.urlencode(query)}', skip_host=True
        )
        connection.putheader('Host', host or listener.netloc)
        connection.endheaders()
        return connection.getresponse().status
    finally:
        connection.close()


def handed_back_token(server_base):
    """What another program gets by a sign-in of its own, started with a challenge of its own
    and sent back to a listener of its own: an `oauth` token."""
    back = 'http://127.0.0.1:9/attacker'

    class Stop(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, request, answer, code, message, headers, address):
            if address.startswith(back):
                raise urllib.error.HTTPError(address, code, 'arrived', headers, None)
            return super().redirect_request(request, answer, code, message, headers, address)

    opener = urllib.request.build_opener(
        urllib.request.ProxyHandler({}), Stop(), urllib.request.HTTPCookieProcessor()
    )
    start = f'{server_base}/api/auth/oauth/google/start?' + urllib.parse.urlencode(
        {
            'return_to': back,
            'code_challenge': 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
            'code_challenge_method': 'S256',
        }
    )
    try:
        opener.open(start, timeout=10)
    except urllib.error.HTTPError as arrived:
        return urllib.parse.parse_qs(urllib.parse.urlsplit(arrived.filename).query)['oauth'][0]
    raise AssertionError('the attacker\'s sign-in did not come back')


class ForgedReturnTest(unittest.TestCase):
    """What other programs on the machine can send the window's one-shot listener."""

    def setUp(self):
        self.profile = Profile()
        self.addCleanup(self.profile.remove)
        self.server = SyncServer()
        self.addCleanup(self.server.stop)
        self.browser = StandInBrowser(self.profile)
        driver = WebDriver(self.profile)
        self.addCleanup(driver.quit)
        driver.execute("localStorage.setItem('vorenta-onboarded', '1');")
        driver.go('vorenta://app/index.html')
        driver.click('.header .icon-btn[aria-label="Аккаунт"]')
        wait_for(lambda: present(driver, '.tg-btn'), what='the messenger button')
        self.driver = driver
        self.server.fakes.set_user('google', 'g-owner', 'owner@example.org', 'Хозяйка')
        driver.click('[data-testid="oauth-google"]')
        self.start = wait_for(self.browser.opened, what='the start address in the browser')[0]
        self.listener, self.state = listener_of(self.start)

    def toasts(self):
        return self.driver.execute(
            'return [...document.querySelectorAll(".toast")].map((t) => t.textContent);'
        )

    def test_a_result_without_its_state_or_on_another_host_is_refused(self):
        attacker = handed_back_token(self.server.base)
        for what, query, host in (
            ('no state', {'oauth': attacker}, None),
            ('a guessed state', {'oauth': attacker, 'state': 'guess'}, None),
            ('another host', {'oauth': attacker, 'state': self.state}, 'evil.example'),
            (
                'a rebinding name',
                {'oauth': attacker, 'state': self.state},
                f'localhost:{self.listener.port}',
            ),
        ):
            with self.subTest(what):
                self.assertEqual(deliver(self.listener, query, host), 404)
        # The window took none of them and the listener still waits: the browser's real return
        # arrives and signs the owner in.
        self.assertEqual(self.driver.url(), 'vorenta://app/index.html')
        self.assertIsNone(self.driver.execute("return localStorage.getItem('vorenta-refresh');"))
        # Loaded as the user's browser loads it, through the provider and the server's callback.
        final, status, _ = stand_in_browser.follow(self.start)
        self.assertEqual(status, 200, final)
        wait_for(
            lambda: present(self.driver, '[data-testid="account-screen"]'),
            what='the owner signed in',
        )
        self.assertEqual(self.driver.text_of('.profile-id'), 'owner@example.org')

    def test_a_token_forged_with_the_listeners_own_state_is_worth_nothing(self):
        # Another program read the start address (the browser's command line shows it), so it
        # knows the state; it hands the window a token of its own account.
        attacker = handed_back_token(self.server.base)
        self.assertEqual(deliver(self.listener, {'oauth': attacker, 'state': self.state}), 200)
        wait_for(
            lambda: 'Не удалось войти через соцсеть. Попробуйте ещё раз' in self.toasts(),
            what='the sign-in to fail',
        )
        # The window has the verifier, the token was made for another: nobody is signed in, and
        # nothing of this device went to the other account.
        self.assertIsNone(self.driver.execute("return localStorage.getItem('vorenta-refresh');"))
        self.assertEqual(self.driver.url(), 'vorenta://app/index.html')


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
        habit = {
            'id': 'water',
            'name': 'Вода',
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
            'order': 0,
            'createdAt': '2025-01-01',
            'archived': False,
            'description': '',
        }
        document = {'version': 1, 'settings': {}, 'entries': {}, 'habits': [habit]}
        driver.execute(
            "localStorage.setItem('vorenta-data-v1', arguments[0]);"
            "localStorage.setItem('vorenta-updated-at', '1000');"
            "localStorage.setItem('vorenta-onboarded', '1');",
            json.dumps(document),
        )
        driver.go('vorenta://app/index.html')
        wait_for(lambda: driver.text_of('[data-testid="habit-count"]') == '1', what='the habit')

        driver.click('.header .icon-btn[aria-label="Аккаунт"]')
        wait_for(
            lambda: driver.execute('return !!document.querySelector("[data-testid=sign-in-form]")'),
            what='the form',
        )
        driver.execute(SET_VALUE, 'input[autocomplete="name"]', 'Анна')
        driver.execute(SET_VALUE, '[data-testid="email"]', 'desktop@example.com')
        driver.execute(SET_VALUE, '[data-testid="password"]', 'correct-horse-1')
        driver.click('[data-testid="consent"]')
        driver.click('[data-testid="email-submit"]')
        wait_for(
            lambda: driver.text_of('[data-testid="sync-status"]') == 'Синхронизировано',
            what='the first sync',
        )

        token = driver.execute("return localStorage.getItem('vorenta-access');")
        copy = self.server.call('/api/sync', token)
        self.assertEqual(copy['updatedAt'], 1000)
        self.assertEqual([h['name'] for h in copy['data']['habits']], ['Вода'])
        # The header's person button shows that someone is signed in.
        self.assertTrue(
            driver.execute('return document.querySelector(".header .icon-btn.signed-in") !== null;')
        )


class MailedCodeDesktopTest(unittest.TestCase):
    """A server that proves e-mail ownership: the window's code steps, in the real web view."""

    def setUp(self):
        self.profile = Profile()
        self.addCleanup(self.profile.remove)
        self.mail = MailGateway()
        self.addCleanup(self.mail.stop)
        # Trusting X-Forwarded-For lets the test make accounts as from another network.
        self.server = SyncServer(
            {
                'VORENTA_MAIL_GATEWAY': self.mail.url,
                'VORENTA_TRUST_FORWARDED_FOR': '1',
                'VORENTA_SMS_TEST_MODE': '1',
            }
        )
        self.addCleanup(self.server.stop)
        self.driver = WebDriver(self.profile)
        self.addCleanup(self.driver.quit)
        self.driver.execute("localStorage.setItem('vorenta-onboarded', '1');")
        self.driver.go('vorenta://app/index.html')
        self.driver.click('.header .icon-btn[aria-label="Аккаунт"]')
        wait_for(lambda: present(self.driver, '[data-testid="sign-in-form"]'), what='the form')

    def fill(self, test_id, value):
        self.driver.execute(SET_VALUE, f'[data-testid="{test_id}"]', value)

    def signed_in(self):
        return self.driver.text_of('[data-testid="sync-status"]') == 'Синхронизировано'

    def test_signing_up_takes_the_code_mailed_to_the_address(self):
        self.fill('email', 'mailed@example.com')
        self.fill('password', 'correct-horse-1')
        self.driver.click('[data-testid="consent"]')
        self.driver.click('[data-testid="email-submit"]')
        wait_for(lambda: present(self.driver, '[data-testid="email-code"]'), what='the code step')
        self.assertIn('mailed@example.com', self.driver.text_of('[data-testid="email-code-step"]'))
        self.fill('email-code', self.mail.code_to('mailed@example.com'))
        self.driver.click('[data-testid="email-confirm"]')
        wait_for(self.signed_in, what='the first sync')

    def test_a_forgotten_password_is_reset_by_the_mailed_code(self):
        # The account was made on another device, on another network.
        elsewhere = {'X-Forwarded-For': '198.51.100.40'}
        started = post(
            self.server.base + '/api/auth/register',
            {'email': 'reset@example.com', 'password': 'old-horse-1'},
            elsewhere,
        )
        post(
            self.server.base + '/api/auth/register/confirm',
            {
                'registration': started['registration'],
                'code': self.mail.code_to('reset@example.com'),
            },
            elsewhere,
        )
        self.driver.click('[data-testid="sign-in-mode"] button:nth-child(2)')
        self.fill('email', 'reset@example.com')
        self.driver.click('[data-testid="forgot-password"]')
        self.driver.click('[data-testid="reset-send"]')
        wait_for(lambda: present(self.driver, '[data-testid="reset-code"]'), what='the code step')
        self.fill('reset-code', self.mail.code_to('reset@example.com', seen=1))
        self.fill('reset-password', 'new-horse-1')
        self.driver.click('[data-testid="reset-save"]')
        wait_for(self.signed_in, what='the sign-in with the new password')
        signed = post(
            self.server.base + '/api/auth/login',
            {'email': 'reset@example.com', 'password': 'new-horse-1'},
        )
        self.assertIn('access', signed)


if __name__ == '__main__':
    unittest.main()
