// The return of a social sign-in: the server sends the window (or, from the desktop window, the
// host's one-shot loopback listener) back to the start page with "oauth" (a refresh token; from
// the desktop host with its PKCE "verifier" beside it), "step_up" (a step-up confirmed at the
// provider) or "oauth_error" in the query.
import type { TextKey, TranslationTable } from '@kernel/i18n';
import type { ServerClient } from './api';
import type { SyncEngine } from './sync';

/** The texts of the return's error codes; any other reads as `oauthError`. */
const ERROR_TEXTS: Readonly<Partial<Record<string, TextKey>>> = {
  email_taken: 'oauthEmailTaken',
  // A step-up at the provider: another of its users, or a session left open there.
  wrong_account: 'stepUpFailed',
  not_reauthenticated: 'stepUpFailed',
};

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
    client.completeSocialSignIn(token, parameters.get('verifier') ?? undefined).then(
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
  if (parameters.get('step_up') !== null) {
    // The action the step-up is for is now the user's to do again, in the account window.
    showToast(texts().stepUpDone);
    openAccountWindow();
    return true;
  }
  const error = parameters.get('oauth_error');
  if (error !== null) {
    // Own members only: a code such as "constructor" must not find Object's.
    showToast(texts()[Object.hasOwn(ERROR_TEXTS, error) ? ERROR_TEXTS[error]! : 'oauthError']);
    return true;
  }
  return false;
}
