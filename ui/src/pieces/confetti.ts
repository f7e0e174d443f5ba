// A burst of 16 confetti pieces flying out of one window point, leaning upwards. Pieces are plain
// elements on the body, so a burst outlives the component that threw it.
import { LEADER_FALLBACK_COLOR, habitColor } from '@kernel/palette';

export const CONFETTI_PIECES = 16;
export const CONFETTI_LIFE_MS = 900;
const EXTRA_COLORS = [
  LEADER_FALLBACK_COLOR,
  ...['yellow', 'pink', 'sky'].map((key) => habitColor(key)),
];

export interface ConfettiPiece {
  color: string;
  round: boolean;
  /** End offset from the start point, in pixels. */
  dx: number;
  dy: number;
  /** Turn during the flight, in degrees. */
  rotation: number;
}

/** The pieces of one burst; `random` gives uniform numbers in [0, 1). */
export function confettiPieces(color: string, random: () => number = Math.random): ConfettiPiece[] {
  const colors = [color, ...EXTRA_COLORS];
  const pieces: ConfettiPiece[] = [];
  for (let i = 0; i < CONFETTI_PIECES; i += 1) {
    const round = random() < 0.4;
    const angle = (2 * Math.PI * i) / CONFETTI_PIECES + random() * 0.5;
    const distance = 46 + random() * 56;
    const rotation = random() * 540 - 270;
    pieces.push({
      color: colors[i % colors.length]!,
      round,
      dx: Math.cos(angle) * distance,
      dy: Math.sin(angle) * distance - 36,
      rotation,
    });
  }
  return pieces;
}

/** Throws one burst from the window point (x, y). */
export function burstConfetti(x: number, y: number, color: string): void {
  for (const piece of confettiPieces(color)) {
    const element = document.createElement('div');
    element.className = piece.round ? 'confetti round' : 'confetti';
    element.setAttribute('aria-hidden', 'true');
    const style = element.style;
    style.left = `${x}px`;
    style.top = `${y}px`;
    style.background = piece.color;
    style.setProperty('--dx', `${piece.dx.toFixed(1)}px`);
    style.setProperty('--dy', `${piece.dy.toFixed(1)}px`);
    style.setProperty('--rot', `${piece.rotation.toFixed(1)}deg`);
    document.body.appendChild(element);
    setTimeout(() => element.remove(), CONFETTI_LIFE_MS);
  }
}
