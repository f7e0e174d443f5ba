// Going to a sign-in page of the sync server: a provider's start for a sign-in or a step-up.
// Providers refuse embedded web views, so the desktop window hands the address to its host,
// which opens it in the user's browser with a return address of its own; the browser edition
// navigates its own window.

/** The host's offers inside the desktop window (absent in a browser). */
interface DesktopHost {
  signInInBrowser(url: string): Promise<string>;
}

const desktopHost = (): DesktopHost | undefined =>
  (window as unknown as { vorentaDesktop?: DesktopHost }).vorentaDesktop;

/** Whether the page runs in the desktop window, where the host proves a sign-in itself. */
export const inDesktopWindow = (): boolean => desktopHost() !== undefined;

/** Opens `url` where a sign-in page belongs; `onFailed` when the host would not open it. */
export function openSignInPage(url: string, onFailed: () => void): void {
  const host = desktopHost();
  if (host) host.signInInBrowser(url).catch(onFailed);
  else window.location.assign(url);
}
