// Reminder scheduling: the clock check, the permission and the test notification.
export {
  CHECK_INTERVAL_MS,
  checkDueReminders,
  createReminderScheduler,
  startReminders,
} from './scheduler';
export type { ReminderDependencies, ReminderScheduler } from './scheduler';
export {
  NOTIFICATION_ICON,
  pageNotifications,
  requestNotificationPermission,
  sendTestNotification,
  showReminderNotification,
} from './notifications';
export type { NotificationApi } from './notifications';
export { FIRED_KEY } from './firedReminders';
export { remindersStartHook } from './startHook';
