import { describe, expect, it, vi } from 'vitest';
import { textsEn, textsRu } from '@kernel/i18n';
import { habitRecord } from '../../testing/habits';
import type { Habit, Settings } from '@kernel/types';
import { FIRED_KEY } from './firedReminders';
import {
  NOTIFICATION_ICON,
  requestNotificationPermission,
  sendTestNotification,
  showReminderNotification,
  type NotificationApi,
} from './notifications';
import { CHECK_INTERVAL_MS, checkDueReminders, createReminderScheduler } from './scheduler';

interface Shown {
  title: string;
  body: string;
  icon: string;
}

/** A Notification class that records what it was asked to show. */
function recordingNotifications(permission: string, answer = permission) {
  const shown: Shown[] = [];
  const api = class {
    static permission = permission;
    static requests = 0;
    static async requestPermission() {
      api.requests += 1;
      api.permission = answer;
      return answer;
    }
    constructor(title: string, options: { body: string; icon: string }) {
      shown.push({ title, ...options });
    }
  };
  return { api, shown };
}

class MemorySession {
  readonly items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

const settings = (overrides: Partial<Settings> = {}): Settings => ({
  theme: 'dark',
  lang: 'ru',
  weekStartsMonday: true,
  notificationsEnabled: true,
  motivationEnabled: true,
  showStreaks: true,
  showCardGrid: true,
  gridLabels: true,
  ...overrides,
});

/** A page with one document, a clock at a local time, a session and notifications. */
function page(habits: Habit[], permission = 'granted') {
  let now = new Date(2025, 5, 11, 9, 0, 5).getTime();
  const state = { habits, settings: settings() };
  const { api, shown } = recordingNotifications(permission);
  const session = new MemorySession();
  const deps = {
    read: () => state,
    clock: { nowMs: () => now },
    session,
    notifications: api as NotificationApi,
  };
  return {
    state,
    shown,
    api,
    session,
    deps,
    /** Moves the clock to a local time on 11 June 2025 (or a later day). */
    at(hh: number, mm: number, ss: number, day = 11) {
      now = new Date(2025, 5, day, hh, mm, ss).getTime();
      checkDueReminders(deps);
    },
  };
}

const water = (extra: Partial<Habit> = {}) =>
  habitRecord('h1', {
    name: 'Вода',
    icon: '💧',
    description: '8 стаканов',
    reminders: ['09:00'],
    ...extra,
  });

describe('checkDueReminders', () => {
  it('shows a reminder once in its minute, titled with icon and name', () => {
    const p = page([water()]);
    p.at(9, 0, 5);
    p.at(9, 0, 25);
    p.at(9, 0, 45);
    expect(p.shown).toEqual([{ title: '💧 Вода', body: '8 стаканов', icon: NOTIFICATION_ICON }]);
    expect(JSON.parse(p.session.getItem(FIRED_KEY)!)).toEqual(['h1|2025-06-11|09:00']);
  });

  it('fires again on the next day and never outside its minute', () => {
    const p = page([water()]);
    p.at(8, 59, 55);
    p.at(9, 0, 5);
    p.at(9, 1, 5);
    p.at(9, 0, 5, 12);
    expect(p.shown.map((shown) => shown.title)).toEqual(['💧 Вода', '💧 Вода']);
  });

  it('compares the time as zero-padded text: "9:00" never fires', () => {
    const p = page([water({ reminders: ['9:00', '9:0', ' 09:00'] })]);
    p.at(9, 0, 5);
    expect(p.shown).toEqual([]);
  });

  it('shows a time listed twice once', () => {
    const p = page([water({ reminders: ['09:00', '09:00'] })]);
    p.at(9, 0, 5);
    expect(p.shown).toHaveLength(1);
  });

  it('skips archived habits, and fires again once a habit is unarchived', () => {
    const p = page([water({ archived: true, reminders: ['09:00', '09:01'] })]);
    p.at(9, 0, 5);
    p.state.habits = [water({ archived: false, reminders: ['09:00', '09:01'] })];
    p.at(9, 0, 59);
    p.at(9, 1, 0);
    expect(p.shown).toHaveLength(2);
  });

  it.each([
    ['ru', textsRu.remindersTitle],
    ['en', textsEn.remindersTitle],
    ['de', textsRu.remindersTitle],
  ])('an empty description gives the body remindersTitle in %s', (lang, body) => {
    const p = page([water({ description: '' })]);
    p.state.settings = settings({ lang });
    p.at(9, 0, 5);
    expect(p.shown[0]?.body).toBe(body);
  });

  it('fires a time changed during its minute at the new time', () => {
    const p = page([water()]);
    p.at(9, 0, 5);
    p.state.habits = [water({ reminders: ['09:01'] })];
    p.at(9, 0, 30);
    p.at(9, 1, 5);
    expect(p.shown).toHaveLength(2);
  });

  it.each([
    ['permission not granted', 'default', true],
    ['permission denied', 'denied', true],
    ['notifications switched off', 'granted', false],
  ])('does nothing and asks nothing when %s', (_, permission, enabled) => {
    const p = page([water()], permission);
    p.state.settings = settings({ notificationsEnabled: enabled });
    p.at(9, 0, 5);
    expect(p.shown).toEqual([]);
    expect(p.api.requests).toBe(0);
    expect(p.session.getItem(FIRED_KEY)).toBeNull();
  });

  it('does nothing without a Notification API', () => {
    const p = page([water()]);
    expect(() => checkDueReminders({ ...p.deps, notifications: undefined })).not.toThrow();
  });

  it('does not repeat a reminder after a reload within its minute', () => {
    const p = page([water()]);
    p.at(9, 0, 5);
    // A reloaded page: a new scheduler over the same session storage.
    createReminderScheduler({ ...p.deps, setInterval: () => 0 }).start();
    expect(p.shown).toHaveLength(1);
  });

  it.each(['not json', '{"a":1}', 'null', '[1, "h1|2025-06-11|09:01"]'])(
    'counts an unreadable fired set (%s) as empty',
    (stored) => {
      const p = page([water()]);
      p.session.setItem(FIRED_KEY, stored);
      p.at(9, 0, 5);
      expect(p.shown).toHaveLength(1);
    },
  );

  it('keeps other habits firing when one notification fails', () => {
    const p = page([
      water(),
      habitRecord('h2', { name: 'Чтение', icon: '📚', reminders: ['09:00'] }),
    ]);
    let calls = 0;
    const failingFirst = class {
      static permission = 'granted';
      static requestPermission = async () => 'granted';
      constructor() {
        calls += 1;
        if (calls === 1) throw new Error('refused');
      }
    };
    checkDueReminders({ ...p.deps, notifications: failingFirst });
    expect(calls).toBe(2);
    // The failed one stays recorded and is not retried.
    checkDueReminders({ ...p.deps, notifications: failingFirst });
    expect(calls).toBe(2);
  });
});

describe('createReminderScheduler', () => {
  it('checks at once and then every 20 s, started only once', () => {
    const p = page([water()]);
    const every = vi.fn();
    const scheduler = createReminderScheduler({ ...p.deps, setInterval: every });
    scheduler.start();
    scheduler.start();
    expect(p.shown).toHaveLength(1);
    expect(every).toHaveBeenCalledOnce();
    expect(every.mock.calls[0]?.[1]).toBe(CHECK_INTERVAL_MS);
  });
});

describe('requestNotificationPermission', () => {
  it.each([
    ['granted', 'granted', true, 0],
    ['default', 'granted', true, 1],
    ['default', 'denied', false, 1],
    ['denied', 'denied', false, 1],
  ])('from %s answering %s gives %s', async (permission, answer, result, requests) => {
    const { api } = recordingNotifications(permission, answer);
    expect(await requestNotificationPermission(api)).toBe(result);
    expect(api.requests).toBe(requests);
  });

  it('is false without a Notification API or when the request fails', async () => {
    expect(await requestNotificationPermission(undefined)).toBe(false);
    const failing = class {
      static permission = 'default';
      static requestPermission = () => Promise.reject(new Error('no'));
    };
    expect(await requestNotificationPermission(failing)).toBe(false);
  });
});

describe('sendTestNotification', () => {
  it.each([
    ['ru', textsRu],
    ['en', textsEn],
  ])('shows the app name and the test body in %s once granted', async (_, t) => {
    const { api, shown } = recordingNotifications('default', 'granted');
    expect(await sendTestNotification(api, t)).toBe(true);
    expect(shown).toEqual([{ title: t.appName, body: t.notifTestBody, icon: NOTIFICATION_ICON }]);
  });

  it('shows nothing and answers false when refused', async () => {
    const { api, shown } = recordingNotifications('default', 'denied');
    expect(await sendTestNotification(api, textsRu)).toBe(false);
    expect(shown).toEqual([]);
  });
});

describe('showReminderNotification', () => {
  it('swallows a failing construction and shows nothing without permission', () => {
    const throwing = class {
      static permission = 'granted';
      static requestPermission = async () => 'granted';
      constructor() {
        throw new Error('native side refused');
      }
    };
    expect(() => showReminderNotification(throwing, 'a', 'b')).not.toThrow();
    const { api, shown } = recordingNotifications('denied');
    showReminderNotification(api, 'a', 'b');
    expect(shown).toEqual([]);
  });
});
