// The signed-in account: profile, sign-in methods, sync with the server's earlier copies,
// signing out everywhere, and deleting the account. Each block has its own busy flag.
import { useEffect, useState } from 'preact/hooks';
import { useAccount } from '@account/account';
import type { User } from '@account/api';
import { authErrorText } from '@account/authErrorText';
import type { SyncStatus } from '@account/sync';
import { textsFor, type TextKey, type TranslationTable } from '@kernel/i18n';
import { showToast } from '@pieces/toast';
import { DeleteAccountZone } from './DeleteAccountZone';
import { EmailMethodRow, PhoneMethodRow } from './MethodRows';
import { ProfileBlock } from './ProfileBlock';
import { ServerHistory } from './ServerHistory';

export interface AccountScreenProps {
  lang: string;
  user: User;
  onUserChange: (user: User) => void;
  onSignedOut: () => void;
}

const STATUS_TEXT: Record<SyncStatus, TextKey | null> = {
  idle: null,
  syncing: 'syncStatusSyncing',
  ok: 'syncStatusOk',
  merged: 'syncStatusMerged',
  error: 'syncStatusError',
  'server-full': 'syncStatusServerFull',
};

/** Failures of a sync that the person can put right, with their own text. */
const FAILURE_TEXT: Readonly<Record<string, TextKey>> = { clock_ahead: 'syncErrorClockAhead' };

function SyncRow({ t }: { t: TranslationTable }) {
  const { sync } = useAccount();
  const [status, setStatus] = useState<SyncStatus>(() => sync.getSyncStatus());
  useEffect(() => {
    setStatus(sync.getSyncStatus());
    return sync.subscribeSyncStatus(setStatus);
  }, [sync]);
  const failure = status === 'error' ? sync.failureCode() : null;
  const text =
    failure !== null && Object.hasOwn(FAILURE_TEXT, failure)
      ? FAILURE_TEXT[failure]!
      : STATUS_TEXT[status];
  return (
    <div class="row-gap">
      <button
        type="button"
        class="btn-secondary"
        data-testid="sync-now"
        disabled={status === 'syncing'}
        onClick={() => void sync.runFullSync()}
      >
        {t.syncNow}
      </button>
      {text && (
        <span class="hint-inline" data-testid="sync-status">
          {t[text]}
        </span>
      )}
    </div>
  );
}

function SignOutEverywhere(props: { t: TranslationTable; onSignedOut: () => void }) {
  const { client } = useAccount();
  const [busy, setBusy] = useState(false);
  const signOutEverywhere = async () => {
    setBusy(true);
    try {
      await client.signOutEverywhere();
      props.onSignedOut();
    } catch (failure) {
      showToast(authErrorText(failure, props.t));
    } finally {
      setBusy(false);
    }
  };
  return (
    <button
      type="button"
      class="btn-secondary"
      data-testid="sign-out-everywhere"
      disabled={busy}
      onClick={() => void signOutEverywhere()}
    >
      {props.t.signOutEverywhere}
    </button>
  );
}

export function AccountScreen({ lang, user, onUserChange, onSignedOut }: AccountScreenProps) {
  const t = textsFor(lang);
  return (
    <div class="account-screen" data-testid="account-screen">
      <ProfileBlock user={user} t={t} onUserChange={onUserChange} onSignedOut={onSignedOut} />
      <div class="field methods">
        <div class="field-label">{t.loginMethods}</div>
        <div class="hint methods-hint">{t.loginMethodsHint}</div>
        <EmailMethodRow user={user} t={t} onUserChange={onUserChange} />
        <PhoneMethodRow user={user} t={t} onUserChange={onUserChange} />
      </div>
      <div class="field">
        <div class="field-label">{t.syncSection}</div>
        <SyncRow t={t} />
      </div>
      <ServerHistory t={t} />
      <div class="field">
        <SignOutEverywhere t={t} onSignedOut={onSignedOut} />
      </div>
      <DeleteAccountZone user={user} t={t} onSignedOut={onSignedOut} />
    </div>
  );
}
