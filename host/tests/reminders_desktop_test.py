"""Reminders in the real desktop window: a due reminder reaches the desktop once.

Runs like desktop_test.py, inside a display and a private D-Bus session, with its helpers. The
program here embeds the interface's test build (vorenta_test_window), whose page starts with its
clock stopped at the time in its address and moves only when the test moves it: the reminders'
checks (every 20 s) run as that time passes, so no test waits for a real minute. That a hidden
window's real timers keep their pace is desktop_test.py's own check.
"""

import os
import unittest

import desktop_test as desktop

PROGRAM = os.path.join(desktop.BUILD, 'host', 'vorenta_test_window')
# The page's clock starts 10 s before the water's reminder; the checks run at :10, :30 and :50
# of each minute from then on.
START = '2025-06-11T08:59:50'

# "Пить воду" reminded at 09:00 and a marker at 09:01, notifications switched on.
SEED_REMINDERS = '''
    const habit = (id, order, name, description, time) => ({
      id, name, description, icon: '💧', color: 'sky', type: 'build', goalType: 'daily',
      goalTimes: 1, targetValue: 1, unit: '', category: '', reminders: [time], gridWeeks: 0,
      gridCell: 'm', order, createdAt: '2025-01-01', archived: false,
    });
    localStorage.setItem('vorenta-data-v1', JSON.stringify({
      version: 1, entries: {}, settings: { notificationsEnabled: true },
      habits: [habit('water', 0, 'Пить воду', '8 стаканов', '09:00'),
               habit('marker', 1, 'Метка', 'следующая минута', '09:01')],
    }));
    localStorage.setItem('vorenta-onboarded', '1');
'''
ADVANCE = 'window.vorentaProbe.clock.advance(arguments[0]);'


class ReminderDesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(PROGRAM):
            raise AssertionError(f'no {PROGRAM}: `make test` builds it (after `make ui-e2e`)')
        cls.scratch = desktop.tempfile.mkdtemp(prefix='vorenta-reminders-')
        cls.daemon = desktop.NotificationDaemon(cls.scratch)

    @classmethod
    def tearDownClass(cls):
        cls.daemon.stop()
        desktop.shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_a_due_reminder_is_shown_once_as_a_desktop_notification(self):
        # Once with the window on screen, once with it unmapped: a hidden page still notifies.
        for hidden in (False, True):
            with self.subTest(hidden=hidden):
                self.check_one_reminder(hidden)

    def check_one_reminder(self, hidden):
        profile = desktop.Profile()
        self.addCleanup(profile.remove)
        driver = desktop.WebDriver(profile, binary=PROGRAM)
        self.addCleanup(driver.quit)
        driver.execute(SEED_REMINDERS)
        driver.go(f'vorenta://app/index.html?e2e&clock={START}')
        desktop.wait_for(
            lambda: driver.text_of('[data-testid="habit-count"]') == '2', what='the seeded habits'
        )
        # The reminders' checks run on the page's clock once the shell has started them.
        desktop.wait_for(
            lambda: driver.execute('return window.vorentaProbe.clock.repeats();') > 0,
            what='the reminders to start',
        )
        if hidden:
            window = desktop.wait_for(
                lambda: desktop.windows_of(driver.program_pid()), what='the window'
            )[0]
            desktop.run('xdotool', 'windowunmap', '--sync', window)
            desktop.wait_for(
                lambda: driver.execute('return document.visibilityState;') == 'hidden',
                what='the page to count as hidden',
            )
        before = len(self.daemon.calls())

        def shown(name):
            return [call for call in self.daemon.calls()[before:] if name in call]

        # 08:59:50 → 09:00:10: the first check of the reminder's minute shows it.
        driver.execute(ADVANCE, 20_000)
        call = desktop.wait_for(lambda: shown('Пить воду'), what='the reminder')[0]
        # The application's installed icon, the title, the body.
        self.assertIn('"ru.vorenta.Vorenta" "💧 Пить воду" "8 стаканов"', call)
        self.assertRegex(call, r'desktop-entry\W+ru\.vorenta\.Vorenta')
        # The minute's two later checks, then the next minute's first, which shows the marker:
        # the notifications travel one path in order, so a repeat would have come before it.
        driver.execute(ADVANCE, 60_000)
        desktop.wait_for(lambda: shown('Метка'), what="the next minute's reminder")
        self.assertEqual(len(shown('Пить воду')), 1)
        if hidden:
            self.assertEqual(driver.execute('return document.visibilityState;'), 'hidden')


if __name__ == '__main__':
    unittest.main(verbosity=2)
