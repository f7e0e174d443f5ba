// Every error code the server can answer, read from its sources, either has a text of its own in
// both languages or is named below as one the interface never shows as a message. A code added
// on the server fails here until it is given one or the other.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { textsEn, textsRu } from '@kernel/i18n';
import { authErrorTextKey } from './authErrorText';

const SERVER_SOURCES = join(import.meta.dirname, '../../../../server/src');

/** The codes the interface handles without a message of its own, and why. */
const NOT_SHOWN_AS_TEXT: Readonly<Record<string, string>> = {
  bad_json: 'the interface sends only well-formed requests',
  bad_request: 'the same',
  bad_document: 'sync sends only documents the engine wrote',
  bad_stamp: 'the same',
  stale_copy: 'sync merges the server copy it comes with',
  copy_not_found: 'the history list is read again',
  unauthorized: 'the client renews its token on 401, then signs out',
  invalid_token: 'the same',
  not_configured: 'a method the server does not offer is not shown',
  bad_return_address: 'the interface sends its own address',
  bad_state: 'a social sign-in that failed comes back as the sign-in error',
  origin_not_allowed: 'a misconfigured server: unavailable to this page',
  not_found: 'an endpoint this server lacks: unavailable',
  internal_error: 'a fault of the server: unavailable',
  database_unavailable: 'the server without its database: unavailable',
  request_timeout: 'unavailable',
  length_required: 'the browser always sends a length',
  payload_too_large: 'unavailable',
  unsupported_encoding: 'the browser sends no encoding the server lacks',
  headers_too_large: 'unavailable',
};

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory()
      ? sourceFiles(join(dir, entry.name))
      : /\.(cpp|hpp)$/.test(entry.name)
        ? [join(dir, entry.name)]
        : [],
  );
}

/** Codes as the server writes them: `sendError(status, "code")`, a failure's `{status, "code"}`
 * and a literal `"error":"code"` member. */
function serverCodes(): Set<string> {
  const patterns = [
    /sendError\(\s*\d{3},\s*"([a-z_]+)"\)/g,
    /return \{\d{3}, "([a-z_]+)"\}/g,
    /"error":"([a-z_]+)"/g,
  ];
  const codes = new Set<string>();
  for (const file of sourceFiles(SERVER_SOURCES)) {
    const text = readFileSync(file, 'utf8');
    for (const pattern of patterns)
      for (const match of text.matchAll(pattern)) codes.add(match[1]!);
  }
  return codes;
}

describe("the server's error codes", () => {
  const codes = serverCodes();

  it('are found in the sources', () => {
    // Codes of each way of answering, so a change of how the server writes them is noticed.
    for (const code of ['bad_credentials', 'headers_too_large', 'stale_copy', 'origin_not_allowed'])
      expect(codes).toContain(code);
  });

  it('each have a text in both languages, or are named as never shown', () => {
    const missing = [...codes].filter(
      (code) => authErrorTextKey(code) === 'authErrorNetwork' && !(code in NOT_SHOWN_AS_TEXT),
    );
    expect(missing).toEqual([]);
    for (const code of codes) {
      const key = authErrorTextKey(code);
      if (key === 'authErrorNetwork') continue;
      expect(textsRu[key], code).not.toBe(textsRu.authErrorNetwork);
      expect(textsEn[key], code).not.toBe(textsEn.authErrorNetwork);
      expect(textsRu[key], code).not.toBe(textsEn[key]);
    }
  });

  it('named as never shown are the server codes without a text', () => {
    const stale = Object.keys(NOT_SHOWN_AS_TEXT).filter(
      (code) => !codes.has(code) || authErrorTextKey(code) !== 'authErrorNetwork',
    );
    expect(stale).toEqual([]);
  });
});
