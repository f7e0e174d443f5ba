// The client of the sync server and the stored sign-in: the only code that talks to the server.
//
// The sign-in lives in three local-storage keys. Every request carries the JSON content type;
// token requests carry the access token and renew it once when the server answers 401. A
// refused answer becomes an `ApiError` with the server's short code; a request that gets no
// answer fails with the engine's own error, which callers treat as "server unavailable".
import type { KeyValueStorage } from '@kernel/store';
import { challengeOf, newSecret } from './pkce';

export const ACCESS_KEY = 'vorenta-access';
export const REFRESH_KEY = 'vorenta-refresh';
export const USER_KEY = 'vorenta-user';
/** The PKCE verifier of a social sign-in this tab started, until its return (session storage). */
export const VERIFIER_KEY = 'vorenta-sign-in-verifier';
/** A step-up asked for and not yet spent: `{token, purpose}` as JSON. */
export const STEP_UP_KEY = 'vorenta-step-up';

/** The server's user record; other members are kept as received. */
export interface User {
  name?: string;
  email: string;
  avatar?: string | null;
  since?: string | number;
  contactEmail?: string | null;
  phone?: string | null;
  [member: string]: unknown;
}

/** A non-success answer of the server; `code` is its `error`, else "http_" and the status. */
export class ApiError extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = 'ApiError';
  }
}

export type SocialProvider = 'vk' | 'yandex' | 'google';

export interface SignInOptions {
  providers?: Partial<Record<SocialProvider, boolean>>;
  telegram?: boolean;
  /** Whether a forgotten password can be reset by a code mailed to the address. */
  passwordReset?: boolean;
}

/**
 * A registration that waits for the code mailed to its address: a server that proves e-mail
 * ownership makes the account only once `confirmRegistration` brings the code back.
 */
export class PendingRegistration {
  constructor(
    readonly registration: string,
    /** The code itself, from a server whose mail runs in test mode. */
    readonly testCode?: string,
  ) {}
}

/** A password reset on its way: `finishPasswordReset` takes it with the mailed code. */
export interface PasswordReset {
  reset: string;
  testCode?: string;
}

/** The language the server writes its mails in. */
export type MailLanguage = 'ru' | 'en';

/**
 * What proves, beside the access token, that the owner asks to change how the account signs
 * in or to delete it: the current password, a fresh code sent to the linked phone, or for an
 * account of the messenger or a provider alone a step-up confirmed there.
 */
export type StepUpProof =
  { currentPassword: string } | { stepUpCode: string } | { stepUpToken: string };

/** What a step-up is for: the confirmation names it and is spent only on it. */
export type StepUpPurpose = 'methods' | 'delete';

/** Where the server asked the owner to confirm a step-up. */
export type StepUpStart =
  | { confirmIn: 'phone'; testCode?: string }
  | { confirmIn: 'telegram' }
  | { confirmIn: 'provider'; url: string };

/** A messenger-bot sign-in under way: its token, the bot's address, and the page's secret. */
export interface TelegramStart {
  token: string;
  botUrl: string;
  /** Sent with every check; none when the browser holds the server's cookie instead. */
  secret?: string;
}

export interface ServerCopy {
  data: unknown;
  updatedAt: number;
  /** The server's entity tag of the copy, when a pull brought one. */
  tag?: string;
}

/** What a pull naming a tag gets when the server's copy is still the one of that tag. */
export const UNCHANGED = 'unchanged';

/** A push the server refused (409) with its own copy; an accepted push gives `{}`. */
export type PushResult = { serverData?: unknown; serverUpdatedAt?: number };

/** One of the server's earlier copies of the document, as its history lists them. */
export interface HistoryCopy {
  id: number;
  updatedAt: number;
  storedAt: number | string;
  replacedAt?: number | string | null;
  bytes?: number;
}

type ApiRecord = Record<string, unknown>;

const asRecord = (value: unknown): ApiRecord =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as ApiRecord) : {};

const parseJson = (text: string): unknown => {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
};

/** The answer's record (an empty or unreadable body counts as empty), or its `ApiError`. */
export async function readApiResult(response: Response): Promise<ApiRecord> {
  const record = asRecord(parseJson(await response.text()));
  if (!response.ok) {
    const code = record.error;
    throw new ApiError(typeof code === 'string' && code !== '' ? code : `http_${response.status}`);
  }
  return record;
}

