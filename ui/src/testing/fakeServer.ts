// A stand-in for the sync server in unit tests: answers each path with a handler and records
// every request (path, method, token, headers and body).

export interface SentRequest {
  path: string;
  method: string;
  token: string | null;
  headers: Record<string, string>;
  body: Record<string, unknown> | null;
}

export type Handler = (
  request: SentRequest,
) => { status?: number; body?: unknown; headers?: Record<string, string> } | Error;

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
      headers,
      body: typeof init.body === 'string' ? JSON.parse(init.body) : null,
    };
    sent.push(request);
    const handler = handlers[path];
    const answer = handler ? handler(request) : { status: 404, body: { error: 'not_found' } };
    if (answer instanceof Error) throw answer;
    const status = answer.status ?? 200;
    // A 304 carries no body, as a real one cannot.
    const body = status === 304 ? null : JSON.stringify(answer.body ?? {});
    return new Response(body, { status, headers: answer.headers });
  };
  return {
    fetch,
    sent,
    handlers,
    paths: () => sent.map((request) => request.path),
    to: (path: string) => sent.filter((request) => request.path === path),
  };
}
