// The server's earlier copies of the document (the ones a push or a restore displaced), with
// their date and habit count; restoring one makes it the account's copy on every device. The
// copy this device had keeps a local backup first, as every takeover does. Another device that
// changes its document later than the restore pushes over it; the restored copy then waits in
// this list like any displaced one.
import { useState } from 'preact/hooks';
import { useAccount } from '@account/account';
import type { HistoryCopy } from '@account/api';
import { authErrorText } from '@account/authErrorText';
import { fill, type TranslationTable } from '@kernel/i18n';
import { backupTime } from '@pieces/dateTime';
import { showToast } from '@pieces/toast';

interface ListedCopy extends HistoryCopy {
  /** Read from the copy itself; null until read, or when it cannot be. */
  habitCount: number | null;
}

const habitCountOf = (data: unknown): number | null => {
  const habits = (data as { habits?: unknown } | null)?.habits;
  return Array.isArray(habits) ? habits.length : null;
};

/** When the copy was replaced (else stored), in ms; the history's moments may be texts. */
const copyMoment = (copy: HistoryCopy): number => {
  const moment = copy.replacedAt ?? copy.storedAt;
  const ms = typeof moment === 'number' ? moment : new Date(moment).getTime();
  return Number.isFinite(ms) ? ms : copy.updatedAt;
};

export function ServerHistory({ t }: { t: TranslationTable }) {
  const { client, sync } = useAccount();
  const [copies, setCopies] = useState<readonly ListedCopy[] | null>(null);
  const [busy, setBusy] = useState(false);

  const load = async () => {
    setBusy(true);
    try {
      const listed = await client.fetchServerHistory();
      let shown: ListedCopy[] = listed.map((copy) => ({ ...copy, habitCount: null }));
      setCopies(shown);
      setBusy(false);
      // The list names no habit count; each copy is read once, one after the other.
      for (const copy of listed) {
        const count = await client.fetchHistoryCopy(copy.id).then(
          (full) => habitCountOf(full.data),
          () => null,
        );
        shown = shown.map((item) => (item.id === copy.id ? { ...item, habitCount: count } : item));
        setCopies(shown);
      }
    } catch (failure) {
      showToast(authErrorText(failure, t));
    } finally {
      setBusy(false);
    }
  };

  const restore = async (id: number) => {
    if (!window.confirm(t.serverHistoryRestoreConfirm)) return;
    setBusy(true);
    try {
      // The restore's answer is the copy itself: taken over at once, so that a local change
      // with a larger stamp is kept as a backup rather than pushed over the restore.
      const taken = sync.takeRestoredCopy(await client.restoreServerCopy(id));
      showToast(taken ? t.serverHistoryRestored : t.serverHistoryNotTaken);
      setCopies(null);
    } catch (failure) {
      showToast(authErrorText(failure, t));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div class="field" data-testid="server-history">
      <div class="field-label">{t.serverHistory}</div>
      <div class="hint methods-hint">{t.serverHistoryHint}</div>
      {copies === null ? (
        <button
          type="button"
          class="btn-secondary"
          data-testid="server-history-show"
          disabled={busy}
          onClick={() => void load()}
        >
          {t.serverHistoryShow}
        </button>
      ) : copies.length === 0 ? (
        <div class="hint">{t.serverHistoryEmpty}</div>
      ) : (
        <ul class="settings-list" data-testid="server-history-list">
          {copies.map((copy) => (
            <li class="settings-row" key={copy.id} data-testid="server-copy">
              <span class="settings-row-text">
                <span class="tabular">{backupTime(copyMoment(copy))}</span>
                {copy.habitCount !== null && (
                  <span class="settings-row-detail">
                    {fill(t.backupHabitCount, { n: copy.habitCount })}
                  </span>
                )}
              </span>
              <button
                type="button"
                class="btn-secondary small"
                disabled={busy}
                onClick={() => void restore(copy.id)}
              >
                {t.backupRestore}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