/** The answer's JSON; a body that is not JSON is a transport failure, as no answer is. */
async function readJson(response: Response): Promise<ApiRecord> {
  const value = parseJson(await response.text());
  if (value === undefined) throw new TypeError('The server answered with something not JSON');
  return asRecord(value);
}

const testCodeOf = (answer: ApiRecord): string | undefined =>
  typeof answer.testCode === 'string' ? answer.testCode : undefined;

const stampOf = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : 0;

export interface ServerClientDependencies {
  /** The server's origin with no trailing slash. */
  baseUrl: string;
  fetch: typeof fetch;
  storage: KeyValueStorage;
  /** This tab's own storage (session storage), for a social sign-in's verifier; `storage` when
   * there is none. */
  session?: KeyValueStorage;
  /** The page's own origin, to tell whether the server's cookies reach it (same origin). */
  pageOrigin?: string;
}

export interface ServerClient {
  readonly baseUrl: string;
  isSignedIn(): boolean;
  storeTokens(access: string, refresh: string): void;
  storeUser(user: User): void;
  /** The last user record received, or null. */
  storedUser(): User | null;
  clearSession(): void;
  /** Hears of every change of the stored sign-in. */
  onSessionChange(listener: () => void): () => void;
  refreshSession(): Promise<boolean>;
  authorizedFetch(path: string, request?: RequestInit): Promise<Response>;

  /** The user when the account is made at once, else the registration waiting for its code. */
  registerWithEmail(
    email: string,
    password: string,
    name?: string,
    language?: MailLanguage,
  ): Promise<User | PendingRegistration>;
  confirmRegistration(pending: PendingRegistration, code: string): Promise<User>;
  startPasswordReset(email: string, language: MailLanguage): Promise<PasswordReset>;
  /** Sets the new password and signs in; the account's other sessions end. */
  finishPasswordReset(reset: PasswordReset, code: string, password: string): Promise<User>;
  signInWithEmail(email: string, password: string): Promise<User>;
  requestPhoneCode(phone: string): Promise<{ testCode?: string; [member: string]: unknown }>;
  verifyPhoneCode(phone: string, code: string): Promise<User>;
  /** A page on the server's own origin relies on the HttpOnly cookie the start sets; any other
   * keeps a secret of its own, which the checks send. */
  startTelegramSignIn(): Promise<TelegramStart>;
  /** The user once confirmed; null while pending. */
  checkTelegramSignIn(start: Pick<TelegramStart, 'token' | 'secret'>): Promise<User | null>;
  fetchSignInOptions(): Promise<SignInOptions>;
  socialSignInStartUrl(provider: SocialProvider): string;
  /** The start address with this page's PKCE challenge; its verifier waits in the tab's
   * storage for the return. */
  beginSocialSignIn(provider: SocialProvider): Promise<string>;
  /** Renews the handed-back token with the verifier (given, as the desktop host passes it, or
   * the one this tab kept) and fetches the user. */
  completeSocialSignIn(refreshToken: string, verifier?: string): Promise<User | null>;
  signOut(): Promise<void>;
  /** Ends every session of the account, then signs out here as `signOut` does. */
  signOutEverywhere(): Promise<void>;

  fetchMe(): Promise<User>;
  updateProfile(changes: { name?: string; avatar?: string | null }): Promise<User>;
  /** Asks for a step-up for `purpose`: a code to the linked phone (`testCode` when the server
   * runs without SMS), a message of the bot, or the provider's page at `url`. The token of the
   * last two is kept (STEP_UP_KEY) for `stepUpFor`. */
  startStepUp(purpose?: StepUpPurpose): Promise<StepUpStart>;
  /** The proof of a step-up asked for `purpose` and not yet spent, or null. */
  stepUpFor(purpose: StepUpPurpose): { stepUpToken: string } | null;
  attachEmail(email: string, password: string, proof?: StepUpProof): Promise<User>;
  attachPhone(phone: string, code: string, proof?: StepUpProof): Promise<User>;
  deleteServerAccount(
    proof: { password: string } | { stepUpCode: string } | { stepUpToken: string },
  ): Promise<void>;

