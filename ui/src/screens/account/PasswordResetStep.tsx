// "Forgot password?": a code mailed to the address, then a new password with it. The server
// signs the account in anew and ends its other sessions.
import { useId, useState } from 'preact/hooks';
import { useAccount } from '@account/account';
import type { MailLanguage, PasswordReset, User } from '@account/api';
import { fill, type TranslationTable } from '@kernel/i18n';
import { TextField } from '@pieces/TextField';
import { showToast } from '@pieces/toast';
import { CodeInput, ErrorLine, Field, TestCodeBox, onEnter, useStepAction } from './formParts';
import { PasswordInput } from './PasswordInput';

export interface PasswordResetStepProps {
  texts: TranslationTable;
  language: MailLanguage;
  /** The address typed in the sign-in form, to start from. */
  initialEmail: string;
  emailPlaceholder: string;
  onSignedIn(user: User): void;
  /** Back to signing in with a password. */
  onBack(): void;
}

export function PasswordResetStep(props: PasswordResetStepProps) {
  const { texts: t } = props;
  const { client } = useAccount();
  const id = useId();
  const [email, setEmail] = useState(props.initialEmail);
  const [reset, setReset] = useState<PasswordReset | null>(null);
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const { busy, error, run } = useStepAction(t);

  const sendReady = !busy && email.trim().length > 3;
  const send = () =>
    void run(async () => {
      setReset(await client.startPasswordReset(email.trim(), props.language));
      setCode('');
    });
  const saveReady = !busy && code.length === 6 && password.length >= 8;
  const save = () =>
    void run(async () => {
      const user = await client.finishPasswordReset(reset!, code, password);
      showToast(t.resetDone);
      props.onSignedIn(user);
    });

  // Inputs are keyed: the steps must not reuse each other's inputs.
  if (!reset) {
    return (
      <div data-testid="reset-step">
        <p class="hint">{t.resetHint}</p>
        <Field label={t.email} id={`${id}-email`}>
          <TextField
            key="reset-email"
            id={`${id}-email`}
            type="email"
            autoComplete="email"
            placeholder={props.emailPlaceholder}
            autoFocus
            data-testid="reset-email"
            value={email}
            onValue={setEmail}
            onKeyDown={onEnter(sendReady, send)}
          />
        </Field>
        <ErrorLine text={error} />
        <div class="form-actions">
          <button type="button" class="btn-secondary" onClick={props.onBack}>
            {t.resetBack}
          </button>
          <button
            type="button"
            class="btn-primary"
            data-testid="reset-send"
            disabled={!sendReady}
            onClick={send}
          >
            {t.resetSendCode}
          </button>
        </div>
      </div>
    );
  }
  return (
    <div data-testid="reset-step">
      <p class="hint">{fill(t.resetCodeSent, { email: email.trim() })}</p>
      {reset.testCode && <TestCodeBox text={fill(t.emailTestCode, { code: reset.testCode })} />}
      <Field label={t.emailCode} id={`${id}-code`}>
        <CodeInput
          id={`${id}-code`}
          testId="reset-code"
          value={code}
          onValue={setCode}
          onEnter={onEnter(saveReady, save)}
        />
      </Field>
      <Field label={t.resetNewPassword} id={`${id}-password`}>
        <PasswordInput
          id={`${id}-password`}
          testId="reset-password"
          texts={t}
          autoComplete="new-password"
          value={password}
          onChange={setPassword}
          onEnter={() => saveReady && save()}
        />
      </Field>
      <ErrorLine text={error} />
      <div class="form-actions">
        <button type="button" class="btn-secondary" onClick={() => setReset(null)}>
          {t.emailChange}
        </button>
        <button
          type="button"
          class="btn-primary"
          data-testid="reset-save"
          disabled={!saveReady}
          onClick={save}
        >
          {t.resetSave}
        </button>
      </div>
    </div>
  );
}
