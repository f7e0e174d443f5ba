// Settings services for unit tests: backups in memory, dialogs and downloads recorded, the
// notification permission answered as set.
import { createBackups } from '../backups';
import type { SettingsServices } from '../screens/settings/services';
import { MemorySnapshots } from './backups';

export interface RecordedSettingsServices extends SettingsServices {
  database: MemorySnapshots;
  dialogs: string[];
  downloads: Array<{ text: string; fileName: string }>;
  /** The answer of the next confirmation. */
  confirmAnswer: boolean;
  /** What the permission request answers. */
  permission: boolean;
  tests: number;
}

export function settingsServices(): RecordedSettingsServices {
  const database = new MemorySnapshots();
  const services: RecordedSettingsServices = {
    database,
    dialogs: [],
    downloads: [],
    confirmAnswer: true,
    permission: true,
    tests: 0,
    backups: createBackups({ database, clock: { nowMs: () => Date.now() } }),
    requestNotificationPermission: async () => services.permission,
    sendTestNotification: async () => {
      services.tests += 1;
      return services.permission;
    },
    confirm(text) {
      services.dialogs.push(text);
      return services.confirmAnswer;
    },
    alert(text) {
      services.dialogs.push(text);
    },
    download(text, fileName) {
      services.downloads.push({ text, fileName });
    },
  };
  return services;
}
