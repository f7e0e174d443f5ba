// The page's own implementations of what the screens ask of the outside: the web engine's
// blocking dialogs, notifications and downloads. The desktop host answers each of them
// natively (a freedesktop notification, the system file chooser, the download folder).
import {
  pageNotifications,
  requestNotificationPermission,
  sendTestNotification,
} from '../../../reminders';
import type { Backups } from '../backups';
import { downloadText } from '../screens/settings/exportFile';
import type { SettingsServices } from '../screens/settings/services';

export function pageSettingsServices(backups: Backups): SettingsServices {
  return {
    requestNotificationPermission: () => requestNotificationPermission(pageNotifications()),
    sendTestNotification: (texts) => sendTestNotification(pageNotifications(), texts),
    backups,
    confirm: (text) => window.confirm(text),
    alert: (text) => window.alert(text),
    download: downloadText,
  };
}
