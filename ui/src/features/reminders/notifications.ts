// The page's side of desktop notifications: the permission and showing one. The desktop host
// answers the web Notification API with native notifications; a browser shows its own.

/** The part of the web `Notification` class used here; tests hand in a recording fake. */
export interface NotificationApi {
  readonly permission: NotificationPermission | string;
  requestPermission(): Promise<NotificationPermission | string>;
  new (title: string, options: { body: string; icon: string }): unknown;
}

/** Relative to the page, so the host can map it to the installed application icon. */
export const NOTIFICATION_ICON = './icons/icon-192.png';

/** The page's own Notification API, if it has one. */
export function pageNotifications(): NotificationApi | undefined {
  return typeof Notification === 'function' ? Notification : undefined;
}

const granted = (api: NotificationApi | undefined): api is NotificationApi =>
  api !== undefined && api.permission === 'granted';

/** Shows one notification; nothing without permission, and a failing one is swallowed. */
export function showReminderNotification(
  api: NotificationApi | undefined,
  title: string,
  body: string,
): void {
  if (!granted(api)) return;
  try {
    new api(title, { body, icon: NOTIFICATION_ICON });
  } catch {
    // The native side may refuse; a reminder is not retried.
  }
}

/** True when notifications may be shown, asking only when not yet granted. */
export async function requestNotificationPermission(
  api: NotificationApi | undefined,
): Promise<boolean> {
  if (!api) return false;
  if (api.permission === 'granted') return true;
  try {
    return (await api.requestPermission()) === 'granted';
  } catch {
    return false;
  }
}

/** Asks for the permission when needed and shows the test notification; false when refused. */
export async function sendTestNotification(
  api: NotificationApi | undefined,
  texts: { appName: string; notifTestBody: string },
): Promise<boolean> {
  if (!(await requestNotificationPermission(api))) return false;
  showReminderNotification(api, texts.appName, texts.notifTestBody);
  return true;
}
