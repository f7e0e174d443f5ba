import { useState } from 'preact/hooks';

// The whale mascot as one vector picture. Decorative: hidden from assistive technology, since
// every place that shows it says in words what it stands for.

export interface WhaleMarkProps {
  /** Width in pixels; the height follows the picture's 460 × 350 proportions. */
  size?: number;
  /** Floats up and down without end. */
  bob?: boolean;
  class?: string;
}

let gradientCount = 0;

export function WhaleMark({ size = 48, bob = false, class: extraClass }: WhaleMarkProps) {
  // Each picture needs its own gradient id: ids are global to the page, and a hidden copy
  // holding the shared one would blank the body of every other copy.
  const [gradientId] = useState(() => `whale-body-${(gradientCount += 1)}`);
  const classes = ['whale', bob ? 'bob' : '', extraClass ?? ''].filter(Boolean).join(' ');
  return (
    <svg
      class={classes}
      viewBox="40 30 460 350"
      width={size}
      height={(size * 350) / 460}
      aria-hidden="true"
      focusable="false"
    >
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stop-color="#5fb6ee" />
          <stop offset="1" stop-color="#3f8fd2" />
        </linearGradient>
      </defs>
      <g fill="none" stroke="#3ec9a0" stroke-width="15" stroke-linecap="round">
        <path d="M150 122 C148 100 136 88 120 82" />
        <path d="M150 122 C152 100 164 88 180 82" />
        <path d="M150 122 C150 102 150 88 150 70" />
      </g>
      <g fill="#3ec9a0">
        <circle cx="108" cy="62" r="10" />
        <circle cx="192" cy="62" r="10" />
        <circle cx="150" cy="46" r="11" />
      </g>
      <path
        d="M376 250 C398 218 402 184 390 152 C420 168 440 200 438 234 C462 222 478 202 484 178 C494 222 474 268 428 280 C404 286 384 276 372 262 Z"
        fill="#3f8fd2"
      />
      <path
        d="M58 300 C58 212 140 152 240 152 C338 152 398 218 398 296 C398 326 376 348 338 348 L130 348 C86 348 58 330 58 300 Z"
        fill={`url(#${gradientId})`}
      />
      <g fill="none" stroke="#c9e7fa" stroke-linecap="round">
        <path d="M112 304 Q200 342 318 326" stroke-width="15" opacity="0.85" />
        <path d="M134 332 Q214 356 300 344" stroke-width="11" opacity="0.55" />
      </g>
      <circle cx="152" cy="248" r="15" fill="#0f2940" />
      <circle cx="157" cy="243" r="5" fill="#ffffff" />
      <path
        d="M104 282 Q136 300 176 292"
        fill="none"
        stroke="#0f2940"
        stroke-width="9"
        stroke-linecap="round"
      />
      <path
        d="M236 320 C252 336 252 356 240 368 C268 364 286 344 284 322 Z"
        fill="#3578b8"
        opacity="0.9"
      />
    </svg>
  );
}
