import { describe, expect, it } from 'vitest';
import { authErrorText } from '@account/authErrorText';
import { textsRu } from '@kernel/i18n';
import { canSubmit, confirm, register } from './register';

const form = { email: ' anya@example.org ', password: 'correct horse', name: ' Аня ' };

function serverAnswering(status: number, body: string) {
  const calls: Array<{ url: string; init: RequestInit | undefined }> = [];
  const fetchStub = (async (url: string, init?: RequestInit) => {
    calls.push({ url, init });
    return new Response(body, { status });
  }) as typeof fetch;
  const stored = new Map<string, string>();
  const deps = {
    serverUrl: 'https://sync.example',
    fetch: fetchStub,
    storage: {
      getItem: (key: string) => stored.get(key) ?? null,
      setItem: (key: string, value: string) => void stored.set(key, value),
      removeItem: (key: string) => void stored.delete(key),
    },
  };
  return { calls, stored, deps };
}

/** The sign-in form's text for the way `register` failed. */
const failureText = (attempt: Promise<unknown>) =>
  attempt.then(
    () => 'no failure',
    (failure: unknown) => authErrorText(failure, textsRu),
  );

describe('registration from the landing page', () => {
  it('sends the trimmed e-mail and name, and stores the sign-in under the three keys', async () => {
    const user = { email: 'anya@example.org', name: 'Аня' };
    const server = serverAnswering(200, JSON.stringify({ access: 'a1', refresh: 'r1', user }));
    await register(form, server.deps);
    expect(server.calls[0]!.url).toBe('https://sync.example/api/auth/register');
    expect(JSON.parse(String(server.calls[0]!.init!.body))).toEqual({
      email: 'anya@example.org',
      password: 'correct horse',
      name: 'Аня',
    });
    expect(Object.fromEntries(server.stored)).toEqual({
      'vorenta-access': 'a1',
      'vorenta-refresh': 'r1',
      'vorenta-user': JSON.stringify(user),
    });
  });

  it('leaves the name out when none was typed', async () => {
    const server = serverAnswering(200, '{"access":"a1","refresh":"r1","user":{}}');
    await register({ ...form, name: '   ' }, server.deps);
    expect(JSON.parse(String(server.calls[0]!.init!.body))).toEqual({
      email: 'anya@example.org',
      password: 'correct horse',
    });
  });

  it.each([
    [409, '{"error":"email_taken"}', 'Эта почта уже зарегистрирована'],
    [400, '{"error":"weak_password"}', 'Пароль слишком короткий (минимум 8 символов)'],
    [400, '{"error":"bad_email"}', 'Проверьте адрес почты'],
    [400, '{"error":"something_new"}', 'Сервер недоступен. Попробуйте позже'],
    [502, '<html>bad gateway</html>', 'Сервер недоступен. Попробуйте позже'],
    // A success without tokens cannot sign anyone in.
    [200, '{"user":{}}', 'Сервер недоступен. Попробуйте позже'],
  ])('answered %i %s, it shows "%s" and stores nothing', async (status, body, text) => {
    const server = serverAnswering(status, body);
    expect(await failureText(register(form, server.deps))).toBe(text);
    expect(server.stored.size).toBe(0);
  });

  it('waits for the mailed code on a server that proves the address, then stores the sign-in', async () => {
    const server = serverAnswering(200, '{"registration":"t1","testCode":"123456"}');
    const pending = await register({ ...form, language: 'en' }, server.deps);
    expect(pending).toEqual({ registration: 't1', testCode: '123456' });
    expect(JSON.parse(String(server.calls[0]!.init!.body))).toMatchObject({ language: 'en' });
    expect(server.stored.size).toBe(0);

    const confirmed = serverAnswering(200, '{"access":"a1","refresh":"r1","user":{"email":"a"}}');
    await confirm(pending!, ' 123456 ', confirmed.deps);
    expect(confirmed.calls[0]!.url).toBe('https://sync.example/api/auth/register/confirm');
    expect(JSON.parse(String(confirmed.calls[0]!.init!.body))).toEqual({
      registration: 't1',
      code: '123456',
    });
    expect(confirmed.stored.get('vorenta-refresh')).toBe('r1');
    const refused = serverAnswering(400, '{"error":"wrong_code"}');
    expect(await failureText(confirm(pending!, '000000', refused.deps))).toBe('Неверный код');
  });

  it('reads an unreachable server as the network failure', async () => {
    const deps = {
      ...serverAnswering(200, '').deps,
      fetch: (() => Promise.reject(new TypeError())) as typeof fetch,
    };
    expect(await failureText(register(form, deps))).toBe('Сервер недоступен. Попробуйте позже');
  });

  it.each([
    [{}, true],
    [{ consent: false }, false],
    [{ busy: true }, false],
    [{ password: '1234567' }, false],
    [{ email: 'a@b' }, false],
  ])('enables the button for %j: %s', (change, enabled) => {
    const filled = { ...form, consent: true, busy: false, ...change };
    expect(canSubmit(filled)).toBe(enabled);
  });
});
