// Set-up for the browser edition's tests: a private copy of the built test variant (so a test
// can put a "new build" in its place), served on loopback with a stand-in /api/ that counts
// its calls and a switch that takes the whole server off the network. The real sync server
// comes from syncServer.ts.
import { cpSync, mkdtempSync, readFile, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const BUILD = fileURLToPath(new URL('../../build/ui-e2e', import.meta.url));

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.webmanifest': 'application/manifest+json',
};

export interface EditionServer {
  url: string;
  /** The folder served: a copy of the build that the test may change. */
  root: string;
  /** How many times /api/counter has been answered. */
  apiCalls(): number;
  /** Off: every connection is cut at once, as when the network is gone. */
  setOnline(online: boolean): void;
  close(): Promise<void>;
}

/** Serves a fresh copy of the built test variant on a free loopback port. */
export async function serveEditionCopy(): Promise<EditionServer> {
  const root = mkdtempSync(join(tmpdir(), 'vorenta-edition-'));
  cpSync(BUILD, root, { recursive: true });
  const base = normalize(root) + sep;
  let online = true;
  let calls = 0;
  const sockets = new Set<Socket>();
  const server: Server = createServer((request, response) => {
    if (!online) return void request.socket.destroy();
    const path = new URL(request.url ?? '/', 'http://x').pathname;
    if (path === '/api/counter') {
      calls += 1;
      response.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      return void response.end(JSON.stringify({ calls }));
    }
    let file = normalize(join(base, decodeURIComponent(path)));
    if (!file.startsWith(base) || path.endsWith('/')) file = join(base, 'index.html');
    readFile(file, (missing, body) => {
      if (missing) {
        response.writeHead(404);
        return void response.end();
      }
      response.writeHead(200, {
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      response.end(body);
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    root,
    apiCalls: () => calls,
    setOnline(value) {
      online = value;
      if (!value) for (const socket of sockets) socket.destroy();
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => {
          rmSync(root, { recursive: true, force: true });
          resolve();
        });
      }),
  };
}
