// The landing page's registration: one call to the server's register endpoint, and on success
// the sign-in stored under the same three keys the interface reads, so the app opens signed in.
import { authErrorTextKey } from '@account/authErrorText';

export interface Registration {
  email: string;
  password: string;
  name: string;
}

export type RegisterResult = { ok: true } | { ok: false; code: string };

export interface RegisterDeps {
  serverUrl: string;
  fetch: typeof fetch;
  storage: Pick<Storage, 'setItem'>;
}

/** The body the server expects: the e-mail trimmed, the password as typed, a name only if typed. */
export function registrationBody(form: Registration): Record<string, string> {
  const body: Record<string, string> = { email: form.email.trim(), password: form.password };
  const name = form.name.trim();
  if (name) body.name = name;
  return body;
}

/** Failures carry the server's error code, "http_<status>" without one, or "network". */
export async function register(form: Registration, deps: RegisterDeps): Promise<RegisterResult> {
  let answer: Response;
  let body: Record<string, unknown> = {};
  try {
    answer = await deps.fetch(`${deps.serverUrl}/api/auth/register`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(registrationBody(form)),
    });
    const parsed: unknown = await answer.json().catch(() => ({}));
    if (parsed && typeof parsed === 'object') body = parsed as Record<string, unknown>;
  } catch {
    return { ok: false, code: 'network' };
  }
  if (!answer.ok) {
    const code = typeof body.error === 'string' ? body.error : `http_${answer.status}`;
    return { ok: false, code };
  }
  const { access, refresh, user } = body;
  if (typeof access !== 'string' || typeof refresh !== 'string' || !user) {
    return { ok: false, code: 'network' };
  }
  deps.storage.setItem('vorenta-access', access);
  deps.storage.setItem('vorenta-refresh', refresh);
  deps.storage.setItem('vorenta-user', JSON.stringify(user));
  return { ok: true };
}

/** The sign-in form's text for a failure: the interface's own mapping of server codes. */
export const errorTextKey = authErrorTextKey;

/** The form's button is enabled on the same terms as the interface's register form. */
export function canSubmit(form: Registration & { consent: boolean; busy: boolean }): boolean {
  return !form.busy && form.email.length > 3 && form.password.length >= 8 && form.consent;
}
