// The two sign-in methods: an e-mail with a password (set or changed here) and a phone number
// (linked once). Each change also asks for the step-up proof.
import { useState } from 'preact/hooks';
import { useAccount } from '@account/account';
import type { User } from '@account/api';
import { authErrorText } from '@account/authErrorText';
import { PasswordInput } from './PasswordInput';
import { isLongEnoughPassword, normalPhone } from '@account/typedValues';
import { EMAIL_PLACEHOLDER, onlyDigits } from './SignInForm';
import { fill, type TranslationTable } from '@kernel/i18n';
import { TextField } from '@pieces/TextField';
import { showToast } from '@pieces/toast';
import { EMPTY_STEP_UP, StepUpField, stepUpProof, type StepUpState } from './StepUp';

export interface MethodRowProps {
  user: User;
  t: TranslationTable;
  onUserChange: (user: User) => void;
}

const ICON_STROKE = { fill: 'none', stroke: 'currentColor', 'stroke-width': 1.7 } as const;

function EnvelopeIcon() {
  return (
    <svg class="method-ico" viewBox="0 0 24 24" width="17" height="17" aria-hidden="true">
      <g {...ICON_STROKE} stroke-linecap="round" stroke-linejoin="round">
        <rect x="3" y="5" width="18" height="14" rx="2.5" />
        <path d="m4 7 8 6 8-6" />
      </g>
    </svg>
  );
}

function PhoneIcon() {
  return (
    <svg class="method-ico" viewBox="0 0 24 24" width="17" height="17" aria-hidden="true">
      <g {...ICON_STROKE} stroke-linecap="round">
        <rect x="7" y="2.5" width="10" height="19" rx="2.5" />
        <path d="M11 18.5h2" />
      </g>
    </svg>
  );
}

function MethodValue(props: { value: string | null | undefined; t: TranslationTable }) {
  return <span class="method-val">{props.value ? props.value : <em>{props.t.notLinked}</em>}</span>;
}

/** Runs a change with the busy flag; a failure is a toast and leaves the form open. */
function useBusy(t: TranslationTable) {
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
    } catch (failure) {
      showToast(authErrorText(failure, t));
    } finally {
      setBusy(false);
    }
  };
  return { busy, run };
}

export function EmailMethodRow({ user, t, onUserChange }: MethodRowProps) {
  const { client } = useAccount();
  const { busy, run } = useBusy(t);
  const [open, setOpen] = useState(false);
  const [email, setEmail] = useState(user.contactEmail ?? '');
  const [password, setPassword] = useState('');
  const [stepUp, setStepUp] = useState<StepUpState>(EMPTY_STEP_UP);
  const proof = stepUpProof(user, stepUp, client.stepUpFor('methods'));

  const save = () =>
    void run(async () => {
      onUserChange(await client.attachEmail(email.trim(), password, proof ?? undefined));
      showToast(t.attachDone);
      setOpen(false);
      setStepUp(EMPTY_STEP_UP);
    });

  return (
    <div class="method-row" data-testid="email-method">
      <div class="method-line">
        <EnvelopeIcon />
        <MethodValue value={user.contactEmail} t={t} />
        {!open && (
          <button
            type="button"
            class="btn-secondary small"
            data-testid="email-open"
            onClick={() => setOpen(true)}
          >
            {user.contactEmail ? t.change : t.attach}
          </button>
        )}
      </div>
      {open && (
        <div class="method-form">
          <div class="hint">{t.attachEmailTitle}</div>
          <TextField
            type="email"
            autoComplete="email"
            placeholder={EMAIL_PLACEHOLDER}
            aria-label={t.email}
            key="attach-email"
            data-testid="attach-email"
            value={email}
            onValue={setEmail}
          />
          <PasswordInput
            texts={t}
            autoComplete="new-password"
            testId="attach-password"
            placeholder={t.password}
            value={password}
            onChange={setPassword}
          />
          <StepUpField user={user} t={t} purpose="methods" value={stepUp} onChange={setStepUp} />
          <div class="row-gap">
            <button
              type="button"
              class="btn-primary"
              data-testid="attach-email-save"
              disabled={
                busy || email.length < 4 || !isLongEnoughPassword(password) || proof === null
              }
              onClick={save}
            >
              {t.save}
            </button>
            <button type="button" class="btn-secondary" onClick={() => setOpen(false)}>
              {t.cancel}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

export function PhoneMethodRow({ user, t, onUserChange }: MethodRowProps) {
  const { client } = useAccount();
  const { busy, run } = useBusy(t);
  const [open, setOpen] = useState(false);
  const [phone, setPhone] = useState('');
  const [code, setCode] = useState('');
  const [codeSent, setCodeSent] = useState(false);
  const [testCode, setTestCode] = useState('');
  const [stepUp, setStepUp] = useState<StepUpState>(EMPTY_STEP_UP);
  const proof = stepUpProof(user, stepUp, client.stepUpFor('methods'));

  const getCode = () =>
    void run(async () => {
      const answer = await client.requestPhoneCode(phone);
      setCodeSent(true);
      setTestCode(typeof answer.testCode === 'string' ? answer.testCode : '');
    });
  const save = () =>
    void run(async () => {
      onUserChange(await client.attachPhone(phone, code, proof ?? undefined));
      showToast(t.attachDone);
      setOpen(false);
      setStepUp(EMPTY_STEP_UP);
    });

  return (
    <div class="method-row" data-testid="phone-method">
      <div class="method-line">
        <PhoneIcon />
        <MethodValue value={user.phone} t={t} />
        {!open && !user.phone && (
          <button
            type="button"
            class="btn-secondary small"
            data-testid="phone-open"
            onClick={() => setOpen(true)}
          >
            {t.attach}
          </button>
        )}
      </div>
      {open && !codeSent && (
        <div class="method-form">
          <div class="hint">{t.attachPhoneTitle}</div>
          <TextField
            type="tel"
            autoComplete="tel"
            placeholder={t.phonePlaceholder}
            aria-label={t.phone}
            key="attach-phone"
            data-testid="attach-phone"
            value={phone}
            onValue={setPhone}
          />
          <div class="row-gap">
            <button
              type="button"
              class="btn-primary"
              data-testid="attach-phone-code"
              disabled={busy || normalPhone(phone) === null}
              onClick={getCode}
            >
              {t.phoneGetCode}
            </button>
            <button type="button" class="btn-secondary" onClick={() => setOpen(false)}>
              {t.cancel}
            </button>
          </div>
        </div>
      )}
      {open && codeSent && (
        <div class="method-form">
          <div class="hint">{t.attachPhoneTitle}</div>
          {testCode && (
            <div class="hint test-code-hint" data-testid="attach-test-code">
              {fill(t.phoneTestCode, { code: testCode })}
            </div>
          )}
          <TextField
            class="code-input"
            inputMode="numeric"
            autoComplete="one-time-code"
            maxLength={6}
            placeholder={t.phoneCode}
            aria-label={t.phoneCode}
            key="attach-phone-code-input"
            data-testid="attach-phone-code-input"
            value={code}
            onValue={(value) => setCode(onlyDigits(value))}
          />
          <StepUpField user={user} t={t} purpose="methods" value={stepUp} onChange={setStepUp} />
          <div class="row-gap">
            <button
              type="button"
              class="btn-primary"
              data-testid="attach-phone-save"
              disabled={busy || code.length !== 6 || proof === null}
              onClick={save}
            >
              {t.save}
            </button>
            <button
              type="button"
              class="btn-secondary"
              onClick={() => {
                setCodeSent(false);
                setCode('');
              }}
            >
              {t.phoneChange}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
