// What the settings screen needs from outside the store, handed in by the shell so tests can
// record the dialogs, the notification permission and the downloads.
import type { Backups } from '../../backups';
import type { TranslationTable } from '../../i18n';

export interface SettingsServices {
  /** Asks for the notification permission when needed; true when granted. */
  requestNotificationPermission(): Promise<boolean>;
  /** Shows the test notification; false when notifications are not allowed. */
  sendTestNotification(texts: TranslationTable): Promise<boolean>;
  backups: Backups;
  /** The web engine's blocking dialogs. */
  confirm(text: string): boolean;
  alert(text: string): void;
  download(text: string, fileName: string): void;
}
