// The landing page's registration, through the interface's own server client: the same call as
// the sign-in form's, and on success the sign-in stored where the app reads it, so the app opens
// signed in.
import { createServerClient } from '@account/api';
import type { KeyValueStorage } from '@kernel/store';

export interface Registration {
  email: string;
  password: string;
  name: string;
}

export interface RegisterDeps {
  serverUrl: string;
  fetch: typeof fetch;
  storage: KeyValueStorage;
}

/**
 * Registers with the e-mail trimmed, the password as typed and a name only if one was typed.
 * Fails as the client's calls do (`ApiError` with the server's code, or no answer); an answer
 * that signs nobody in fails too, and leaves nothing stored.
 */
export async function register(form: Registration, deps: RegisterDeps): Promise<void> {
  const client = createServerClient({
    baseUrl: deps.serverUrl,
    fetch: deps.fetch,
    storage: deps.storage,
  });
  await client.registerWithEmail(form.email.trim(), form.password, form.name.trim() || undefined);
  if (!client.isSignedIn()) {
    client.clearSession();
    throw new Error('The server registered nobody it could sign in');
  }
}

/** The form's button is enabled on the same terms as the interface's register form. */
export function canSubmit(form: Registration & { consent: boolean; busy: boolean }): boolean {
  return !form.busy && form.email.length > 3 && form.password.length >= 8 && form.consent;
}
