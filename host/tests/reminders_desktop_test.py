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
        profile = desktop.Profile()
        self.addCleanup(profile.remove)
        driver = desktop.WebDriver(profile)
        self.addCleanup(driver.quit)
        driver.execute(SEED_REMINDER)
        driver.go('vorenta://app/index.html')
        desktop.wait_for(lambda: driver.text_of('[data-testid="habit-count"]') == '1',
                         what='the seeded habit')
        before = len(self.daemon.calls())
        reminders = lambda: [call for call in self.daemon.calls()[before:] if 'Пить воду' in call]
        # Due within the next minute, shown at most 20 s into it.
        call = desktop.wait_for(reminders, timeout=100, interval=0.5, what='the reminder')[0]
        self.assertIn('"💧 Пить воду" "8 стаканов"', call)
        self.assertRegex(call, r'desktop-entry\W+ru\.vorenta\.Vorenta')
        # The two later checks of the same minute show nothing more.
        desktop.time.sleep(45)
        self.assertEqual(len(reminders()), 1)


if __name__ == '__main__':
    unittest.main(verbosity=2)
