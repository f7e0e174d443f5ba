// The profile: the photo (or an initial on a colour of its own), the name with its editor, the
// identifier, since when the account exists, and signing out.
import { useRef, useState } from 'preact/hooks';
import { useAccount } from '@account/account';
import type { User } from '@account/api';
import { authErrorText } from '@account/authErrorText';
import { isAcceptableName } from '@account/typedValues';
import { toDayKey } from '@kernel/dates';
import type { TranslationTable } from '@kernel/i18n';
import { dayMonthYear } from '@pieces/dateTime';
import { TextField } from '@pieces/TextField';
import { showToast } from '@pieces/toast';
import { avatarHue, avatarInitial, resizeAvatar } from './avatar';

export interface ProfileBlockProps {
  user: User;
  t: TranslationTable;
  onUserChange: (user: User) => void;
  onSignedOut: () => void;
}

/** The creation date as day.month.year; today when the server gave none it can read. */
export function sinceText(since: User['since']): string {
  const ms = since === undefined ? Number.NaN : new Date(since).getTime();
  const day = toDayKey(Number.isFinite(ms) ? ms : Date.now());
  const [year, month, date] = day.split('-').map(Number) as [number, number, number];
  return dayMonthYear(new Date(year, month - 1, date));
}

export function ProfileBlock({ user, t, onUserChange, onSignedOut }: ProfileBlockProps) {
  const { client } = useAccount();
  const [busy, setBusy] = useState(false);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  const picker = useRef<HTMLInputElement>(null);

  const run = async (action: () => Promise<void>): Promise<void> => {
    setBusy(true);
    try {
      await action();
    } catch (failure) {
      showToast(authErrorText(failure, t));
    } finally {
      setBusy(false);
    }
  };

  const pickPhoto = (input: HTMLInputElement) => {
    const file = input.files?.[0];
    input.value = ''; // the same file can be picked again
    if (!file) return;
    void run(async () => {
      onUserChange(await client.updateProfile({ avatar: await resizeAvatar(file) }));
      showToast(t.profileSaved);
    });
  };

  const saveName = () =>
    void run(async () => {
      onUserChange(await client.updateProfile({ name: draft.trim() }));
      setEditing(false);
      showToast(t.profileSaved);
    });

  const hueSource = user.name ? user.name : (user.email ?? '');
  return (
    <div class="profile-block">
      <div class="profile-row">
        <button
          type="button"
          class="avatar"
          title={t.profileChangePhoto}
          aria-label={t.profileChangePhoto}
          data-testid="avatar"
          disabled={busy}
          style={user.avatar ? undefined : { background: `hsl(${avatarHue(hueSource)}, 42%, 46%)` }}
          onClick={() => picker.current?.click()}
        >
          {user.avatar ? <img src={user.avatar} alt="" /> : avatarInitial(user.name, user.email)}
        </button>
        <input
          ref={picker}
          type="file"
          accept="image/*"
          hidden
          data-testid="avatar-file"
          onChange={(event) => pickPhoto(event.currentTarget)}
        />
        <div class="profile-info">
          {editing ? (
            <div class="profile-edit">
              <TextField
                placeholder={t.profileNamePlaceholder}
                aria-label={t.profileName}
                autoFocus
                data-testid="name-input"
                value={draft}
                onValue={setDraft}
                onKeyDown={(event) => {
                  if (event.key !== 'Enter') return;
                  event.preventDefault();
                  if (!busy && isAcceptableName(draft)) saveName();
                }}
              />
              <button
                type="button"
                class="btn-primary small"
                data-testid="name-save"
                disabled={busy || !isAcceptableName(draft)}
                onClick={saveName}
              >
                {t.save}
              </button>
            </div>
          ) : (
            <div class="profile-name" data-testid="profile-name">
              {user.name ? user.name : t.profileNoName}{' '}
              <button
                type="button"
                class="icon-btn small"
                title={t.change}
                aria-label={t.change}
                data-testid="name-edit"
                onClick={() => {
                  setDraft(user.name ?? '');
                  setEditing(true);
                }}
              >
                ✎
              </button>
            </div>
          )}
          <div class="profile-id">{user.email}</div>
          <div class="profile-since">
            {t.profileSince} {sinceText(user.since)}
            {user.avatar && (
              <>
                {' · '}
                <button
                  type="button"
                  class="link-btn"
                  data-testid="remove-photo"
                  disabled={busy}
                  onClick={() =>
                    void run(async () => {
                      onUserChange(await client.updateProfile({ avatar: null }));
                    })
                  }
                >
                  {t.profileRemovePhoto}
                </button>
              </>
            )}
          </div>
        </div>
        <button
          type="button"
          class="btn-secondary"
          data-testid="sign-out"
          onClick={() => void client.signOut().then(onSignedOut)}
        >
          {t.signOut}
        </button>
      </div>
    </div>
  );
}
