import { describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import {
  ACCESS_KEY,
  ApiError,
  REFRESH_KEY,
  STEP_UP_KEY,
  UNCHANGED,
  USER_KEY,
  VERIFIER_KEY,
  createServerClient,
  readApiResult,
} from './api';

const BASE = 'https://sync.test';

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

type Answer = Response | (() => Response | Promise<Response>) | Error;

const json = (status: number, body: unknown): Response =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
const text = (status: number, body: string): Response => new Response(body, { status });

/** A fake server: answers by path from queues, records every request. */
function fakeServer(routes: Record<string, Answer[]>) {
  const sent: Sent[] = [];
  const fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = String(input);
    const path = url.slice(BASE.length);
    sent.push({
      url,
      method: init.method ?? 'GET',
      headers: (init.headers ?? {}) as Record<string, string>,
      body: typeof init.body === 'string' ? JSON.parse(init.body) : init.body,
    });
    const queue = routes[path];
    const answer = queue?.length ? queue.shift()! : json(404, { error: 'not_found' });
    if (answer instanceof Error) throw answer;
    return typeof answer === 'function' ? answer() : answer;
  };
  return { fetch, sent, paths: () => sent.map((s) => s.url.slice(BASE.length)) };
}

function memoryStorage(items: Record<string, string> = {}) {
  const map = new Map(Object.entries(items));
  return {
    map,
    getItem: (key: string) => map.get(key) ?? null,
    setItem: (key: string, value: string) => void map.set(key, value),
    removeItem: (key: string) => void map.delete(key),
  };
}

function setup(
  routes: Record<string, Answer[]>,
  stored: Record<string, string> = {},
  pageOrigin = 'https://app.test',
) {
  const server = fakeServer(routes);
  const storage = memoryStorage(stored);
  const session = memoryStorage();
  const client = createServerClient({
    baseUrl: BASE,
    fetch: server.fetch,
    storage,
    session,
    pageOrigin,
  });
  return { server, storage, session, client };
}

const SIGNED_IN = { [ACCESS_KEY]: 'a1', [REFRESH_KEY]: 'r1', [USER_KEY]: '{"email":"x@y.z"}' };

async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (failure) {
    return failure;
  }
  throw new Error('expected a failure');
}

describe('readApiResult', () => {
  it.each([
    ['a 502 HTML page', text(502, '<html>Bad gateway</html>'), 'http_502'],
    ['a null error', json(400, { error: null }), 'http_400'],
    ['a named error', json(400, { error: 'bad_email' }), 'bad_email'],
    ['an empty refusal', text(401, ''), 'http_401'],
  ])('%s raises its code', async (_, response, code) => {
    const failure = await failureOf(readApiResult(response));
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as ApiError).code).toBe(code);
    expect((failure as ApiError).message).toBe(code);
  });

  it.each([
    ['empty', text(200, '')],
    ['not JSON', text(200, 'ok')],
    ['a JSON array', json(200, [1])],
  ])('a 2xx body that is %s reads as an empty record', async (_, response) => {
    expect(await readApiResult(response)).toEqual({});
  });
});

describe('stored sign-in', () => {
  it.each([
    [{ [REFRESH_KEY]: 'r' }, true],
    [{ [ACCESS_KEY]: 'a' }, false],
    [{ [ACCESS_KEY]: 'a', [REFRESH_KEY]: '' }, false],
    [{}, false],
  ])('%o counts as signed in: %s', (stored, expected) => {
    expect(setup({}, stored).client.isSignedIn()).toBe(expected);
  });
});

