// The account window: loads the signed-in user when it opens and shows the account screen, or
// the sign-in form when nobody is signed in or the user could not be loaded.
import { useEffect, useState } from 'preact/hooks';
import { useAccount } from '@account/account';
import type { User } from '@account/api';
import { SignInForm } from './SignInForm';
import { textsFor } from '@kernel/i18n';
import { useServices } from '@kernel/services';
import { DialogFrame } from '@pieces/DialogFrame';
import { AccountScreen } from './AccountScreen';

/** The account screen, opened with `navigation.open({ screen: 'account' })`. */
export function AccountWindow() {
  const { store, navigation } = useServices();
  const { client } = useAccount();
  const lang = store.getSettings().lang;
  const t = textsFor(lang);
  const [loading, setLoading] = useState(() => client.isSignedIn());
  const [user, setUser] = useState<User | null>(null);

  useEffect(() => {
    if (!client.isSignedIn()) return;
    let live = true;
    // Any failure (no network, an ended sign-in) shows the sign-in form.
    client
      .fetchMe()
      .then(
        (me) => {
          if (live) setUser(me);
        },
        () => {},
      )
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [client]);

  return (
    <DialogFrame title={t.account} onClose={() => navigation.close('account')}>
      <div data-testid="account-window">
        {loading ? (
          <div class="hint">…</div>
        ) : user ? (
          <AccountScreen
            lang={lang}
            user={user}
            onUserChange={setUser}
            onSignedOut={() => setUser(null)}
          />
        ) : (
          <SignInForm lang={lang} onSignedIn={setUser} />
        )}
      </div>
    </DialogFrame>
  );
}
