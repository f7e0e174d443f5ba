// The five-step introduction over the whole window: shown at the first start and replayed from
// the settings. Every way out (skip, later, create account) writes the seen flag first. It is a
// modal layer that neither Escape nor a click beside the column closes.
import { useEffect, useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { fill, textsFor, type TextKey } from '@kernel/i18n';
import { keepFocusInside, lockPageScroll } from '@pieces/modal';
import { STEP_PICTURES } from './pictures';

export interface OnboardingProps {
  lang: string;
  /** Remembers that the onboarding was seen, so the next start skips it. */
  markSeen(): void;
  /** Hides the onboarding. */
  onClose(): void;
  /** Hides the onboarding and opens the account window. */
  onCreateAccount(): void;
}

const STEPS: ReadonlyArray<{ title: TextKey; text: TextKey }> = [
  { title: 'onbTitle1', text: 'onbText1' },
  { title: 'onbTitle2', text: 'onbText2' },
  { title: 'onbTitle3', text: 'onbText3' },
  { title: 'onbTitle4', text: 'onbText4' },
  { title: 'onbTitle5', text: 'onbText5' },
];
const LAST = STEPS.length - 1;

export function Onboarding({ lang, markSeen, onClose, onCreateAccount }: OnboardingProps) {
  const t = textsFor(lang);
  const [step, setStep] = useState(0);
  const layer = useRef<HTMLDivElement>(null);
  const ids = { step: useId(), title: useId(), text: useId() };
  const finish = (then: () => void) => {
    markSeen();
    then();
  };

  useEffect(() => {
    const unlock = lockPageScroll();
    const previousFocus = document.activeElement;
    layer.current?.focus({ preventScroll: true });
    return () => {
      unlock();
      if (previousFocus instanceof HTMLElement && previousFocus.isConnected) previousFocus.focus();
    };
  }, []);
  // A step change can remove the focused button (back on step 1, next on step 5): focus then
  // returns to the layer, never to the page behind it.
  useLayoutEffect(() => {
    const box = layer.current;
    if (box && !box.contains(document.activeElement)) box.focus({ preventScroll: true });
  }, [step]);

  const { title, text } = STEPS[step]!;
  const Picture = STEP_PICTURES[step]!;
  return (
    <div
      ref={layer}
      class="onboarding"
      role="dialog"
      aria-modal="true"
      aria-labelledby={`${ids.step} ${ids.title}`}
      aria-describedby={ids.text}
      tabIndex={-1}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          // Stays open, and keeps a dialog underneath from taking the key as its close.
          event.stopPropagation();
          event.preventDefault();
        } else if (event.key === 'Tab' && layer.current) {
          keepFocusInside(layer.current, event);
        }
      }}
    >
      <div class="onb-column">
        <div class="onb-top">
          <button type="button" class="onb-skip" onClick={() => finish(onClose)}>
            {t.onbSkip}
          </button>
        </div>
        <p id={ids.step} class="visually-hidden" aria-live="polite">
          {fill(t.onbStep, { n: step + 1, total: STEPS.length })}
        </p>
        {/* Drawn anew for each step, so its animations start over. */}
        <div key={step} class="onb-step">
          <div class="onb-picture" aria-hidden="true">
            <Picture />
          </div>
          <h2 id={ids.title} class="onb-title">
            {t[title]}
          </h2>
          <p id={ids.text} class="onb-text">
            {t[text]}
          </p>
        </div>
        <div class="onb-dots">
          {STEPS.map((_, i) => (
            <button
              key={i}
              type="button"
              class={i === step ? 'onb-dot active' : 'onb-dot'}
              aria-label={String(i + 1)}
              aria-current={i === step ? 'step' : undefined}
              onClick={() => setStep(i)}
            />
          ))}
        </div>
        <div class="onb-actions">
          {step > 0 ? (
            <button
              key="back"
              type="button"
              class="btn-secondary"
              onClick={() => setStep(step - 1)}
            >
              {t.onbBack}
            </button>
          ) : (
            <span />
          )}
          {step < LAST ? (
            <button key="next" type="button" class="btn-primary" onClick={() => setStep(step + 1)}>
              {t.onbNext}
            </button>
          ) : (
            <span key="last" class="onb-last">
              <button type="button" class="btn-primary" onClick={() => finish(onCreateAccount)}>
                {t.onbCreateAccount}
              </button>
              <button type="button" class="btn-secondary" onClick={() => finish(onClose)}>
                {t.onbLater}
              </button>
            </span>
          )}
        </div>
      </div>
    </div>
  );
}
