// A password field with an eye button that shows or hides what was typed.
import { useState } from 'preact/hooks';
import type { TranslationTable } from '@kernel/i18n';
import { TextField } from '@pieces/TextField';

export interface PasswordInputProps {
  value: string;
  onChange: (value: string) => void;
  onEnter?: () => void;
  texts: TranslationTable;
  autoComplete?: string;
  id?: string;
  autoFocus?: boolean;
  testId?: string;
  placeholder?: string;
}

export function PasswordInput({
  value,
  onChange,
  onEnter,
  texts,
  autoComplete = 'current-password',
  id,
  autoFocus,
  testId,
  placeholder,
}: PasswordInputProps) {
  const [shown, setShown] = useState(false);
  const label = shown ? texts.hidePassword : texts.showPassword;
  return (
    <div class="pw-wrap">
      <TextField
        id={id}
        type={shown ? 'text' : 'password'}
        autoComplete={autoComplete}
        autoFocus={autoFocus}
        data-testid={testId}
        placeholder={placeholder}
        value={value}
        onValue={onChange}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && onEnter) {
            event.preventDefault();
            onEnter();
          }
        }}
      />
      <button
        type="button"
        class="pw-eye"
        title={label}
        aria-label={label}
        aria-pressed={shown}
        onClick={() => setShown(!shown)}
      >
        <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
          <g fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round">
            <path d="M2 12s3.5-6.5 10-6.5S22 12 22 12s-3.5 6.5-10 6.5S2 12 2 12z" />
            <circle cx="12" cy="12" r="2.6" />
            {shown && <path d="M4 4l16 16" />}
          </g>
        </svg>
      </button>
    </div>
  );
}
