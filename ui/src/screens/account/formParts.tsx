// Pieces the sign-in form's steps share: a labelled field, Enter as the step's button, the
// one-time code input, the box that shows a test server's code, the error line and a step's
// busy flag.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { authErrorText } from '@account/authErrorText';
import type { TranslationTable } from '@kernel/i18n';
import { TextField } from '@pieces/TextField';

export const digitCount = (text: string): number => text.replace(/\D/g, '').length;
export const onlyDigits = (text: string, max = 6): string => text.replace(/\D/g, '').slice(0, max);

export function Field(props: { label: string; id: string; children: ComponentChildren }) {
  return (
    <div class="field">
      <label for={props.id}>{props.label}</label>
      {props.children}
    </div>
  );
}

/** Runs `action` on Enter when `enabled`. */
export const onEnter =
  (enabled: boolean, action: () => void) =>
  (event: KeyboardEvent): void => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    if (enabled) action();
  };

/** Six digits typed or pasted; everything else is dropped. Enter runs `onEnter`. */
export function CodeInput(props: {
  id: string;
  testId: string;
  value: string;
  onValue(value: string): void;
  onEnter(event: KeyboardEvent): void;
}) {
  return (
    <TextField
      id={props.id}
      class="code-input"
      inputMode="numeric"
      autoComplete="one-time-code"
      maxLength={6}
      autoFocus
      key={props.testId}
      data-testid={props.testId}
      value={props.value}
      onValue={(value) => props.onValue(onlyDigits(value))}
      onKeyDown={props.onEnter}
    />
  );
}

/** A test server hands the code back instead of sending it: shown so the tester can type it. */
export function TestCodeBox(props: { text: string }) {
  return (
    <div class="auth-error test-code" data-testid="test-code">
      {props.text}
    </div>
  );
}

export function ErrorLine(props: { text: string }) {
  return props.text ? (
    <div class="auth-error" role="alert">
      {props.text}
    </div>
  ) : null;
}

/** One step's busy flag and error line: `run` sets busy, empties the line and shows a failure. */
export function useStepAction(texts: TranslationTable) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const run = async (action: () => Promise<void>): Promise<void> => {
    setBusy(true);
    setError('');
    try {
      await action();
    } catch (failure) {
      setError(authErrorText(failure, texts));
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, run };
}
