// The landing page's registration, through the interface's own server client: the same call as
// the sign-in form's, and on success the sign-in stored where the app reads it, so the app opens
// signed in.
import { createServerClient, PendingRegistration, type MailLanguage } from '@account/api';
import type { KeyValueStorage } from '@kernel/store';

export interface Registration {
  email: string;
  password: string;
  name: string;
  /** The language of the mail with the code, on a server that proves e-mail ownership. */
  language?: MailLanguage;
}

export interface RegisterDeps {
  serverUrl: string;
  fetch: typeof fetch;
  storage: KeyValueStorage;
}

const clientOf = (deps: RegisterDeps) =>
  createServerClient({ baseUrl: deps.serverUrl, fetch: deps.fetch, storage: deps.storage });

/** Fails unless the answer signed someone in, leaving nothing stored then. */
function expectSignedIn(client: ReturnType<typeof clientOf>): void {
  if (!client.isSignedIn()) {
    client.clearSession();
    throw new Error('The server registered nobody it could sign in');
  }
}

/**
 * Registers with the e-mail trimmed, the password as typed and a name only if one was typed.
 * Gives null when signed in, or the registration that waits for the code the server mailed to
 * the address (`confirm` takes it). Fails as the client's calls do (`ApiError` with the
 * server's code, or no answer); an answer that signs nobody in fails too, and leaves nothing
 * stored.
 */
export async function register(
  form: Registration,
  deps: RegisterDeps,
): Promise<PendingRegistration | null> {
  const client = clientOf(deps);
  const result = await client.registerWithEmail(
    form.email.trim(),
    form.password,
    form.name.trim() || undefined,
    form.language,
  );
  if (result instanceof PendingRegistration) return result;
  expectSignedIn(client);
  return null;
}

/** Makes the account with the code mailed for `pending`, and stores its sign-in. */
export async function confirm(
  pending: PendingRegistration,
  code: string,
  deps: RegisterDeps,
): Promise<void> {
  const client = clientOf(deps);
  await client.confirmRegistration(pending, code.trim());
  expectSignedIn(client);
}

/** The form's button is enabled on the same terms as the interface's register form. */
export function canSubmit(form: Registration & { consent: boolean; busy: boolean }): boolean {
  return !form.busy && form.email.length > 3 && form.password.length >= 8 && form.consent;
}
