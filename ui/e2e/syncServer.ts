// The real sync server for the browser tests: started on a loopback port with a database in a
// temporary folder, allowing the origin the pages come from, and stopped afterwards. With
// `fakeProviders` it signs people in through the messenger bot and VK ID, Yandex and Google,
// all played by vorenta_fake_providers on another loopback port; with `webRoot` it serves a
// built interface itself.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const built = (name: string) =>
  fileURLToPath(new URL(`../../build/native/server/${name}`, import.meta.url));

export type ProviderName = 'vk' | 'yandex' | 'google';

/** Whom a fake provider's authorize page signs in next. */
export interface ProviderUser {
  subject: string;
  email?: string;
  emailVerified?: boolean;
  name?: string;
  /** Whether the provider has the user sign in again when asked to (default true). */
  reauthenticates?: boolean;
}

/** A messenger user, as the bot hears of them. */
export interface MessengerUser {
  userId: number;
  firstName: string;
  userName?: string;
}

/** The fake Bot API and providers the server was pointed at. */
export interface FakeProviders {
  url: string;
  /** The messenger user presses Start: the bot receives "/start <token>". */
  startBot(token: string, user: MessengerUser): Promise<void>;
  /** Start, then the button of the bot's question: a sign-in confirmed in the messenger. */
  confirmBot(token: string, user: MessengerUser): Promise<void>;
  /** The messenger user presses the button under the bot's last message to them. */
  pressBot(userId: number): Promise<void>;
  /** The texts the bot sent or edited, oldest first. */
  botMessages(): Promise<string[]>;
  setUser(provider: ProviderName, user: ProviderUser): Promise<void>;
}

export interface SyncServerOptions {
  /** Sign-in through the bot and the providers, against fakes of them. */
  fakeProviders?: boolean;
  /** More settings, as the server's VORENTA_… variables. */
  settings?: Record<string, string>;
  /** A built interface the server serves beside the API, on its own (public) address. */
  webRoot?: string;
  /** A database URL (a PostgreSQL's) in place of an SQLite file in a temporary folder. */
  database?: string;
}

export interface SyncServer {
  url: string;
  /** Present when the server was started with `fakeProviders`. */
  fakes?: FakeProviders;
  /** A request to the server as a client that is no browser (no origin); `headers` add to its
   * own (an X-Forwarded-For, for a server that trusts one). */
  call(
    path: string,
    init?: { method?: string; token?: string; body?: unknown; headers?: Record<string, string> },
  ): Promise<unknown>;
  close(): Promise<void>;
}

interface Started {
  child: ChildProcess;
  /** The address from "listening on …". */
  url: string;
  /** The lines printed after it, up to the first empty one. */
  lines: string[];
  /** Ends the process; resolves once it has exited. */
  stop(): Promise<void>;
}

/** Starts a program that prints "listening on http://…" and waits for that line, and with
 * `settingsFollow` for the lines after it up to an empty one. */
function startListening(
  binary: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  settingsFollow = false,
): Promise<Started> {
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  // A test run that ends early (a timeout, an interrupt) must not leave it running.
  const kill = () => child.kill('SIGTERM');
  process.once('exit', kill);
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const stop = async () => {
    process.off('exit', kill);
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
  };
  let errors = '';
  child.stderr!.on('data', (chunk: Buffer) => (errors += chunk.toString()));
  return new Promise<Started>((resolve, reject) => {
    let url = '';
    const lines: string[] = [];
    const timer = setTimeout(() => {
      void stop();
      reject(new Error(`${binary} did not start: ${errors}`));
    }, 20_000);
    const done = () => {
      clearTimeout(timer);
      resolve({ child, url, lines, stop });
    };
    createInterface({ input: child.stdout! }).on('line', (line) => {
      if (!url) {
        const match = /^listening on (http:\/\/\S+)$/.exec(line);
        if (match) url = match[1]!;
        if (url && !settingsFollow) done();
      } else if (line === '') done();
      else lines.push(line);
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      process.off('exit', kill);
      reject(new Error(`${binary} ended with ${code}: ${errors}`));
    });
  });
}