describe('authorizedFetch and renewal', () => {
  it('sends the JSON type and the bearer token, and lets the caller override headers', async () => {
    const { client, server } = setup({ '/api/me': [json(200, {})] }, SIGNED_IN);
    await client.authorizedFetch('/api/me', { method: 'GET', headers: { 'X-Test': '1' } });
    expect(server.sent[0]!.headers).toEqual({
      'Content-Type': 'application/json',
      Authorization: 'Bearer a1',
      'X-Test': '1',
    });
  });

  it('makes no renewal without a refresh token and raises the 401', async () => {
    const { client, server } = setup(
      { '/api/me': [json(401, { error: 'invalid_token' })] },
      { [ACCESS_KEY]: 'a1' },
    );
    expect(((await failureOf(client.fetchMe())) as ApiError).code).toBe('invalid_token');
    expect(server.paths()).toEqual(['/api/me']);
  });

  it('renews once, stores the new pair and retries with the new token', async () => {
    const { client, server, storage } = setup(
      {
        '/api/me': [json(401, {}), json(200, { email: 'x@y.z' })],
        '/api/auth/refresh': [json(200, { access: 'a2', refresh: 'r2' })],
      },
      SIGNED_IN,
    );
    expect(await client.fetchMe()).toEqual({ email: 'x@y.z' });
    expect(server.sent[1]!.body).toEqual({ refresh: 'r1' });
    expect(server.sent[2]!.headers.Authorization).toBe('Bearer a2');
    expect(storage.map.get(REFRESH_KEY)).toBe('r2');
  });

  it('hands a retried 401 to the caller with no third attempt', async () => {
    const { client, server } = setup(
      {
        '/api/me': [json(401, {}), json(401, { error: 'invalid_token' })],
        '/api/auth/refresh': [json(200, { access: 'a2', refresh: 'r2' })],
      },
      SIGNED_IN,
    );
    expect(((await failureOf(client.fetchMe())) as ApiError).code).toBe('invalid_token');
    expect(server.paths()).toEqual(['/api/me', '/api/auth/refresh', '/api/me']);
  });

  it.each([500, 401])('a renewal answered %i clears all three keys', async (status) => {
    const { client, storage } = setup(
      { '/api/me': [json(401, {})], '/api/auth/refresh': [json(status, {})] },
      SIGNED_IN,
    );
    expect(((await failureOf(client.fetchMe())) as ApiError).code).toBe('http_401');
    expect([...storage.map.keys()]).toEqual([]);
    expect(client.isSignedIn()).toBe(false);
  });

  it('keeps the sign-in when the renewal gets no answer or a body that is not JSON', async () => {
    for (const answer of [new TypeError('offline'), text(200, 'not json')]) {
      const { client, storage } = setup(
        { '/api/me': [json(401, {})], '/api/auth/refresh': [answer] },
        SIGNED_IN,
      );
      expect(await failureOf(client.fetchMe())).not.toBeInstanceOf(ApiError);
      expect(storage.map.get(REFRESH_KEY)).toBe('r1');
    }
  });

  it('shares one renewal between calls that meet 401 together', async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const { client, server } = setup(
      {
        '/api/me': [json(401, {}), json(200, { email: 'x@y.z' })],
        '/api/sync': [json(401, {}), json(200, { data: null, updatedAt: 0 })],
        '/api/auth/refresh': [
          async () => {
            await held;
            return json(200, { access: 'a2', refresh: 'r2' });
          },
        ],
      },
      SIGNED_IN,
    );
    const both = Promise.all([client.fetchMe(), client.fetchServerCopy()]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    release();
    await both;
    expect(server.paths().filter((path) => path === '/api/auth/refresh')).toHaveLength(1);
  });

  it('retries without renewing when another call renewed meanwhile', async () => {
    let answerFirst!: (response: Response) => void;
    const { client, server, storage } = setup(
      {
        '/api/me': [
          () => new Promise<Response>((resolve) => (answerFirst = resolve)),
          json(200, { email: 'x@y.z' }),
        ],
      },
      SIGNED_IN,
    );
    const me = client.fetchMe();
    await new Promise((resolve) => setTimeout(resolve, 0));
    storage.setItem(ACCESS_KEY, 'a2'); // renewed by another call
    answerFirst(json(401, {}));
    await me;
    expect(server.paths()).toEqual(['/api/me', '/api/me']);
    expect(server.sent[1]!.headers.Authorization).toBe('Bearer a2');
  });
});

