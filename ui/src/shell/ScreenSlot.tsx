// One open screen of the shell's stack, drawn by the component its name is registered with.
// The component's code is fetched on the screen's first opening: if that takes a while a quiet
// notice says the screen is opening (Escape gives up), and if it cannot be fetched a dialog says
// so and offers a reload. Once fetched, a screen opens at once for the rest of the page's life.
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { textsFor } from '@kernel/i18n';
import type { ScreenEntry } from '@kernel/navigation';
import { useServices } from '@kernel/services';
import { DialogFrame } from '@pieces/DialogFrame';
import type { ScreenTable } from './screens';

type AnyScreen = ComponentType<{ entry: ScreenEntry }>;
type AnyLoader = () => Promise<AnyScreen>;

/** Screens whose code has arrived, and fetches under way, by loader. */
const loaded = new Map<AnyLoader, AnyScreen>();
const loading = new Map<AnyLoader, Promise<AnyScreen>>();

function load(loader: AnyLoader): Promise<AnyScreen> {
  let pending = loading.get(loader);
  if (!pending) {
    pending = loader().then(
      (screen) => {
        loaded.set(loader, screen);
        loading.delete(loader);
        return screen;
      },
      (error: unknown) => {
        // A later opening tries again.
        loading.delete(loader);
        throw error;
      },
    );
    loading.set(loader, pending);
  }
  return pending;
}

export interface ScreenSlotProps {
  entry: ScreenEntry;
  screens: ScreenTable;
  /** Reloads the page (the failure dialog's button). */
  reload?: () => void;
}

export function ScreenSlot({ entry, screens, reload = () => location.reload() }: ScreenSlotProps) {
  // The table pairs each name with the loader of the component for exactly that entry.
  const loader = screens[entry.screen] as AnyLoader | undefined;
  const Screen = loader && loaded.get(loader);
  const [failed, setFailed] = useState(false);
  const [, arrived] = useState(0);

  useEffect(() => {
    if (!loader || Screen) return;
    let open = true;
    load(loader).then(
      () => open && arrived((count) => count + 1),
      () => open && setFailed(true),
    );
    return () => {
      open = false;
    };
  }, [loader, Screen]);

  if (!loader) return null;
  if (Screen) return <Screen entry={entry} />;
  return failed ? <ScreenFailed entry={entry} reload={reload} /> : <ScreenOpening entry={entry} />;
}

/** How long a screen may take to arrive before the notice says it is on its way. */
export const OPENING_NOTICE_MS = 300;

function ScreenOpening({ entry }: { entry: ScreenEntry }) {
  const { store, navigation } = useServices();
  const t = textsFor(store.getSettings().lang);
  const [noticed, setNoticed] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setNoticed(true), OPENING_NOTICE_MS);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') navigation.close(entry.screen);
    };
    document.addEventListener('keydown', onKey);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('keydown', onKey);
    };
  }, [navigation, entry.screen]);
  // The live region is there from the start, so the text is announced when it comes.
  return (
    <div class="screen-opening" role="status">
      {noticed && <span>{t.screenLoading}</span>}
    </div>
  );
}

function ScreenFailed({ entry, reload }: { entry: ScreenEntry; reload: () => void }) {
  const { store, navigation } = useServices();
  const t = textsFor(store.getSettings().lang);
  return (
    <DialogFrame title={t.screenLoadFailed} onClose={() => navigation.close(entry.screen)}>
      <p class="screen-failed-text">{t.screenLoadFailedText}</p>
      <div class="dialog-actions">
        <button type="button" class="btn-primary" onClick={reload}>
          {t.screenReload}
        </button>
      </div>
    </DialogFrame>
  );
}
