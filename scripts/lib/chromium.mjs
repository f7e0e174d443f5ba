// Launches the system's Chromium for the browser tests and the benchmark: headless, no
// sandbox (we run as root), nothing reaching out to the network. Playwright gives each launch a
// fresh temporary profile, and each context of it its own storage.
import { chromium } from 'playwright-core';

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

/**
 * The same browser with a profile kept in `dir`: what a test needs when the browser treats a
 * throwaway profile differently (it never offers to install an app from one).
 */
export function launchChromiumWithProfile(dir) {
  return chromium.launchPersistentContext(dir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
}
