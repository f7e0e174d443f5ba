// The proof a change of sign-in method or a deletion needs beside the sign-in itself, so that a
// stolen access token is not enough: the current password when the account has one, else a
// fresh code sent to the linked phone. An account with neither needs none.
import { useId, useState } from 'preact/hooks';
import { useAccount } from '@account/account';
import type { StepUpProof, User } from '@account/api';
import { authErrorText } from '@account/authErrorText';
import { PasswordInput } from './PasswordInput';
import { fill, type TranslationTable } from '@kernel/i18n';
import { TextField } from '@pieces/TextField';
import { showToast } from '@pieces/toast';

export type StepUpKind = 'password' | 'code' | 'none';

export interface StepUpState {
  password: string;
  code: string;
}

export const EMPTY_STEP_UP: StepUpState = { password: '', code: '' };

export function stepUpKind(user: User): StepUpKind {
  if (user.contactEmail) return 'password';
  return user.phone ? 'code' : 'none';
}

/** The proof to send, or null while it is not complete. */
export function stepUpProof(user: User, state: StepUpState): StepUpProof | undefined | null {
  switch (stepUpKind(user)) {
    case 'password':
      return state.password.length > 0 ? { currentPassword: state.password } : null;
    case 'code':
      return state.code.length === 6 ? { stepUpCode: state.code } : null;
    case 'none':
      return undefined;
  }
}

export interface StepUpFieldProps {
  user: User;
  t: TranslationTable;
  value: StepUpState;
  onChange: (value: StepUpState) => void;
  /** The password field's label; the current password by default. */
  passwordLabel?: string;
}

export function StepUpField({ user, t, value, onChange, passwordLabel }: StepUpFieldProps) {
  const { client } = useAccount();
  const id = useId();
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState(false);
  const [testCode, setTestCode] = useState('');
  const kind = stepUpKind(user);

  if (kind === 'none') return null;
  if (kind === 'password') {
    return (
      <div class="field step-up">
        <label for={id}>{passwordLabel ?? t.stepUpPassword}</label>
        <PasswordInput
          id={id}
          testId="step-up-password"
          texts={t}
          value={value.password}
          onChange={(password) => onChange({ ...value, password })}
        />
      </div>
    );
  }

  const sendCode = async () => {
    setBusy(true);
    try {
      const answer = await client.startStepUp();
      setSent(true);
      setTestCode(answer.testCode ?? '');
    } catch (failure) {
      showToast(authErrorText(failure, t));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div class="field step-up">
      <div class="hint step-up-hint">{fill(t.stepUpCodeHint, { phone: user.phone ?? '' })}</div>
      {testCode && (
        <div class="hint test-code-hint" data-testid="step-up-test-code">
          {fill(t.phoneTestCode, { code: testCode })}
        </div>
      )}
      <div class="row-gap">
        {sent && (
          <TextField
            class="code-input"
            aria-label={t.phoneCode}
            placeholder={t.phoneCode}
            inputMode="numeric"
            autoComplete="one-time-code"
            maxLength={6}
            data-testid="step-up-code"
            value={value.code}
            onValue={(code) => onChange({ ...value, code: code.replace(/\D/g, '').slice(0, 6) })}
          />
        )}
        <button
          type="button"
          class="btn-secondary small"
          data-testid="step-up-send"
          disabled={busy}
          onClick={() => void sendCode()}
        >
          {t.phoneGetCode}
        </button>
      </div>
    </div>
  );
}
