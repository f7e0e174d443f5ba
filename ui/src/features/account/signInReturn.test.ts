import { describe, expect, it, vi } from 'vitest';
import { textsRu } from '@kernel/i18n';
import type { User } from './api';
import { handleSignInReturn } from './signInReturn';

function setup(outcome: User | null | Error) {
  const deps = {
    client: {
      completeSocialSignIn: vi.fn(async () => {
        if (outcome instanceof Error) throw outcome;
        return outcome;
      }),
    },
    sync: { runFullSync: vi.fn(async () => {}) },
    texts: () => textsRu,
    showToast: vi.fn(),
    openAccountWindow: vi.fn(),
  };
  return deps;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('handleSignInReturn', () => {
  it('finishes a returned sign-in: welcome, full sync and the account window', async () => {
    const deps = setup({ email: 'x@y.z' });
    expect(handleSignInReturn(new URLSearchParams('oauth=t0k%2Ben'), deps)).toBe(true);
    await settle();
    expect(deps.client.completeSocialSignIn).toHaveBeenCalledWith('t0k+en', undefined);
    expect(deps.showToast).toHaveBeenCalledWith(textsRu.oauthWelcome);
    expect(deps.sync.runFullSync).toHaveBeenCalledTimes(1);
    expect(deps.openAccountWindow).toHaveBeenCalledTimes(1);
  });

  it("hands the desktop host's verifier on with the token", async () => {
    const deps = setup({ email: 'x@y.z' });
    expect(handleSignInReturn(new URLSearchParams('oauth=t&verifier=v-1'), deps)).toBe(true);
    await settle();
    expect(deps.client.completeSocialSignIn).toHaveBeenCalledWith('t', 'v-1');
  });

  it('reports a step-up confirmed at the provider and reopens the account window', () => {
    const deps = setup(null);
    expect(handleSignInReturn(new URLSearchParams('step_up=done&state=s'), deps)).toBe(true);
    expect(deps.showToast.mock.calls).toEqual([[textsRu.stepUpDone]]);
    expect(deps.openAccountWindow).toHaveBeenCalledTimes(1);
    expect(deps.client.completeSocialSignIn).not.toHaveBeenCalled();
  });

  it.each([
    ['a token the server refuses', 'oauth=bad', null, textsRu.oauthError],
    ['an e-mail with a password', 'oauth_error=email_taken', null, textsRu.oauthEmailTaken],
    ['another provider error', 'oauth_error=denied', null, textsRu.oauthError],
    ['a step-up by another user', 'oauth_error=wrong_account', null, textsRu.stepUpFailed],
    [
      'a step-up without a new sign-in',
      'oauth_error=not_reauthenticated',
      null,
      textsRu.stepUpFailed,
    ],
    ['a code of Object.prototype', 'oauth_error=constructor', null, textsRu.oauthError],
    ['no answer at all', 'oauth=t', new TypeError('offline'), textsRu.authErrorNetwork],
  ])('%s shows one toast and opens nothing', async (_, query, outcome, toast) => {
    const deps = setup(outcome);
    expect(handleSignInReturn(new URLSearchParams(query), deps)).toBe(true);
    await settle();
    expect(deps.showToast.mock.calls).toEqual([[toast]]);
    expect(deps.openAccountWindow).not.toHaveBeenCalled();
    expect(deps.sync.runFullSync).not.toHaveBeenCalled();
  });

  it('finds nothing in an ordinary address', () => {
    const deps = setup(null);
    expect(handleSignInReturn(new URLSearchParams('demo&e2e'), deps)).toBe(false);
    expect(deps.client.completeSocialSignIn).not.toHaveBeenCalled();
  });
});
