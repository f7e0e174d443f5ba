// The one width where the layout turns to the phone's: larger text and touch targets, the
// floating add button, larger grid cells. The style sheets write `@media (--phone)`, which the
// build turns into PHONE_MEDIA (tools/css-media.ts), so CSS and TypeScript decide alike.

/** Windows narrower than this, in CSS pixels, are laid out as a phone's. */
export const PHONE_WIDTH = 560;

/** The media condition the style sheets' `(--phone)` stands for. */
export const PHONE_MEDIA = `(width < ${PHONE_WIDTH}px)`;

export function isPhoneWidth(windowWidth: number): boolean {
  return windowWidth < PHONE_WIDTH;
}
