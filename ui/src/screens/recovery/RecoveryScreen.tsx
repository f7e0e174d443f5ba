// Opened at the start when the stored document was damaged: what could be read (it is on the
// list behind), how many stored pieces could not be (kept aside, never overwritten), and the
// local backups, any of which can be added to what was read.
import { useId, useState } from 'preact/hooks';
import { fill, textsFor } from '@kernel/i18n';
import { useServices } from '@kernel/services';
import { DialogFrame } from '@pieces/DialogFrame';
import { showToast } from '@pieces/toast';
import { BackupList } from '@pieces/BackupList';

/** The recovery dialog, opened by the shell with `{ screen: 'recovery' }`. */
export function RecoveryScreen() {
  const { store, navigation } = useServices();
  const t = textsFor(store.getSettings().lang);
  // As loaded: a change made meanwhile stores what was read and leaves the report behind.
  const [damage] = useState(() => store.damage());
  const textId = useId();
  const close = () => navigation.close('recovery');
  if (!damage) return null;
  return (
    <DialogFrame title={t.recoveryTitle} onClose={close} describedBy={textId}>
      <div id={textId} class="recovery-text">
        <p>{fill(t.recoveryRead, { habits: damage.habits, days: damage.days })}</p>
        <p>{fill(t.recoveryUnread, { n: damage.unreadable })}</p>
        {damage.habitsWithoutRecord > 0 && (
          <p>{fill(t.recoveryHidden, { n: damage.habitsWithoutRecord })}</p>
        )}
      </div>
      <section class="settings-block" data-testid="recovery-backups">
        <h3 class="section-title">{t.recoveryRestore}</h3>
        <p class="hint settings-hint-above">{t.recoveryRestoreHint}</p>
        <BackupList
          t={t}
          onAdded={() => {
            showToast(t.recoveryRestored);
            close();
          }}
        />
      </section>
      <div class="dialog-actions">
        <button type="button" class="btn-primary" onClick={close}>
          {t.recoveryKeep}
        </button>
      </div>
    </DialogFrame>
  );
}