  /**
   * The server's copy; `UNCHANGED` when `knownTag` (the tag of a copy pulled before) still names
   * it, so the document was not sent again.
   */
  fetchServerCopy(knownTag?: string): Promise<ServerCopy | typeof UNCHANGED>;
  /**
   * Sends the document with its stamp and, when known, the stamp of the server copy it grew
   * from (`baseUpdatedAt`): the server then takes it only over that very copy.
   */
  pushServerCopy(document: unknown, updatedAt: number, baseUpdatedAt?: number): Promise<PushResult>;
  fetchServerHistory(): Promise<HistoryCopy[]>;
  fetchHistoryCopy(id: number): Promise<ServerCopy>;
  restoreServerCopy(id: number): Promise<ServerCopy>;
}

export function createServerClient({
  baseUrl,
  fetch: send,
  storage,
  session = storage,
  pageOrigin = globalThis.location?.origin,
}: ServerClientDependencies): ServerClient {
  const listeners = new Set<() => void>();
  const changed = (): void => {
    for (const listener of [...listeners]) listener();
  };
  const read = (key: string): string | null => {
    try {
      return storage.getItem(key);
    } catch {
      return null;
    }
  };
  const write = (key: string, value: string): void => {
    try {
      storage.setItem(key, value);
    } catch {
      // Storage full or denied: the sign-in then lasts as long as the page.
    }
  };
  const remove = (key: string): void => {
    try {
      storage.removeItem(key);
    } catch {
      // Nothing stored that could be removed.
    }
  };
  const readSession = (key: string): string | null => {
    try {
      return session.getItem(key);
    } catch {
      return null;
    }
  };
  const removeFromSession = (key: string): void => {
    try {
      session.removeItem(key);
    } catch {
      // Nothing kept.
    }
  };
  const sameOrigin = (): boolean => {
    try {
      return pageOrigin !== undefined && new URL(baseUrl).origin === pageOrigin;
    } catch {
      return false;
    }
  };

  const plain = (path: string, body?: unknown): Promise<Response> =>
    send(baseUrl + path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body ?? {}),
    });

  // The renewal under way, shared by every call that meets 401 meanwhile: the server ends the
  // whole session when one refresh token is presented twice, so two renewals must not race.
  let renewal: Promise<boolean> | null = null;

  const renew = async (): Promise<boolean> => {
    const refresh = read(REFRESH_KEY);
    if (!refresh) return false;
    // A handed-back token renews only with its sign-in's verifier; the server ignores one that
    // came with any other token. Kept until an answer comes, for a renewal that got none.
    const verifier = readSession(VERIFIER_KEY);
    const response = await plain(
      '/api/auth/refresh',
      verifier ? { refresh, verifier } : { refresh },
    );
    if (verifier) removeFromSession(VERIFIER_KEY);
    if (!response.ok) {
      client.clearSession();
      return false;
    }
    const tokens = await readJson(response);
    client.storeTokens(String(tokens.access ?? ''), String(tokens.refresh ?? ''));
    return true;
  };

  const tokenCall = async (path: string, request: RequestInit = {}): Promise<ApiRecord> =>
    readApiResult(await client.authorizedFetch(path, request));
  const postWithToken = (path: string, body: unknown = {}): Promise<ApiRecord> =>
    tokenCall(path, { method: 'POST', body: JSON.stringify(body) });

  /** Stores a token answer and gives its user. */
  const signedIn = (answer: ApiRecord): User => {
    client.storeTokens(String(answer.access ?? ''), String(answer.refresh ?? ''));
    const user = asRecord(answer.user) as User;
    client.storeUser(user);
    return user;
  };
  const userFrom = (answer: ApiRecord): User => {
    const user = asRecord(answer.user) as User;
    client.storeUser(user);
    return user;
  };

  const client: ServerClient = {
    baseUrl,
    isSignedIn: () => Boolean(read(REFRESH_KEY)),
    storeTokens(access, refresh) {
      write(ACCESS_KEY, access);
      write(REFRESH_KEY, refresh);
      changed();
    },
    storeUser(user) {
      write(USER_KEY, JSON.stringify(user));
      changed();
    },
    storedUser() {
      const text = read(USER_KEY);
      const user = text === null ? undefined : parseJson(text);
      return typeof user === 'object' && user !== null ? (user as User) : null;
    },
    clearSession() {
      remove(ACCESS_KEY);
      remove(REFRESH_KEY);
      remove(USER_KEY);
      remove(STEP_UP_KEY);
      changed();
    },
    onSessionChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    refreshSession() {
      renewal ??= renew().finally(() => {
        renewal = null;
      });
      return renewal;
    },

    async authorizedFetch(path, request = {}) {
      const attempt = (): { access: string | null; answer: Promise<Response> } => {
        const access = read(ACCESS_KEY);
        const headers: Record<string, string> = { 'Content-Type': 'application/json' };
        if (access) headers.Authorization = `Bearer ${access}`;
        Object.assign(headers, request.headers as Record<string, string> | undefined);
        return { access, answer: send(baseUrl + path, { ...request, headers }) };
      };
      const first = attempt();
      const response = await first.answer;
      if (response.status !== 401 || !client.isSignedIn()) return response;
      // Another call may have renewed the token while this one was on its way.
      const current = read(ACCESS_KEY);
      const renewedMeanwhile = Boolean(current) && current !== first.access;
      if (!renewedMeanwhile && !(await client.refreshSession())) return response;
      return attempt().answer;
    },

    async registerWithEmail(email, password, name, language) {
      const body: ApiRecord = { email, password };
      if (name) body.name = name;
      if (language) body.language = language;
      const answer = await readApiResult(await plain('/api/auth/register', body));
      if (typeof answer.registration === 'string') {
        return new PendingRegistration(answer.registration, testCodeOf(answer));
      }
      return signedIn(answer);
    },
    async confirmRegistration(pending, code) {
      const body = { registration: pending.registration, code };
      return signedIn(await readApiResult(await plain('/api/auth/register/confirm', body)));
    },
    async startPasswordReset(email, language) {
      const answer = await readApiResult(
        await plain('/api/auth/password-reset/start', { email, language }),
      );
      const started: PasswordReset = { reset: String(answer.reset ?? '') };
      const testCode = testCodeOf(answer);
      if (testCode) started.testCode = testCode;
      return started;
    },
    async finishPasswordReset(reset, code, password) {
      const body = { reset: reset.reset, code, password };
      return signedIn(await readApiResult(await plain('/api/auth/password-reset/finish', body)));
    },
    async signInWithEmail(email, password) {
      return signedIn(await readApiResult(await plain('/api/auth/login', { email, password })));
    },
    async requestPhoneCode(phone) {
      return readApiResult(await plain('/api/auth/phone/start', { phone }));
    },
    async verifyPhoneCode(phone, code) {
      return signedIn(await readApiResult(await plain('/api/auth/phone/verify', { phone, code })));
    },
    async startTelegramSignIn() {
      // The server's cookie reaches only a page of its own origin; any other page keeps a
      // secret, so the bot's link alone signs nobody in elsewhere.
      const secret = sameOrigin() ? undefined : newSecret();
      const answer = await readApiResult(
        secret
          ? await plain('/api/auth/telegram/start', { secret })
          : await send(`${baseUrl}/api/auth/telegram/start`, { method: 'POST' }),
      );
      const token = String(answer.token ?? '');
      const botUrl = String(answer.botUrl ?? '');
      return secret ? { token, botUrl, secret } : { token, botUrl };
    },
    async checkTelegramSignIn({ token, secret }) {
      const answer = await readApiResult(
        await plain('/api/auth/telegram/check', secret ? { token, secret } : { token }),
      );
      return answer.pending === true ? null : signedIn(answer);
    },
    async fetchSignInOptions() {
      return readApiResult(await send(`${baseUrl}/api/auth/oauth`)) as Promise<SignInOptions>;
    },
    socialSignInStartUrl: (provider) => `${baseUrl}/api/auth/oauth/${provider}/start`,
    async beginSocialSignIn(provider) {
      const verifier = newSecret();
      const challenge = await challengeOf(verifier);
      try {
        session.setItem(VERIFIER_KEY, verifier);
      } catch {
        // Without the tab's storage the return cannot prove anything: the sign-in then fails.
      }
      const query = new URLSearchParams({
        code_challenge: challenge,
        code_challenge_method: 'S256',
      });
      return `${client.socialSignInStartUrl(provider)}?${query.toString()}`;
    },
    async completeSocialSignIn(refreshToken, verifier) {
      if (verifier) {
        try {
          session.setItem(VERIFIER_KEY, verifier);
        } catch {
          // The renewal below is then refused, and the sign-in fails.
        }
      }
      write(REFRESH_KEY, refreshToken);
      changed();
      if (!(await client.refreshSession())) return null;
      try {
        return await client.fetchMe();
      } catch {
        return null;
      }
    },
    async signOut() {
      const refresh = read(REFRESH_KEY);
      client.clearSession();
      if (!refresh) return;
      try {
        await plain('/api/auth/logout', { refresh });
      } catch {
        // Signed out here whatever the server heard.
      }
    },
    async signOutEverywhere() {
      await postWithToken('/api/me/logout-all');
      await client.signOut();
    },

    async fetchMe() {
      const user = (await tokenCall('/api/me', { method: 'GET' })) as User;
      client.storeUser(user);
      return user;
    },
    async updateProfile(changes) {
      return userFrom(await postWithToken('/api/me/profile', changes));
    },
    async startStepUp(purpose = 'methods') {
      const answer = await postWithToken('/api/me/step-up/start', { purpose });
      const confirmIn = String(answer.confirmIn ?? 'phone');
      if (confirmIn === 'phone') {
        return typeof answer.testCode === 'string'
          ? { confirmIn, testCode: answer.testCode }
          : { confirmIn };
      }
      write(STEP_UP_KEY, JSON.stringify({ token: String(answer.stepUpToken ?? ''), purpose }));
      return confirmIn === 'telegram'
        ? { confirmIn }
        : { confirmIn: 'provider', url: String(answer.url ?? '') };
    },
    stepUpFor(purpose) {
      const text = read(STEP_UP_KEY);
      const kept = asRecord(text === null ? undefined : parseJson(text));
      return kept.purpose === purpose && typeof kept.token === 'string' && kept.token !== ''
        ? { stepUpToken: kept.token }
        : null;
    },
    async attachEmail(email, password, proof) {
      const user = userFrom(
        await postWithToken('/api/me/attach-email', { email, password, ...proof }),
      );
      if (proof && 'stepUpToken' in proof) remove(STEP_UP_KEY);
      return user;
    },
    async attachPhone(phone, code, proof) {
      const user = userFrom(await postWithToken('/api/me/attach-phone', { phone, code, ...proof }));
      if (proof && 'stepUpToken' in proof) remove(STEP_UP_KEY);
      return user;
    },
    async deleteServerAccount(proof) {
      await postWithToken('/api/me/delete', proof);
      client.clearSession();
    },

    async fetchServerCopy(knownTag) {
      const response = await client.authorizedFetch('/api/sync', {
        method: 'GET',
        // The tag is the sync engine's to keep: no browser cache in between answering for it.
        cache: 'no-store',
        ...(knownTag ? { headers: { 'If-None-Match': knownTag } } : {}),
      });
      if (knownTag && response.status === 304) return UNCHANGED;
      const answer = await readApiResult(response);
      const tag = response.headers.get('ETag');
      const copy: ServerCopy = { data: answer.data ?? null, updatedAt: stampOf(answer.updatedAt) };
      return tag ? { ...copy, tag } : copy;
    },
    async pushServerCopy(document, updatedAt, baseUpdatedAt) {
      const response = await client.authorizedFetch('/api/sync', {
        method: 'PUT',
        body: JSON.stringify({ data: document, updatedAt, baseUpdatedAt }),
      });
      if (response.status === 409) {
        const answer = await readJson(response);
        return { serverData: answer.data ?? null, serverUpdatedAt: stampOf(answer.updatedAt) };
      }
      await readApiResult(response);
      return {};
    },
    async fetchServerHistory() {
      const answer = await tokenCall('/api/sync/history', { method: 'GET' });
      const copies = Array.isArray(answer.copies) ? answer.copies : [];
      return copies
        .map(asRecord)
        .filter((copy) => typeof copy.id === 'number')
        .map((copy) => copy as unknown as HistoryCopy);
    },
    async fetchHistoryCopy(id) {
      const answer = await tokenCall(`/api/sync/history/${id}`, { method: 'GET' });
      return { data: answer.data ?? null, updatedAt: stampOf(answer.updatedAt) };
    },
    async restoreServerCopy(id) {
      const answer = await postWithToken('/api/sync/restore', { id });
      return { data: answer.data ?? null, updatedAt: stampOf(answer.updatedAt) };
    },
  };
  return client;
}
