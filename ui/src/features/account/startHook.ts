// The account joins the page once its first screen is drawn: the sync engine starts (with a
// first full sync when signed in), the stored user record is refreshed, and a social sign-in's
// return is finished, its parameters then dropped from the address so a reload does not repeat it.
import { textsFor } from '@kernel/i18n';
import type { StartHook } from '@kernel/startup';
import { showToast } from '@pieces/toast';
import type { Account } from './account';
import { handleSignInReturn } from './signInReturn';

export function accountStartHook({ client, sync }: Account): StartHook {
  return ({ store, navigation }) => {
    sync.startSyncEngine();
    if (client.isSignedIn()) client.fetchMe().catch(() => {});
    const found = handleSignInReturn(new URLSearchParams(window.location.search), {
      client,
      sync,
      texts: () => textsFor(store.getSettings().lang),
      showToast,
      openAccountWindow: () => navigation.open({ screen: 'account' }),
    });
    if (found) window.history.replaceState(window.history.state, '', window.location.pathname);
  };
}
