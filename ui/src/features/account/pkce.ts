// Secrets this page keeps to prove that a sign-in it started is its own: the PKCE verifier of a
// social sign-in (RFC 7636; the server binds the handed-back token to its S256 challenge), and
// the secret a messenger-bot sign-in is bound to when the page cannot rely on a cookie.

const base64Url = (bytes: Uint8Array): string => {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
};

/** 32 random bytes as URL-safe base64 without padding: 43 characters. */
export const newSecret = (): string => base64Url(crypto.getRandomValues(new Uint8Array(32)));

/** RFC 7636's S256: the URL-safe base64 of the verifier's SHA-256. */
export async function challengeOf(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}
