// The one page of the interface: the main list with the stack of screens open over it, the
// theme and language of the root element, and the toasts. It reads the document only through
// the store and re-renders on each of its notifications.
import { useEffect, useLayoutEffect, useMemo, useState } from 'preact/hooks';
import { AccountContext, type Account } from '@account/account';
import { BackupsContext, type Backups } from '@kernel/backups';
import type { Clock } from '@kernel/clock';
import { textsFor } from '@kernel/i18n';
import { AppServicesContext, type AppServices } from '@kernel/services';
import type { StartHook } from '@kernel/startup';
import type { HabitStore } from '@kernel/store';
import { ToastHost, showToast } from '@pieces/toast';
import { MainScreen } from '../screens/main/MainScreen';
import { OtherAppReaderContext, type OtherAppReader } from '../screens/settings/otherAppFile';
import { ScreenSlot } from './ScreenSlot';
import { SCREENS } from './screens';
import { initialStack, stackNavigation, type ScreenStack } from './screenStack';
import { applyTheme } from './theme';

export interface AppShellProps {
  store: HabitStore;
  clock: Clock;
  backups: Backups;
  /** The server client and sync engine; the account button shows whether someone is signed in. */
  account?: Account;
  /** Reads files picked for import from another app (in a worker); by default on the page. */
  importReader?: OtherAppReader;
  /** Start-time work (reminders, sync, the sign-in return, probes): each runs once after the
   * first render, in order. */
  startHooks?: readonly StartHook[];
  /** Called at the start of every render of the shell (test and measurement probes). */
  onRender?: () => void;
}

export function AppShell({
  store,
  clock,
  backups,
  account,
  importReader,
  startHooks = [],
  onRender,
}: AppShellProps) {
  onRender?.();
  const [revision, setRevision] = useState(store.revision());
  const [stack, setStack] = useState<ScreenStack>(() =>
    initialStack(store.isOnboarded(), store.damage() !== null),
  );
  const navigation = useMemo(() => stackNavigation(setStack), []);
  const services = useMemo<AppServices>(
    () => ({ store, clock, navigation }),
    [store, clock, navigation],
  );

  useEffect(() => {
    const sync = () => setRevision(store.revision());
    const unsubscribe = store.subscribe(sync);
    sync(); // a change between the first render and this subscription
    return unsubscribe;
  }, [store]);

  const [signedIn, setSignedIn] = useState(() => account?.client.isSignedIn() ?? false);
  useEffect(() => {
    if (!account) return;
    const follow = () => setSignedIn(account.client.isSignedIn());
    follow();
    return account.client.onSessionChange(follow);
  }, [account]);

  useEffect(
    () =>
      store.onRefused(() => {
        showToast(textsFor(store.getSettings().lang).storageFull);
      }),
    [store],
  );

  useEffect(() => {
    const stops = startHooks.map((hook) => hook({ store, navigation }));
    return () => stops.forEach((stop) => stop?.());
    // Once per mounted shell, like the start sequence they belong to.
  }, []);

  const { lang, theme } = store.getSettings();
  useLayoutEffect(
    () => applyTheme(document.documentElement, theme, window.matchMedia?.bind(window)),
    [theme],
  );
  useLayoutEffect(() => {
    document.documentElement.lang = lang === 'en' ? 'en' : 'ru';
  }, [lang]);

  return (
    <AppServicesContext.Provider value={services}>
      <BackupsContext.Provider value={backups}>
        <AccountContext.Provider value={account ?? null}>
          <OtherAppReaderContext.Provider value={importReader ?? null}>
            <MainScreen revision={revision} signedIn={signedIn} />
            {/* Later entries are drawn above earlier ones. */}
            {stack.map((entry) => (
              <ScreenSlot key={entry.screen} entry={entry} screens={SCREENS} />
            ))}
            <ToastHost />
          </OtherAppReaderContext.Provider>
        </AccountContext.Provider>
      </BackupsContext.Provider>
    </AppServicesContext.Provider>
  );
}
