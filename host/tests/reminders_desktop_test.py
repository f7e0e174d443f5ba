"""Reminders in the real desktop window: a due reminder reaches the desktop once.

Runs like desktop_test.py, inside a display and a private D-Bus session, with its helpers.
"""

import unittest

import desktop_test as desktop

# A habit reminded at the next minute of the page's own clock, notifications switched on.
SEED_REMINDER = '''
    const now = new Date(Date.now() + 60000);
    const time = String(now.getHours()).padStart(2, '0') + ':' +
                 String(now.getMinutes()).padStart(2, '0');
    const habit = {
      id: 'water', name: 'Пить воду', description: '8 стаканов', icon: '💧', color: 'sky',
      type: 'build', goalType: 'daily', goalTimes: 1, targetValue: 1, unit: '', category: '',
      reminders: [time], gridWeeks: 0, gridCell: 'm', order: 0, createdAt: '2025-01-01',
      archived: false,
    };
    localStorage.setItem('vorenta-data-v1', JSON.stringify({
      version: 1, habits: [habit], entries: {}, settings: { notificationsEnabled: true },
    }));
    localStorage.setItem('vorenta-onboarded', '1');
    return time;
'''


class ReminderDesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = desktop.tempfile.mkdtemp(prefix='vorenta-reminders-')
        cls.daemon = desktop.NotificationDaemon(cls.scratch)

    @classmethod
    def tearDownClass(cls):
        cls.daemon.stop()
        desktop.shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_a_due_reminder_is_shown_once_as_a_desktop_notification(self):
        # Once with the window on screen, once with it unmapped: a hidden page's timers must
        # keep the reminder on time.
        for hidden in (False, True):
            with self.subTest(hidden=hidden):
                self.check_one_reminder(hidden)

    def check_one_reminder(self, hidden):
        profile = desktop.Profile()
        self.addCleanup(profile.remove)
        driver = desktop.WebDriver(profile)
        self.addCleanup(driver.quit)
        due = driver.execute(SEED_REMINDER)
        driver.go('vorenta://app/index.html')
        desktop.wait_for(lambda: driver.text_of('[data-testid="habit-count"]') == '1',
                         what='the seeded habit')
        if hidden:
            window = desktop.wait_for(lambda: desktop.windows_of(driver.program_pid()),
                                      what='the window')[0]
            desktop.run('xdotool', 'windowunmap', '--sync', window)
            desktop.wait_for(lambda: driver.execute('return document.visibilityState;')
                             == 'hidden', what='the page to count as hidden')
        before = len(self.daemon.calls())
        reminders = lambda: [call for call in self.daemon.calls()[before:] if 'Пить воду' in call]
        # Due within the next minute, shown at most 20 s into it.
        call = desktop.wait_for(reminders, timeout=100, interval=0.5, what='the reminder')[0]
        now = desktop.time.localtime()
        self.assertEqual(f'{now.tm_hour:02}:{now.tm_min:02}', due)
        # A check every 20 s, plus the way through the bus.
        self.assertLessEqual(now.tm_sec, 28)
        # The application's installed icon, the title, the body.
        self.assertIn('"ru.vorenta.Vorenta" "💧 Пить воду" "8 стаканов"', call)
        self.assertRegex(call, r'desktop-entry\W+ru\.vorenta\.Vorenta')
        # The two later checks of the same minute show nothing more.
        desktop.time.sleep(45)
        self.assertEqual(len(reminders()), 1)
        if hidden:
            self.assertEqual(driver.execute('return document.visibilityState;'), 'hidden')

if __name__ == '__main__':
    unittest.main(verbosity=2)
