// The registration's last step on a server that proves e-mail ownership: the code mailed to the
// address makes the account and signs it in.
import { useId, useState } from 'preact/hooks';
import { useAccount } from '@account/account';
import type { PendingRegistration, User } from '@account/api';
import { fill, type TranslationTable } from '@kernel/i18n';
import { CodeInput, ErrorLine, Field, TestCodeBox, onEnter, useStepAction } from './formParts';

export interface EmailCodeStepProps {
  texts: TranslationTable;
  /** The address as typed, named in the hint. */
  email: string;
  pending: PendingRegistration;
  onSignedIn(user: User): void;
  /** Back to the registration, its values kept. */
  onBack(): void;
}

export function EmailCodeStep({
  texts: t,
  email,
  pending,
  onSignedIn,
  onBack,
}: EmailCodeStepProps) {
  const { client } = useAccount();
  const id = useId();
  const [code, setCode] = useState('');
  const { busy, error, run } = useStepAction(t);
  const ready = !busy && code.length === 6;
  const confirm = () =>
    void run(async () => onSignedIn(await client.confirmRegistration(pending, code)));
  return (
    <div data-testid="email-code-step">
      <p class="hint">{fill(t.emailCodeSent, { email })}</p>
      {pending.testCode && <TestCodeBox text={fill(t.emailTestCode, { code: pending.testCode })} />}
      <Field label={t.emailCode} id={`${id}-code`}>
        <CodeInput
          id={`${id}-code`}
          testId="email-code"
          value={code}
          onValue={setCode}
          onEnter={onEnter(ready, confirm)}
        />
      </Field>
      <ErrorLine text={error} />
      <div class="form-actions">
        <button type="button" class="btn-secondary" onClick={onBack}>
          {t.emailChange}
        </button>
        <button
          type="button"
          class="btn-primary"
          data-testid="email-confirm"
          disabled={!ready}
          onClick={confirm}
        >
          {t.emailConfirm}
        </button>
      </div>
    </div>
  );
}
