// Probes for the end-to-end tests and the benchmark, loaded only when the address carries
// "e2e". They reach the page through `window.vorentaProbe`.
import { render } from 'preact';
import { burstConfetti } from '@pieces/confetti';
import { DialogFrame } from '@pieces/DialogFrame';
import { showToast } from '@pieces/toast';
import { indexedDbSnapshots, type SnapshotDatabase } from '@kernel/backupDatabase';
import type { Navigation } from '@kernel/navigation';
import type { StartContext } from '@kernel/startup';
import type { HabitStore } from '@kernel/store';
import type { DrivenClock } from './drivenClock';

export interface PageProbe {
  store: HabitStore;
  showToast: typeof showToast;
  burstConfetti: typeof burstConfetti;
  /** Opens a bare dialog frame that closes on request; `closes` counts the requests. */
  openDialog(title: string, wide?: boolean): void;
  closeDialog(): void;
  closeFromDialog(): void;
  closes: number;
  /** Makes the next render of the shell fail, then triggers one. */
  failNextRender(): void;
  /** Renders of the shell so far. */
  renders: number;
  /** The shell's navigation, once it has started. */
  navigation?: Navigation;
  /** The page's clock when the address stopped it ("clock=…"); the test moves it. */
  clock?: DrivenClock;
  /** Opens the backups' IndexedDB store as the page's backups do. */
  backupDatabase(): SnapshotDatabase;
}

declare global {
  interface Window {
    vorentaProbe?: PageProbe;
  }
}

let failArmed = false;

export function onShellRender(): void {
  if (window.vorentaProbe) window.vorentaProbe.renders += 1;
  if (failArmed) {
    failArmed = false;
    throw new Error('Проверочный сбой отрисовки');
  }
}

export function onShellStarted({ navigation }: StartContext): void {
  if (window.vorentaProbe) window.vorentaProbe.navigation = navigation;
}

export function install(store: HabitStore, clock?: DrivenClock): void {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const probe: PageProbe = {
    store,
    clock,
    showToast,
    burstConfetti,
    closes: 0,
    renders: 0,
    openDialog(title, wide = false) {
      render(
        <DialogFrame title={title} wide={wide} onClose={probe.closeFromDialog}>
          <p>{title}</p>
          <button type="button" class="btn-secondary">
            {title}
          </button>
        </DialogFrame>,
        host,
      );
    },
    closeDialog() {
      render(null, host);
    },
    closeFromDialog() {
      probe.closes += 1;
      probe.closeDialog();
    },
    failNextRender() {
      failArmed = true;
      store.updateSettings({});
    },
    backupDatabase: () => indexedDbSnapshots(),
  };
  window.vorentaProbe = probe;
}
