import type { Browser, BrowserContext } from 'playwright-core';
export function launchChromium(): Promise<Browser>;
export function launchChromiumWithProfile(dir: string): Promise<BrowserContext>;
