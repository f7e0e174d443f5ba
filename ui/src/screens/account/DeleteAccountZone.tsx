// Deleting the account: the server's data goes, the habits stay on this device. An account
// with a password confirms with it; one with only a phone confirms with a fresh code sent there;
// one of the messenger or a provider alone confirms there (StepUp.tsx).
import { useState } from 'preact/hooks';
import { useAccount } from '@account/account';
import type { User } from '@account/api';
import { authErrorText } from '@account/authErrorText';
import { isLongEnoughPassword } from '@account/typedValues';
import type { TranslationTable } from '@kernel/i18n';
import { TextField } from '@pieces/TextField';
import { showToast } from '@pieces/toast';
import { EMPTY_STEP_UP, StepUpField, stepUpKind, stepUpProof, type StepUpState } from './StepUp';

export interface DeleteAccountZoneProps {
  user: User;
  t: TranslationTable;
  onSignedOut: () => void;
}

export function DeleteAccountZone({ user, t, onSignedOut }: DeleteAccountZoneProps) {
  const { client } = useAccount();
  const [expanded, setExpanded] = useState(false);
  const [password, setPassword] = useState('');
  const [stepUp, setStepUp] = useState<StepUpState>(EMPTY_STEP_UP);
  const [busy, setBusy] = useState(false);
  const kind = stepUpKind(user);
  // The password is typed in its own field here; a code or a confirmation comes from StepUp.
  const proof =
    kind === 'password' ? { password } : stepUpProof(user, stepUp, client.stepUpFor('delete'));
  const ready = !busy && proof !== null && (kind !== 'password' || isLongEnoughPassword(password));

  const remove = async () => {
    if (!proof || 'currentPassword' in proof) return;
    setBusy(true);
    try {
      await client.deleteServerAccount(proof);
      showToast(t.deleteAccountDone);
      onSignedOut();
    } catch (failure) {
      showToast(authErrorText(failure, t));
    } finally {
      setBusy(false);
    }
  };

  if (!expanded) {
    return (
      <div class="field danger-zone">
        <button
          type="button"
          class="btn-danger"
          data-testid="delete-account"
          onClick={() => setExpanded(true)}
        >
          {t.deleteAccount}
        </button>
      </div>
    );
  }
  return (
    <div class="field danger-zone">
      <div class="hint danger-hint">
        {kind === 'password' ? t.deleteAccountConfirm : t.deleteAccountConfirmNoPw}
      </div>
      {kind !== 'password' && (
        <StepUpField user={user} t={t} purpose="delete" value={stepUp} onChange={setStepUp} />
      )}
      <div class="row-gap">
        {kind === 'password' && (
          <TextField
            type="password"
            class="delete-password"
            autoComplete="current-password"
            aria-label={t.password}
            autoFocus
            data-testid="delete-password"
            value={password}
            onValue={setPassword}
          />
        )}
        <button
          type="button"
          class="btn-danger"
          data-testid="delete-confirm"
          disabled={!ready}
          onClick={() => void remove()}
        >
          {t.delete}
        </button>
        <button
          type="button"
          class="btn-secondary"
          onClick={() => {
            setExpanded(false);
            setPassword('');
          }}
        >
          {t.cancel}
        </button>
      </div>
    </div>
  );
}
