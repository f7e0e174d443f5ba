// A stand-in for the sync server in unit tests: answers each path with a handler and records
// every request (path, method, token and body).

export interface SentRequest {
  path: string;
  method: string;
  token: string | null;
  body: Record<string, unknown> | null;
}

export type Handler = (request: SentRequest) => { status?: number; body?: unknown } | Error;

export const FAKE_BASE = 'https://sync.test';

export function fakeServer(handlers: Record<string, Handler>) {
  const sent: SentRequest[] = [];
  const fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const path = String(input).slice(FAKE_BASE.length);
    const headers = (init.headers ?? {}) as Record<string, string>;
    const request: SentRequest = {
      path,
      method: init.method ?? 'GET',
      token: headers.Authorization?.replace(/^Bearer /, '') ?? null,
      body: typeof init.body === 'string' ? JSON.parse(init.body) : null,
    };
    sent.push(request);
    const handler = handlers[path];
    const answer = handler ? handler(request) : { status: 404, body: { error: 'not_found' } };
    if (answer instanceof Error) throw answer;
    return new Response(JSON.stringify(answer.body ?? {}), { status: answer.status ?? 200 });
  };
  return {
    fetch,
    sent,
    handlers,
    paths: () => sent.map((request) => request.path),
    to: (path: string) => sent.filter((request) => request.path === path),
  };
}
