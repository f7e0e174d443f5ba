// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { AccountContext, createAccount } from '@account/account';
import { ACCESS_KEY, REFRESH_KEY, type User } from '@account/api';
import type { Engine } from '@kernel/engineTypes';
import { textsRu } from '@kernel/i18n';
import { AppServicesContext } from '@kernel/services';
import { createHabitStore } from '@kernel/store';
import { ToastHost } from '@pieces/toast';
import { MemoryStorage, fixedClock, loadTestEngine } from '../../testing/testEngine';
import { habitFields } from '../../testing/habits';
import { FAKE_BASE, fakeServer, type Handler } from '../../testing/fakeServer';
import { AccountWindow } from './AccountWindow';

let engine: Engine;
beforeAll(async () => {
  engine = await loadTestEngine();
});

const host = document.createElement('div');
document.body.append(host);
afterEach(() => act(() => render(null, host)));

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  });

const PASSWORD_USER: User = { email: 'anna@example.com', contactEmail: 'anna@example.com' };
const PHONE_USER: User = { email: '+79991234567', contactEmail: null, phone: '+79991234567' };
const BOT_USER: User = { email: '@anna_tg', contactEmail: null, phone: null };

/** The window over a fake server; signed in when `user` is given. */
async function open(handlers: Record<string, Handler>, user?: User) {
  const server = fakeServer({
    '/api/auth/oauth': () => ({ body: { providers: { vk: false, yandex: true, google: false } } }),
    ...(user ? { '/api/me': () => ({ body: user }) } : {}),
    ...handlers,
  });
  const storage = new MemoryStorage();
  if (user) {
    storage.setItem(ACCESS_KEY, 'a1');
    storage.setItem(REFRESH_KEY, 'r1');
  }
  const clock = fixedClock('2025-06-11T09:00:00Z');
  const store = createHabitStore({ engine: engine.createStore(1), rules: engine, storage, clock });
  const account = createAccount({
    store,
    baseUrl: FAKE_BASE,
    fetch: server.fetch,
    storage,
    merge: engine,
  });
  const navigation = { open() {}, close() {}, replace() {} };
  act(() =>
    render(
      <AppServicesContext.Provider value={{ store, clock, navigation }}>
        <AccountContext.Provider value={account}>
          <AccountWindow />
          <ToastHost />
        </AccountContext.Provider>
      </AppServicesContext.Provider>,
      host,
    ),
  );
  await settle();
  return { server, storage, account, store };
}

const $ = <T extends Element = HTMLElement>(selector: string): T | null =>
  host.querySelector<T>(selector);
