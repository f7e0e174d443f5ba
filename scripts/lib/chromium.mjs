// Launches the system's Chromium for the browser tests and the benchmark: headless, no
// sandbox (we run as root), nothing reaching out to the network. Playwright gives each launch a
// fresh temporary profile, and each context of it its own storage.
import { chromium } from 'playwright-core';

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}