/** A loopback port that was free a moment ago. */
function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      probe.close(() => resolve(port));
    });
  });
}

async function post(url: string, body: unknown): Promise<void> {
  const answer = await fetch(url, { method: 'POST', body: JSON.stringify(body) });
  if (!answer.ok) throw new Error(`${url}: ${answer.status} ${await answer.text()}`);
}

async function startFakes(): Promise<{
  fakes: FakeProviders;
  settings: Record<string, string>;
  stop(): Promise<void>;
}> {
  const started = await startListening(
    built('vorenta_fake_providers'),
    [],
    { PATH: process.env.PATH ?? '/usr/bin:/bin' },
    true,
  );
  const settings: Record<string, string> = {};
  for (const line of started.lines) {
    const equals = line.indexOf('=');
    settings[line.slice(0, equals)] = line.slice(equals + 1);
  }
  const { url } = started;
  return {
    settings,
    stop: started.stop,
    fakes: {
      url,
      startBot: (token, user) => post(`${url}/control/telegram/start`, { token, ...user }),
      confirmBot: (token, user) => post(`${url}/control/telegram/confirm`, { token, ...user }),
      pressBot: (userId) => post(`${url}/control/telegram/press`, { userId }),
      async botMessages() {
        const state = (await (await fetch(`${url}/control/state`)).json()) as {
          messages: string[];
        };
        return state.messages;
      },
      setUser: (provider, user) => post(`${url}/control/user`, { provider, ...user }),
    },
  };
}

/** The real vorenta-server, allowing calls from `origin`. */
export async function startSyncServer(
  origin: string,
  options: SyncServerOptions = {},
): Promise<SyncServer> {
  const folder = mkdtempSync(join(tmpdir(), 'vorenta-sync-'));
  const binary = process.env.VORENTA_SERVER_BIN ?? built('vorenta-server');
  const providers = options.fakeProviders ? await startFakes() : null;
  const env: NodeJS.ProcessEnv = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    VORENTA_DATABASE: options.database ?? `sqlite:${join(folder, 'vorenta.db')}`,
    VORENTA_ALLOWED_ORIGINS: origin,
    // Cheap hashing: the tests sign in often and the machine is shared.
    VORENTA_PASSWORD_MEMORY_KIB: '8192',
    VORENTA_PASSWORD_PASSES: '1',
    VORENTA_PASSWORD_CONCURRENCY: '2',
    VORENTA_THREADS: '1',
    VORENTA_WORKERS: '4',
    ...providers?.settings,
    ...(options.webRoot ? { VORENTA_WEB_ROOT: options.webRoot } : {}),
    ...options.settings,
  };
  // The providers send the browser back to the public address, and pages served by the server
  // call it from there, so it is known before the start.
  const atPublicAddress = Boolean(providers) || Boolean(options.webRoot);
  let server: Started | undefined;
  // A public address is a port free a moment ago, and another one should something take it
  // meanwhile.
  for (let attempt = 0; !server; attempt += 1) {
    const listen = atPublicAddress ? `127.0.0.1:${await freePort()}` : '127.0.0.1:0';
    if (atPublicAddress) env.VORENTA_PUBLIC_URL = `http://${listen}`;
    try {
      server = await startListening(binary, [`--listen=${listen}`], env);
    } catch (failure) {
      if (!atPublicAddress || attempt >= 3) {
        await providers?.stop();
        rmSync(folder, { recursive: true, force: true });
        throw failure;
      }
    }
  }
  const running = server;
  const { url } = running;
  return {
    url,
    fakes: providers?.fakes,
    async call(path, { method = 'GET', token, body, headers: extra } = {}) {
      const headers: Record<string, string> = { 'Content-Type': 'application/json', ...extra };
      if (token) headers.Authorization = `Bearer ${token}`;
      const response = await fetch(url + path, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return response.json();
    },
    async close() {
      await running.stop();
      await providers?.stop();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
