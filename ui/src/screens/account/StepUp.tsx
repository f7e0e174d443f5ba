// The proof a change of sign-in method or a deletion needs beside the sign-in itself, so that a
// stolen access token (or a sign-in someone tricked the owner into confirming) is not enough:
// the current password when the account has one, else a fresh code sent to the linked phone,
// else a confirmation in the messenger bot's message or a new sign-in at the provider.
import { useId, useState } from 'preact/hooks';
import { useAccount } from '@account/account';
import type { StepUpProof, StepUpPurpose, User } from '@account/api';
import { authErrorText } from '@account/authErrorText';
import { fill, type TranslationTable } from '@kernel/i18n';
import { TextField } from '@pieces/TextField';
import { showToast } from '@pieces/toast';
import { PasswordInput } from './PasswordInput';
import { openSignInPage } from './signInPages';

export type StepUpKind = 'password' | 'code' | 'confirm';

export interface StepUpState {
  password: string;
  code: string;
  /** Bumped when a confirmation elsewhere was asked for, so the kept one is read again. */
  asked: number;
}

export const EMPTY_STEP_UP: StepUpState = { password: '', code: '', asked: 0 };

export function stepUpKind(user: User): StepUpKind {
  if (user.contactEmail) return 'password';
  return user.phone ? 'code' : 'confirm';
}

/**
 * The proof to send, or null while it is not complete. A confirmation elsewhere is the one the
 * client kept for `purpose` (the server tells whether it was confirmed).
 */
export function stepUpProof(
  user: User,
  state: StepUpState,
  kept: { stepUpToken: string } | null,
): StepUpProof | null {
  switch (stepUpKind(user)) {
    case 'password':
      return state.password.length > 0 ? { currentPassword: state.password } : null;
    case 'code':
      return state.code.length === 6 ? { stepUpCode: state.code } : null;
    case 'confirm':
      return kept;
  }
}

export interface StepUpFieldProps {
  user: User;
  t: TranslationTable;
  purpose: StepUpPurpose;
  value: StepUpState;
  onChange: (value: StepUpState) => void;
  /** The password field's label; the current password by default. */
  passwordLabel?: string;
}

export function StepUpField({
  user,
  t,
  purpose,
  value,
  onChange,
  passwordLabel,
}: StepUpFieldProps) {
  const { client } = useAccount();
  const id = useId();
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState(false);
  const [botAsked, setBotAsked] = useState(false);
  const [testCode, setTestCode] = useState('');
  const kind = stepUpKind(user);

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

  const ask = async () => {
    setBusy(true);
    try {
      const answer = await client.startStepUp(purpose);
      switch (answer.confirmIn) {
        case 'phone':
          setSent(true);
          setTestCode(answer.testCode ?? '');
          break;
        case 'telegram':
          setBotAsked(true);
          break;
        case 'provider':
          // Back at the start page once confirmed; the window then asks to do it again.
          openSignInPage(answer.url, () => showToast(t.stepUpFailed));
          break;
      }
      onChange({ ...value, asked: value.asked + 1 });
    } catch (failure) {
      showToast(authErrorText(failure, t));
    } finally {
      setBusy(false);
    }
  };

  if (kind === 'confirm') {
    return (
      <div class="field step-up">
        <div class="hint step-up-hint" data-testid="step-up-hint">
          {botAsked ? t.stepUpTelegramSent : t.stepUpConfirmHint}
        </div>
        <div class="row-gap">
          <button
            type="button"
            class="btn-secondary small"
            data-testid="step-up-confirm"
            disabled={busy}
            onClick={() => void ask()}
          >
            {t.stepUpConfirm}
          </button>
        </div>
      </div>
    );
  }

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
          onClick={() => void ask()}
        >
          {t.phoneGetCode}
        </button>
      </div>
    </div>
  );
}