const byTestId = <T extends Element = HTMLButtonElement>(id: string): T => {
  const element = $<T>(`[data-testid="${id}"]`);
  if (!element) throw new Error(`no ${id}`);
  return element;
};
const type = (id: string, value: string) =>
  act(() => {
    const input = byTestId<HTMLInputElement>(id);
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
const click = async (id: string) => {
  act(() => byTestId(id).click());
  await settle();
};
const toasts = () => [...host.querySelectorAll('.toast')].map((toast) => toast.textContent);
const buttonByText = (text: string) =>
  [...host.querySelectorAll('button')].find((button) => button.textContent === text)!;

describe('the account window signed out', () => {
  it('shows the sign-in form at once and asks nothing about a user', async () => {
    const { server } = await open({});
    expect($('[data-testid="sign-in-form"]')).not.toBeNull();
    expect(server.paths()).toEqual(['/api/auth/oauth']);
  });

  it.each([
    ['login', 'a@bc', 'password', true],
    ['login', 'a@b', 'password', false],
    ['login', 'a@bc', 'passwor', false],
    ['register', 'a@bc', 'password', false],
  ])('e-mail button in %s mode with %j and %j enabled: %s', async (mode, email, pw, enabled) => {
    await open({});
    if (mode === 'login') {
      act(() => buttonByText(textsRu.signIn).click());
      await settle();
      expect(document.activeElement).toBe(byTestId('email'));
    }
    await type('email', email);
    await type('password', pw);
    expect(byTestId('email-submit').disabled).toBe(!enabled);
  });

  it('registers with a name of spaces as no name and shows the account', async () => {
    const { server } = await open({
      '/api/auth/register': () => ({
        body: { access: 'a', refresh: 'r', user: { email: 'a@bc.de' } },
      }),
      '/api/sync': () => ({ body: { data: null, updatedAt: 0 } }),
    });
    await type('email', ' a@bc.de ');
    await type('password', 'password1');
    const name = host.querySelector<HTMLInputElement>('input[autocomplete="name"]')!;
    act(() => {
      name.value = '   ';
      name.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => byTestId<HTMLInputElement>('consent').click());
    await click('email-submit');
    expect(server.to('/api/auth/register')[0]!.body).toEqual({
      email: 'a@bc.de',
      password: 'password1',
      language: 'ru',
    });
    expect($('[data-testid="account-screen"]')).not.toBeNull();
    // The sign-in starts a full sync.
    expect(server.to('/api/sync')).toHaveLength(1);
  });

  it('shows a refusal as its text in the error line and keeps what was typed', async () => {
    await open({ '/api/auth/login': () => ({ status: 401, body: { error: 'bad_credentials' } }) });
    act(() => buttonByText(textsRu.signIn).click());
    await type('email', 'a@bc.de');
    await type('password', 'password1');
    await click('email-submit');
    expect($('.auth-error')?.textContent).toBe(textsRu.authErrorBadCredentials);
    expect(byTestId<HTMLInputElement>('email').value).toBe('a@bc.de');
  });

  it('phone: needs ten digits and consent, then shows the test code and keeps six digits', async () => {
    await open({ '/api/auth/phone/start': () => ({ body: { ok: true, testCode: '123456' } }) });
    act(() => buttonByText(textsRu.authMethodPhone).click());
    await type('phone', '+7 (999) 123-45'); // nine digits
    act(() => byTestId<HTMLInputElement>('consent').click());
    expect(byTestId('phone-get-code').disabled).toBe(true);
    await type('phone', '+7 (999) 123-45-67');
    expect(byTestId('phone-get-code').disabled).toBe(false);
    await click('phone-get-code');
    expect(byTestId('test-code').textContent).toContain('123456');
    // The step's field takes the focus the pressed button had.
    expect(document.activeElement).toBe(byTestId('phone-code'));
    await type('phone-code', '12-34-56');
    expect(byTestId<HTMLInputElement>('phone-code').value).toBe('123456');
    expect(byTestId('phone-verify').disabled).toBe(false);
  });

  it('confirms a registration with the code mailed to the address, and can go back', async () => {
    const { server } = await open({
      '/api/auth/register': () => ({ body: { registration: 't1', testCode: '654321' } }),
      '/api/auth/register/confirm': (request) =>
        request.body?.code === '654321'
          ? { body: { access: 'a', refresh: 'r', user: { email: 'a@bc.de' } } }
          : { status: 400, body: { error: 'wrong_code' } },
      '/api/sync': () => ({ body: { data: null, updatedAt: 0 } }),
    });
    await type('email', 'a@bc.de');
    await type('password', 'password1');
    act(() => byTestId<HTMLInputElement>('consent').click());
    await click('email-submit');
    // No account yet: the step names the address and shows a test server's code.
    expect($('[data-testid="account-screen"]')).toBeNull();
    expect(byTestId('email-code-step').textContent).toContain('a@bc.de');
    expect(byTestId('test-code').textContent).toContain('654321');
    expect(document.activeElement).toBe(byTestId('email-code'));
    act(() => buttonByText(textsRu.emailChange).click());
    await settle();
    expect(byTestId<HTMLInputElement>('email').value).toBe('a@bc.de');
    await click('email-submit');
    await type('email-code', '11-11-11');
    await click('email-confirm');
    expect($('[role="alert"]')?.textContent).toBe(textsRu.authErrorWrongCode);
    await type('email-code', '654321');
    await click('email-confirm');
    expect(server.to('/api/auth/register/confirm')[1]!.body).toEqual({
      registration: 't1',
      code: '654321',
    });
    expect($('[data-testid="account-screen"]')).not.toBeNull();
  });

  it('offers "Forgot password?" only where the server resets by e-mail', async () => {
    await open({});
    act(() => buttonByText(textsRu.signIn).click());
    await settle();
    expect($('[data-testid="forgot-password"]')).toBeNull();
  });

  it('resets a forgotten password by the mailed code and signs in', async () => {
    const { server } = await open({
      '/api/auth/oauth': () => ({ body: { passwordReset: true } }),
      '/api/auth/password-reset/start': () => ({ body: { reset: 'r1', testCode: '123456' } }),
      '/api/auth/password-reset/finish': () => ({
        body: { access: 'a', refresh: 'r', user: { email: 'a@bc.de', contactEmail: 'a@bc.de' } },
      }),
      '/api/sync': () => ({ body: { data: null, updatedAt: 0 } }),
    });
    act(() => buttonByText(textsRu.signIn).click());
    await type('email', ' a@bc.de ');
    await click('forgot-password');
    // The address typed for signing in is where the code goes.
    expect(byTestId<HTMLInputElement>('reset-email').value).toBe('a@bc.de');
    await click('reset-send');
    expect(server.to('/api/auth/password-reset/start')[0]!.body).toEqual({
      email: 'a@bc.de',
      language: 'ru',
    });
    expect(byTestId('test-code').textContent).toContain('123456');
    await type('reset-code', '123456');
    await type('reset-password', 'short');
    expect(byTestId('reset-save').disabled).toBe(true);
    await type('reset-password', 'new password');
    await click('reset-save');
    expect(server.to('/api/auth/password-reset/finish')[0]!.body).toEqual({
      reset: 'r1',
      code: '123456',
      password: 'new password',
    });
    expect(toasts()).toEqual([textsRu.resetDone]);
    expect($('[data-testid="account-screen"]')).not.toBeNull();
  });

  it('dims the providers the server has not enabled and names them when pressed', async () => {
    await open({});
    expect(byTestId('oauth-vk').className).toBe('oauth-btn vk off');
    expect(byTestId('oauth-yandex').className).toBe('oauth-btn yandex');
    await click('oauth-vk');
    expect(toasts()).toEqual(['Вход через ВКонтакте станет доступен после настройки ключей']);
  });
});

describe('Telegram sign-in', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  /**
   * The form with Telegram offered; every check answers as `check` says. Opening a window
   * gives null (refused, as after a round trip) unless `allowed`.
   */
  async function openWithTelegram(check: Handler, allowed = false, botUrl = 'https://t.me/bot') {
    const opened: string[] = [];
    window.open = ((url: string) => {
      opened.push(url);
      return allowed ? window : null;
    }) as typeof window.open;
    const page = await open({
      '/api/auth/oauth': () => ({ body: { providers: {}, telegram: true } }),
      '/api/auth/telegram/start': () => ({ body: { token: 't1', botUrl } }),
      '/api/auth/telegram/check': check,
    });
    vi.useFakeTimers();
    act(() => $<HTMLButtonElement>('.tg-btn')!.click());
    await advance(0);
    return { ...page, opened };
  }
  const advance = (ms: number) =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  const waiting = () => $<HTMLButtonElement>('.tg-btn')!.disabled;

  it('polls every 2 s and gives up silently after 180 s', async () => {
    const { server, opened } = await openWithTelegram(() => ({ body: { pending: true } }));
    expect(opened).toEqual(['https://t.me/bot']);
    expect(waiting()).toBe(true);
    await advance(179_000);
    expect(waiting()).toBe(true);
    await advance(2_000);
    expect(waiting()).toBe(false);
    expect(server.to('/api/auth/telegram/check')).toHaveLength(90);
    expect($('.auth-error')).toBeNull();
  });

  it('offers the bot as a link to press when opening it was refused, until the waiting ends', async () => {
    await openWithTelegram(() => ({ body: { pending: true } }));
    const link = byTestId<HTMLAnchorElement>('tg-open');
    expect([link.href, link.target, link.rel]).toEqual([
      'https://t.me/bot',
      '_blank',
      'noreferrer',
    ]);
    expect(link.textContent).toBe(textsRu.tgOpenBot);
    await advance(181_000);
    expect($('[data-testid="tg-open"]')).toBeNull();
  });

  it('shows no link when the bot page opened by itself', async () => {
    const { opened } = await openWithTelegram(() => ({ body: { pending: true } }), true);
    expect(opened).toEqual(['https://t.me/bot']);
    expect(waiting()).toBe(true);
    expect($('[data-testid="tg-open"]')).toBeNull();
  });

  it('refuses a bot address that is no web page', async () => {
    const { opened, server } = await openWithTelegram(
      () => ({ body: { pending: true } }),
      false,
      'javascript:alert(1)',
    );
    expect(opened).toEqual([]);
    expect(waiting()).toBe(false);
    expect($('.auth-error')?.textContent).toBe(textsRu.authErrorNetwork);
    await advance(4_000);
    expect(server.to('/api/auth/telegram/check')).toHaveLength(0);
  });

  it('ends the waiting at once and silently when a check fails', async () => {
    const { server } = await openWithTelegram(() => ({ status: 500, body: {} }));
    await advance(2_000);
    expect(waiting()).toBe(false);
    expect(server.to('/api/auth/telegram/check')).toHaveLength(1);
    expect($('.auth-error')).toBeNull();
  });

  it('signs in once the bot confirmed, each check with the secret of its start', async () => {
    let confirmed = false;
    const { server } = await openWithTelegram(() =>
      confirmed
        ? { body: { access: 'a', refresh: 'r', user: { email: 'tg@example.com' } } }
        : { body: { pending: true } },
    );
    await advance(4_000);
    confirmed = true;
    await advance(2_000);
    expect($('[data-testid="account-screen"]')).not.toBeNull();
    // The server is another origin than the page: the token is bound to a secret of the page.
    const secret = server.to('/api/auth/telegram/start')[0]!.body!.secret;
    expect(secret).toMatch(/^[\w-]{43}$/);
    const checks = server.to('/api/auth/telegram/check').map((check) => check.body);
    expect(checks).toEqual(checks.map(() => ({ token: 't1', secret })));
    expect(checks).toHaveLength(3);
  });
});

describe('social sign-in', () => {
  it("takes this window to the provider's start with the challenge of a verifier it keeps", async () => {
    const assign = vi.spyOn(window.location, 'assign').mockImplementation(() => {});
    await open({});
    await click('oauth-yandex');
    const address = new URL(String(assign.mock.calls[0]![0]));
    assign.mockRestore();
    expect(`${address.origin}${address.pathname}`).toBe(`${FAKE_BASE}/api/auth/oauth/yandex/start`);
    expect(address.searchParams.get('code_challenge')).toMatch(/^[\w-]{43}$/);
    expect(address.searchParams.get('code_challenge_method')).toBe('S256');
  });
});

describe('the account window signed in', () => {
  it('shows the sign-in form when the user cannot be loaded', async () => {
    await open({ '/api/me': () => new TypeError('offline') }, PASSWORD_USER);
    expect($('[data-testid="sign-in-form"]')).not.toBeNull();
  });

  it('sends the current password with a new e-mail and shows a refusal as text', async () => {
    let answer: { status?: number; body?: unknown } = {
      status: 403,
      body: { error: 'wrong_password' },
    };
    const { server } = await open({ '/api/me/attach-email': () => answer }, PASSWORD_USER);
    await click('email-open');
    await type('attach-email', 'new@example.com');
    await type('attach-password', 'newpassword');
    expect(byTestId('attach-email-save').disabled).toBe(true); // no proof yet
    await type('step-up-password', 'oldpassword');
    await click('attach-email-save');
    expect(server.to('/api/me/attach-email')[0]!.body).toEqual({
      email: 'new@example.com',
      password: 'newpassword',
      currentPassword: 'oldpassword',
    });
    expect(toasts()).toEqual([textsRu.authErrorWrongPassword]);
    answer = { body: { user: { ...PASSWORD_USER, contactEmail: 'new@example.com' } } };
    await click('attach-email-save');
    expect($('[data-testid="email-method"] .method-val')?.textContent).toBe('new@example.com');
  });

  it('deletes a phone-only account with a code sent to its phone', async () => {
    const { server, storage } = await open(
      {
        '/api/me/step-up/start': () => ({ body: { sent: true, testCode: '654321' } }),
        '/api/me/delete': () => ({ body: { ok: true } }),
      },
      PHONE_USER,
    );
    await click('delete-account');
    expect(host.textContent).toContain(textsRu.deleteAccountConfirmNoPw);
    expect($('[data-testid="delete-password"]')).toBeNull();
    expect(byTestId('delete-confirm').disabled).toBe(true);
    await click('step-up-send');
    expect(byTestId('step-up-test-code').textContent).toContain('654321');
    await type('step-up-code', '654321');
    await click('delete-confirm');
    expect(server.to('/api/me/delete')[0]!.body).toEqual({ stepUpCode: '654321' });
    expect(storage.getItem(REFRESH_KEY)).toBeNull();
    expect($('[data-testid="sign-in-form"]')).not.toBeNull();
  });

  it('deletes an account of the messenger alone once confirmed in the bot', async () => {
    let confirmed = false;
    const { server } = await open(
      {
        '/api/me/step-up/start': () => ({
          body: { sent: true, confirmIn: 'telegram', stepUpToken: 'u1' },
        }),
        '/api/me/delete': () =>
          confirmed ? { body: { ok: true } } : { status: 403, body: { error: 'step_up_pending' } },
      },
      BOT_USER,
    );
    await click('delete-account');
    expect($('[data-testid="delete-password"]')).toBeNull();
    expect(byTestId('step-up-hint').textContent).toBe(textsRu.stepUpConfirmHint);
    expect(byTestId('delete-confirm').disabled).toBe(true);
    await click('step-up-confirm');
    expect(server.to('/api/me/step-up/start')[0]!.body).toEqual({ purpose: 'delete' });
    expect(byTestId('step-up-hint').textContent).toBe(textsRu.stepUpTelegramSent);
    // Pressed before the press in the messenger: the server says so, nothing is deleted.
    await click('delete-confirm');
    expect(toasts()).toEqual([textsRu.authErrorStepUpPending]);
    expect($('[data-testid="account-screen"]')).not.toBeNull();
    confirmed = true;
    await click('delete-confirm');
    expect(server.to('/api/me/delete').map((sent) => sent.body)).toEqual([
      { stepUpToken: 'u1' },
      { stepUpToken: 'u1' },
    ]);
    expect($('[data-testid="sign-in-form"]')).not.toBeNull();
  });

  it("sends an account of a provider alone to the provider's page through the desktop host", async () => {
    const signInInBrowser = vi.fn(async () => 'opened');
    Object.defineProperty(window, 'vorentaDesktop', {
      value: { signInInBrowser },
      configurable: true,
    });
    const url = `${FAKE_BASE}/api/auth/oauth/google/start?step_up=u2`;
    try {
      const { server } = await open(
        {
          '/api/me/step-up/start': () => ({
            body: { confirmIn: 'google', stepUpToken: 'u2', url },
          }),
          '/api/me/attach-email': () => ({
            body: { user: { ...BOT_USER, contactEmail: 'a@b.cd' } },
          }),
        },
        BOT_USER,
      );
      await click('email-open');
      await type('attach-email', 'a@b.cd');
      await type('attach-password', 'password1');
      expect(byTestId('attach-email-save').disabled).toBe(true);
      await click('step-up-confirm');
      expect(server.to('/api/me/step-up/start')[0]!.body).toEqual({ purpose: 'methods' });
      expect(signInInBrowser).toHaveBeenCalledWith(url);
      // Back from the provider, the kept confirmation goes with the change.
      await click('attach-email-save');
      expect(server.to('/api/me/attach-email')[0]!.body).toEqual({
        email: 'a@b.cd',
        password: 'password1',
        stepUpToken: 'u2',
      });
    } finally {
      Reflect.deleteProperty(window, 'vorentaDesktop');
    }
  });

  it('keeps the delete button off until eight characters of the password', async () => {
    await open({}, PASSWORD_USER);
    await click('delete-account');
    await type('delete-password', '1234567');
    expect(byTestId('delete-confirm').disabled).toBe(true);
    await type('delete-password', '12345678');
    expect(byTestId('delete-confirm').disabled).toBe(false);
  });

  it('signs out on every device and shows the sign-in form', async () => {
    const { server, storage } = await open(
      {
        '/api/me/logout-all': () => ({ body: {} }),
        '/api/auth/logout': () => ({ body: { ok: true } }),
      },
      PASSWORD_USER,
    );
    await click('sign-out-everywhere');
    expect(server.to('/api/me/logout-all')).toHaveLength(1);
    expect(storage.getItem(ACCESS_KEY)).toBeNull();
    expect($('[data-testid="sign-in-form"]')).not.toBeNull();
  });

  it.each([
    { name: 'a copy the device takes', data: { version: 1, habits: [], entries: {} }, taken: true },
    { name: 'a copy the device refuses', data: { version: 'x' }, taken: false },
  ])('restoring a server copy: $name', async ({ data, taken }) => {
    window.confirm = () => true;
    const { store } = await open(
      {
        '/api/sync/history': () => ({ body: { copies: [{ id: 7, updatedAt: 1, storedAt: 1 }] } }),
        '/api/sync/history/7': () => ({ body: { data, updatedAt: 1 } }),
        '/api/sync/restore': () => ({ body: { data, updatedAt: 5000 } }),
      },
      PASSWORD_USER,
    );
    store.createHabit(habitFields({ name: 'Местная' }));
    await click('server-history-show');
    act(() => $<HTMLButtonElement>('[data-testid="server-copy"] button')!.click());
    await settle();
    expect(toasts()).toEqual([
      taken ? textsRu.serverHistoryRestored : textsRu.serverHistoryNotTaken,
    ]);
    expect(store.getHabits()).toHaveLength(taken ? 0 : 1);
    expect(byTestId('sync-status').textContent).toBe(
      taken ? textsRu.syncStatusOk : textsRu.syncStatusError,
    );
  });

  it('shows no attach button for a linked phone', async () => {
    await open({}, PHONE_USER);
    expect($('[data-testid="phone-open"]')).toBeNull();
    expect(byTestId('email-open').textContent).toBe(textsRu.attach);
  });
});