describe('endpoints', () => {
  it('registers without a name when none was typed, and stores the answer', async () => {
    const answer = { access: 'a', refresh: 'r', user: { email: 'x@y.z' } };
    const { client, server, storage } = setup({ '/api/auth/register': [json(200, answer)] });
    expect(await client.registerWithEmail('x@y.z', 'password1')).toEqual({ email: 'x@y.z' });
    expect(server.sent[0]!.body).toEqual({ email: 'x@y.z', password: 'password1' });
    expect(server.sent[0]!.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(Object.fromEntries(storage.map)).toEqual({
      [ACCESS_KEY]: 'a',
      [REFRESH_KEY]: 'r',
      [USER_KEY]: '{"email":"x@y.z"}',
    });
  });

  it('signs out without a token by sending nothing and clearing the rest', async () => {
    const { client, server, storage } = setup({}, { [ACCESS_KEY]: 'a', [USER_KEY]: '{}' });
    await client.signOut();
    expect(server.sent).toEqual([]);
    expect(storage.map.size).toBe(0);
  });

  it('signs out here first, whatever the server answers', async () => {
    const { client, server, storage } = setup(
      { '/api/auth/logout': [new TypeError('offline')] },
      SIGNED_IN,
    );
    await client.signOut();
    expect(server.sent[0]!.body).toEqual({ refresh: 'r1' });
    expect(storage.map.size).toBe(0);
  });

  it('ends every session, then clears the sign-in here', async () => {
    const { client, server, storage } = setup(
      { '/api/me/logout-all': [json(200, {})], '/api/auth/logout': [json(200, {})] },
      SIGNED_IN,
    );
    await client.signOutEverywhere();
    expect(server.paths()).toEqual(['/api/me/logout-all', '/api/auth/logout']);
    expect(storage.map.size).toBe(0);
  });

  it('keeps the sign-in when ending every session is refused', async () => {
    const { client, storage } = setup({ '/api/me/logout-all': [json(500, {})] }, SIGNED_IN);
    expect(await failureOf(client.signOutEverywhere())).toBeInstanceOf(ApiError);
    expect(storage.map.get(REFRESH_KEY)).toBe('r1');
  });

  it('reads a 409 push as the server copy and raises on 403', async () => {
    const { client } = setup(
      {
        '/api/sync': [
          json(409, { error: 'stale_copy', data: { version: 1 }, updatedAt: 5 }),
          json(403, { error: 'origin_not_allowed' }),
          json(200, { ok: true, updatedAt: 9 }),
        ],
      },
      SIGNED_IN,
    );
    expect(await client.pushServerCopy({ version: 1 }, 3)).toEqual({
      serverData: { version: 1 },
      serverUpdatedAt: 5,
    });
    expect(((await failureOf(client.pushServerCopy({}, 3))) as ApiError).code).toBe(
      'origin_not_allowed',
    );
    expect(await client.pushServerCopy({}, 3)).toEqual({});
  });

  it('names the tag of the copy it holds in a pull, and reads 304 as unchanged', async () => {
    const tagged = (body: unknown, tag: string): Response =>
      new Response(JSON.stringify(body), { status: 200, headers: { ETag: tag } });
    const { client, server } = setup(
      {
        '/api/sync': [
          tagged({ data: { version: 1 }, updatedAt: 5 }, '"5-a"'),
          new Response(null, { status: 304, headers: { ETag: '"5-a"' } }),
          tagged({ data: { version: 2 }, updatedAt: 6 }, '"6-b"'),
          json(200, { data: { version: 3 }, updatedAt: 7 }),
        ],
      },
      SIGNED_IN,
    );
    expect(await client.fetchServerCopy()).toEqual({
      data: { version: 1 },
      updatedAt: 5,
      tag: '"5-a"',
    });
    expect(await client.fetchServerCopy('"5-a"')).toBe(UNCHANGED);
    expect(await client.fetchServerCopy('"5-a"')).toEqual({
      data: { version: 2 },
      updatedAt: 6,
      tag: '"6-b"',
    });
    // A server that tags nothing gives no tag to name.
    expect(await client.fetchServerCopy('"6-b"')).toEqual({ data: { version: 3 }, updatedAt: 7 });
    expect(server.sent.map((request) => request.headers['If-None-Match'])).toEqual([
      undefined,
      '"5-a"',
      '"5-a"',
      '"6-b"',
    ]);
  });

  it('names the base of a push only when it has one', async () => {
    const { client, server } = setup(
      { '/api/sync': [json(200, { ok: true }), json(200, { ok: true })] },
      SIGNED_IN,
    );
    await client.pushServerCopy({ version: 1 }, 7, 5);
    await client.pushServerCopy({ version: 1 }, 8);
    expect(server.sent.map((request) => request.body)).toEqual([
      { data: { version: 1 }, updatedAt: 7, baseUpdatedAt: 5 },
      { data: { version: 1 }, updatedAt: 8 },
    ]);
  });

  it.each([
    [{ password: '' }, { password: '' }],
    [{ stepUpCode: '123456' }, { stepUpCode: '123456' }],
  ])('deletes with %o and clears the sign-in', async (proof, body) => {
    const { client, server, storage } = setup({ '/api/me/delete': [json(200, {})] }, SIGNED_IN);
    await client.deleteServerAccount(proof);
    expect(server.sent[0]!.body).toEqual(body);
    expect(storage.map.size).toBe(0);
  });

  it('keeps the sign-in when the deletion is refused', async () => {
    const { client, storage } = setup(
      { '/api/me/delete': [json(403, { error: 'bad_credentials' })] },
      SIGNED_IN,
    );
    expect(
      ((await failureOf(client.deleteServerAccount({ password: 'x' }))) as ApiError).code,
    ).toBe('bad_credentials');
    expect(storage.map.get(REFRESH_KEY)).toBe('r1');
  });

  it('sends the step-up proof with a change of sign-in method', async () => {
    const user = { user: { email: 'x@y.z', phone: '+79990000000' } };
    const { client, server } = setup(
      { '/api/me/attach-email': [json(200, user)], '/api/me/attach-phone': [json(200, user)] },
      SIGNED_IN,
    );
    await client.attachEmail('n@y.z', 'password1', { currentPassword: 'old-pass' });
    await client.attachPhone('+7 999', '123456', { stepUpCode: '654321' });
    expect(server.sent.map((s) => s.body)).toEqual([
      { email: 'n@y.z', password: 'password1', currentPassword: 'old-pass' },
      { phone: '+7 999', code: '123456', stepUpCode: '654321' },
    ]);
  });
});

describe('completeSocialSignIn', () => {
  const run = (routes: Record<string, Answer[]>) => {
    const { client, storage } = setup(routes);
    return { storage, result: client.completeSocialSignIn('handed') };
  };

  it('renews with the handed token and gives the user', async () => {
    const { result, storage } = run({
      '/api/auth/refresh': [json(200, { access: 'a', refresh: 'r' })],
      '/api/me': [json(200, { email: 'x@y.z' })],
    });
    expect(await result).toEqual({ email: 'x@y.z' });
    expect(storage.map.get(REFRESH_KEY)).toBe('r');
  });

  it('gives nothing and stays signed out when the server refuses the token', async () => {
    const { result, storage } = run({ '/api/auth/refresh': [json(401, {})] });
    expect(await result).toBeNull();
    expect(storage.map.size).toBe(0);
  });

  it('keeps the handed token when the renewal gets no answer', async () => {
    const { result, storage } = run({ '/api/auth/refresh': [new TypeError('offline')] });
    expect(await failureOf(result)).toBeInstanceOf(TypeError);
    expect(storage.map.get(REFRESH_KEY)).toBe('handed');
  });
});

describe('the messenger bot sign-in', () => {
  const routes = () => ({
    '/api/auth/telegram/start': [json(200, { token: 't1', botUrl: 'https://t.me/bot?start=t1' })],
    '/api/auth/telegram/check': [json(200, { pending: true })],
  });

  it('binds the token to a secret of the page when the server is another origin', async () => {
    const { client, server } = setup(routes());
    const started = await client.startTelegramSignIn();
    expect(started.secret).toMatch(/^[\w-]{43}$/);
    expect(await client.checkTelegramSignIn(started)).toBeNull();
    expect(server.sent.map((s) => s.body)).toEqual([
      { secret: started.secret },
      { token: 't1', secret: started.secret },
    ]);
    // Each sign-in has a secret of its own.
    const { client: other } = setup(routes());
    expect((await other.startTelegramSignIn()).secret).not.toBe(started.secret);
  });

  it("relies on the server's cookie on the server's own origin", async () => {
    const { client, server } = setup(routes(), {}, BASE);
    const started = await client.startTelegramSignIn();
    expect(started).toEqual({ token: 't1', botUrl: 'https://t.me/bot?start=t1' });
    await client.checkTelegramSignIn(started);
    expect(server.sent.map((s) => s.body)).toEqual([undefined, { token: 't1' }]);
  });
});

describe('social sign-in with PKCE', () => {
  const s256 = (verifier: string) => createHash('sha256').update(verifier).digest('base64url');

  it('starts with the challenge of a verifier the tab keeps, and renews with it', async () => {
    const { client, server, session } = setup({
      '/api/auth/refresh': [json(200, { access: 'a', refresh: 'r' })],
      '/api/me': [json(200, { email: 'x@y.z' })],
    });
    const address = new URL(await client.beginSocialSignIn('google'));
    expect(`${address.origin}${address.pathname}`).toBe(`${BASE}/api/auth/oauth/google/start`);
    const verifier = session.map.get(VERIFIER_KEY)!;
    expect(verifier).toMatch(/^[\w-]{43}$/);
    expect(address.searchParams.get('code_challenge')).toBe(s256(verifier));
    expect(address.searchParams.get('code_challenge_method')).toBe('S256');

    expect(await client.completeSocialSignIn('handed')).toEqual({ email: 'x@y.z' });
    expect(server.sent[0]!.body).toEqual({ refresh: 'handed', verifier });
    // Used once: later renewals send none.
    expect(session.map.has(VERIFIER_KEY)).toBe(false);
  });

  it('renews with the verifier the desktop host hands over', async () => {
    const { client, server } = setup({ '/api/auth/refresh': [json(401, {})] });
    expect(await client.completeSocialSignIn('handed', 'from-the-host')).toBeNull();
    expect(server.sent[0]!.body).toEqual({ refresh: 'handed', verifier: 'from-the-host' });
  });

  it('keeps the verifier for the next renewal when this one got no answer', async () => {
    const { client, server, session } = setup({
      '/api/auth/refresh': [new TypeError('offline'), json(200, { access: 'a', refresh: 'r' })],
    });
    await failureOf(client.completeSocialSignIn('handed', 'v-1'));
    expect(session.map.get(VERIFIER_KEY)).toBe('v-1');
    expect(await client.refreshSession()).toBe(true);
    expect(server.sent[1]!.body).toEqual({ refresh: 'handed', verifier: 'v-1' });
  });
});

describe('step-ups confirmed elsewhere', () => {
  it.each([
    [
      'the messenger',
      { confirmIn: 'telegram', sent: true, stepUpToken: 'u1' },
      { confirmIn: 'telegram' },
    ],
    [
      'a provider',
      {
        confirmIn: 'google',
        stepUpToken: 'u1',
        url: `${BASE}/api/auth/oauth/google/start?step_up=u1`,
      },
      { confirmIn: 'provider', url: `${BASE}/api/auth/oauth/google/start?step_up=u1` },
    ],
  ])('keeps the token of %s for its purpose and spends it once', async (_, answer, started) => {
    const { client, server, storage } = setup(
      {
        '/api/me/step-up/start': [json(200, answer)],
        '/api/me/attach-email': [json(200, { user: { email: 'n@y.z' } })],
      },
      SIGNED_IN,
    );
    expect(await client.startStepUp('methods')).toEqual(started);
    expect(server.sent[0]!.body).toEqual({ purpose: 'methods' });
    expect(client.stepUpFor('delete')).toBeNull();
    const proof = client.stepUpFor('methods')!;
    expect(proof).toEqual({ stepUpToken: 'u1' });
    await client.attachEmail('n@y.z', 'password1', proof);
    expect(server.sent[1]!.body).toEqual({
      email: 'n@y.z',
      password: 'password1',
      stepUpToken: 'u1',
    });
    expect(storage.map.has(STEP_UP_KEY)).toBe(false);
  });

  it('gives the test code of a step-up by phone and keeps nothing', async () => {
    const { client, storage } = setup(
      {
        '/api/me/step-up/start': [
          json(200, { sent: true, confirmIn: 'phone', testCode: '123456' }),
        ],
      },
      SIGNED_IN,
    );
    expect(await client.startStepUp()).toEqual({ confirmIn: 'phone', testCode: '123456' });
    expect(storage.map.has(STEP_UP_KEY)).toBe(false);
  });
});
