// The real sync server for the browser tests: started on a free loopback port with a database
// in a temporary folder, allowing the origin the pages come from, and stopped afterwards.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const defaultBinary = fileURLToPath(
  new URL('../../build/native/server/vorenta-server', import.meta.url),
);

export interface SyncServer {
  url: string;
  /** A request to the server as a client that is no browser (no origin). */
  call(path: string, init?: { method?: string; token?: string; body?: unknown }): Promise<unknown>;
  close(): Promise<void>;
}

export async function startSyncServer(allowedOrigin: string): Promise<SyncServer> {
  const folder = mkdtempSync(join(tmpdir(), 'vorenta-sync-'));
  const binary = process.env.VORENTA_SERVER_BIN ?? defaultBinary;
  const child: ChildProcess = spawn(
    binary,
    [
      '--listen=127.0.0.1:0',
      `--database=sqlite:${join(folder, 'vorenta.db')}`,
      `--allowed-origins=${allowedOrigin}`,
      // Cheap hashing: the tests sign in often and the machine is shared.
      '--password-memory-kib=8192',
      '--password-passes=1',
      '--password-concurrency=2',
      '--threads=1',
      '--workers=4',
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  // A test run that ends early (a timeout, an interrupt) must not leave the server running.
  const stop = () => child.kill('SIGTERM');
  process.once('exit', stop);
  let errors = '';
  child.stderr?.on('data', (chunk: Buffer) => (errors += chunk.toString()));
  const url = await new Promise<string>((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no server start: ${errors}`)), 20_000);
    child.stdout?.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const match = /listening on (http:\/\/\S+)/.exec(out);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]!);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the sync server ended with ${code}: ${errors}`));
    });
  });
  return {
    url,
    async call(path, { method = 'GET', token, body } = {}) {
      const headers: Record<string, string> = { 'Content-Type': 'application/json' };
      if (token) headers.Authorization = `Bearer ${token}`;
      const response = await fetch(url + path, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return response.json();
    },
    close: () =>
      new Promise<void>((resolve) => {
        process.off('exit', stop);
        child.once('exit', () => {
          rmSync(folder, { recursive: true, force: true });
          resolve();
        });
        child.kill('SIGTERM');
      }),
  };
}
