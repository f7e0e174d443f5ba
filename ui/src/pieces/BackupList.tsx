// The local backups with a restore button each. Restoring asks first and then imports the copy,
// which keeps the current document as a backup of its own, so a restore can be undone too. After
// a damaged store was read, restoring instead adds the copy to what was read (nothing to ask:
// nothing is lost).
import { useEffect, useState } from 'preact/hooks';
import { useBackups, type BackupReason, type BackupSummary } from '@kernel/backups';
import { fill, type TranslationTable } from '@kernel/i18n';
import { useServices } from '@kernel/services';
import { backupTime } from '@pieces/dateTime';
import { showToast } from '@pieces/toast';

const REASON_TEXT: Record<BackupReason, keyof TranslationTable> = {
  import: 'backupReasonImport',
  sync: 'backupReasonSync',
  restore: 'backupReasonRestore',
  daily: 'backupReasonDaily',
  vacation: 'backupReasonVacation',
  delete: 'backupReasonDelete',
};

export interface BackupListProps {
  t: TranslationTable;
  /** Add the copy to the document instead of replacing it; then this is called. */
  onAdded?: () => void;
}

export function BackupList({ t, onAdded }: BackupListProps) {
  const { store } = useServices();
  const backups = useBackups();
  const [list, setList] = useState<readonly BackupSummary[] | null>(null);

  useEffect(() => {
    let live = true;
    // Copies written close together start overlapping reads; only the latest read is shown,
    // so an earlier one that finishes last cannot bring back a list from before.
    let latest = 0;
    const load = () => {
      const read = ++latest;
      void backups.list().then((items) => {
        if (live && read === latest) setList(items);
      });
    };
    load();
    const unsubscribe = backups.subscribe(load);
    return () => {
      live = false;
      unsubscribe();
    };
  }, [backups]);

  const restore = async (id: number) => {
    if (onAdded) {
      const text = await backups.textOf(id);
      if (text !== null && store.mergeBackup(text)) onAdded();
      else showToast(t.recoveryRestoreFailed);
      return;
    }
    if (!window.confirm(t.backupRestoreConfirm)) return;
    const text = await backups.textOf(id);
    if (text === null || !store.importJson(text, 'restore')) window.alert(t.importError);
  };

  if (list === null) return null;
  if (list.length === 0) return <div class="hint">{t.backupsEmpty}</div>;
  return (
    <ul class="settings-list" data-testid="backup-list">
      {list.map((backup) => (
        <li class="settings-row" key={backup.id} data-testid="backup-row">
          <span class="settings-row-text">
            <span class="tabular">{backupTime(backup.takenAt)}</span>
            <span class="settings-row-detail">
              {t[REASON_TEXT[backup.reason]]} · {fill(t.backupHabitCount, { n: backup.habitCount })}
            </span>
          </span>
          <button type="button" class="btn-secondary small" onClick={() => void restore(backup.id)}>
            {t.backupRestore}
          </button>
        </li>
      ))}
    </ul>
  );
}
