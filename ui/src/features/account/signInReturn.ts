// The return of a social sign-in: the server sends the window (or, from the desktop window, the
// host's one-shot loopback listener) back to the start page with "oauth" (a refresh token) or
// "oauth_error" in the query.
import type { TranslationTable } from '@kernel/i18n';
import type { ServerClient } from './api';
import type { SyncEngine } from './sync';

export interface SignInReturnDependencies {
  client: Pick<ServerClient, 'completeSocialSignIn'>;
  sync: Pick<SyncEngine, 'runFullSync'>;
  texts: () => TranslationTable;
  showToast: (text: string) => void;
  openAccountWindow: () => void;
}

/** Finishes or reports a social sign-in; gives whether the query carried one. */
export function handleSignInReturn(
  parameters: URLSearchParams,
  { client, sync, texts, showToast, openAccountWindow }: SignInReturnDependencies,
): boolean {
  const token = parameters.get('oauth');
  if (token !== null) {
    client.completeSocialSignIn(token).then(
      (user) => {
        if (!user) {
          showToast(texts().oauthError);
          return;
        }
        showToast(texts().oauthWelcome);
        void sync.runFullSync();
        openAccountWindow();
      },
      // No answer at all: the handed-back token stays stored, so the next call completes it.
      () => showToast(texts().authErrorNetwork),
    );
    return true;
  }
  const error = parameters.get('oauth_error');
  if (error !== null) {
    showToast(error === 'email_taken' ? texts().oauthEmailTaken : texts().oauthError);
    return true;
  }
  return false;
}
