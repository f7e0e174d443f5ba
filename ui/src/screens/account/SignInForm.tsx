// The sign-in form of the account window: e-mail and password (register or sign in), a phone
// number with a one-time code, the Telegram bot, and the social providers. Every success hands
// the user to the window and starts a full sync without waiting for it.
import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { fill, textsFor, type TranslationTable } from '@kernel/i18n';
import { legalPageAddress } from '@kernel/legalPages';
import { Segment } from '@pieces/Segment';
import { TextField } from '@pieces/TextField';
import { showToast } from '@pieces/toast';
import { useAccount } from '@account/account';
import {
  PendingRegistration,
  type SocialProvider,
  type TelegramStart,
  type User,
} from '@account/api';
import { authErrorText } from '@account/authErrorText';
import { EmailCodeStep } from './EmailCodeStep';
import { Field, onEnter, onlyDigits } from './formParts';
import { isAcceptableName, isLongEnoughPassword, normalPhone } from '@account/typedValues';
import { PasswordInput } from './PasswordInput';
import { PasswordResetStep } from './PasswordResetStep';
import { inDesktopWindow, openSignInPage } from './signInPages';

export const EMAIL_PLACEHOLDER = 'name@example.com';
export const TELEGRAM_POLL_MS = 2000;
export const TELEGRAM_WAIT_MS = 180_000;

const PROVIDERS: ReadonlyArray<{ id: SocialProvider; label: string; name: string }> = [
  { id: 'vk', label: 'VK', name: 'ВКонтакте' },
  { id: 'yandex', label: 'Я', name: 'Яндекс' },
  { id: 'google', label: 'G', name: 'Google' },
];

const isWebAddress = (address: string): boolean => /^https?:\/\/[^\s]+$/i.test(address);

export { digitCount, onlyDigits } from './formParts';

type Method = 'email' | 'phone';
type Mode = 'register' | 'login';

export interface SignInFormProps {
  lang: string;
  onSignedIn: (user: User) => void;
}

function ConsentRow(props: {
  t: TranslationTable;
  lang: string;
  checked: boolean;
  onChange(v: boolean): void;
}) {
  const { t } = props;
  return (
    <label class="check-row consent">
      <input
        type="checkbox"
        data-testid="consent"
        checked={props.checked}
        onChange={(event) => props.onChange(event.currentTarget.checked)}
      />
      <span>
        {t.legalConsent}{' '}
        <a href={legalPageAddress('terms', props.lang)} target="_blank" rel="noreferrer">
          {t.legalOffer}
        </a>{' '}
        {t.legalAnd}{' '}
        <a href={legalPageAddress('privacy', props.lang)} target="_blank" rel="noreferrer">
          {t.legalPrivacy}
        </a>
      </span>
    </label>
  );
}

export function SignInForm({ lang, onSignedIn }: SignInFormProps) {
  const { client, sync } = useAccount();
  const t = textsFor(lang);
  const ids = useId();
  const [method, setMethod] = useState<Method>('email');
  const [mode, setMode] = useState<Mode>('register');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [consent, setConsent] = useState(false);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [phone, setPhone] = useState('');
  const [code, setCode] = useState('');
  const [codeSent, setCodeSent] = useState(false);
  const [testCode, setTestCode] = useState('');
  const [providers, setProviders] = useState<Partial<Record<SocialProvider, boolean>>>({});
  const [telegram, setTelegram] = useState(false);
  const [passwordReset, setPasswordReset] = useState(false);
  // The e-mail method's further steps: a registration waiting for its mailed code, a reset.
  const [pending, setPending] = useState<PendingRegistration | null>(null);
  const [resetting, setResetting] = useState(false);
  const [waiting, setWaiting] = useState(false);
  // The bot's address while waiting, when opening it by itself was refused.
  const [botLink, setBotLink] = useState('');
  const cancelled = useRef(false);

  useEffect(() => {
    cancelled.current = false;
    client.fetchSignInOptions().then(
      (options) => {
        if (cancelled.current) return;
        setProviders(options.providers ?? {});
        setTelegram(options.telegram === true);
        setPasswordReset(options.passwordReset === true);
      },
      () => {},
    );
    return () => {
      cancelled.current = true;
    };
  }, [client]);

  const signedIn = (user: User): void => {
    onSignedIn(user);
    void sync.runFullSync();
  };

  /** Runs one form action with the busy flag and the error line. */
  const act = async (action: () => Promise<void>): Promise<void> => {
    setBusy(true);
    setError('');
    try {
      await action();
    } catch (failure) {
      setError(authErrorText(failure, t));
    } finally {
      setBusy(false);
    }
  };

  const mailLanguage = lang === 'en' ? 'en' : 'ru';
  const emailReady =
    !busy &&
    email.length > 3 &&
    isLongEnoughPassword(password) &&
    (mode === 'login' || (consent && isAcceptableName(name)));
  const submitEmail = () =>
    void act(async () => {
      const trimmedName = name.trim();
      const user =
        mode === 'register'
          ? await client.registerWithEmail(
              email.trim(),
              password,
              trimmedName || undefined,
              mailLanguage,
            )
          : await client.signInWithEmail(email.trim(), password);
      if (user instanceof PendingRegistration) setPending(user);
      else signedIn(user);
    });

  const phoneReady = !busy && normalPhone(phone) !== null && consent;
  const requestCode = () =>
    void act(async () => {
      const answer = await client.requestPhoneCode(phone);
      setCodeSent(true);
      setTestCode(typeof answer.testCode === 'string' ? answer.testCode : '');
    });
  const codeReady = !busy && code.length === 6;
  const verifyCode = () =>
    void act(async () => {
      signedIn(await client.verifyPhoneCode(phone, code.trim()));
    });

  const startTelegram = async (): Promise<void> => {
    setError('');
    let start: TelegramStart;
    try {
      start = await client.startTelegramSignIn();
      if (!isWebAddress(start.botUrl)) throw new TypeError('The bot address is not a web page');
    } catch (failure) {
      setWaiting(false);
      setError(authErrorText(failure, t));
      return;
    }
    // After the round trip this is no longer the click: the desktop window drops such windows
    // and a browser may block them. The user then opens the bot with a link of their own.
    const opened = window.open(start.botUrl, '_blank');
    setBotLink(opened ? '' : start.botUrl);
    setWaiting(true);
    cancelled.current = false;
    const deadline = Date.now() + TELEGRAM_WAIT_MS;
    try {
      while (Date.now() < deadline && !cancelled.current) {
        await new Promise((resolve) => setTimeout(resolve, TELEGRAM_POLL_MS));
        const user = await client.checkTelegramSignIn(start);
        if (user) {
          signedIn(user);
          return;
        }
      }
    } catch {
      // A failed check ends the waiting silently; the button can be pressed again.
    } finally {
      if (!cancelled.current) {
        setWaiting(false);
        setBotLink('');
      }
    }
  };

  const social = (provider: (typeof PROVIDERS)[number]): void => {
    if (!providers[provider.id]) {
      showToast(fill(t.oauthNotConfigured, { provider: provider.name }));
      return;
    }
    const failed = () => showToast(t.oauthError);
    // The desktop host adds the PKCE challenge (and keeps the verifier) itself; a page that
    // navigates away keeps the verifier in its tab for the return.
    if (inDesktopWindow()) {
      openSignInPage(client.socialSignInStartUrl(provider.id), failed);
      return;
    }
    client.beginSocialSignIn(provider.id).then((url) => openSignInPage(url, failed), failed);
  };

  const errorLine = error ? (
    <div class="auth-error" role="alert">
      {error}
    </div>
  ) : null;

  // Inputs are keyed: reusing another step's input would leave its removed maxLength as 0.
  return (
    <div class="sign-in" data-testid="sign-in-form">
      <div class="seg-gap">
        <Segment<Method>
          label={t.account}
          value={method}
          testId="sign-in-method"
          options={[
            { value: 'email', label: t.authMethodEmail },
            { value: 'phone', label: t.authMethodPhone },
          ]}
          onChange={(next) => {
            if (next === 'phone') setError('');
            setMethod(next);
          }}
        />
      </div>

      {method === 'email' && pending ? (
        <EmailCodeStep
          texts={t}
          email={email.trim()}
          pending={pending}
          onSignedIn={signedIn}
          onBack={() => setPending(null)}
        />
      ) : method === 'email' && resetting ? (
        <PasswordResetStep
          texts={t}
          language={mailLanguage}
          initialEmail={email.trim()}
          emailPlaceholder={EMAIL_PLACEHOLDER}
          onSignedIn={signedIn}
          onBack={() => setResetting(false)}
        />
      ) : method === 'email' ? (
        <>
          <div class="seg-gap wide">
            <Segment<Mode>
              label={t.authMethodEmail}
              value={mode}
              testId="sign-in-mode"
              options={[
                { value: 'register', label: t.signUp },
                { value: 'login', label: t.signIn },
              ]}
              onChange={setMode}
            />
          </div>
          {mode === 'register' && (
            <Field label={t.profileName} id={`${ids}-name`}>
              <TextField
                key="name"
                id={`${ids}-name`}
                autoComplete="name"
                placeholder={t.profileNamePlaceholder}
                autoFocus
                value={name}
                onValue={setName}
              />
            </Field>
          )}
          <Field label={t.email} id={`${ids}-email`}>
            <TextField
              id={`${ids}-email`}
              type="email"
              autoComplete="email"
              placeholder={EMAIL_PLACEHOLDER}
              autoFocus={mode === 'login'}
              key="email"
              data-testid="email"
              value={email}
              onValue={setEmail}
            />
          </Field>
          <Field label={t.password} id={`${ids}-password`}>
            <PasswordInput
              id={`${ids}-password`}
              testId="password"
              texts={t}
              autoComplete={mode === 'register' ? 'new-password' : 'current-password'}
              value={password}
              onChange={setPassword}
              onEnter={() => emailReady && submitEmail()}
            />
          </Field>
          {mode === 'register' && (
            <ConsentRow t={t} lang={lang} checked={consent} onChange={setConsent} />
          )}
          {errorLine}
          <div class="form-actions">
            {mode === 'login' && passwordReset && (
              <button
                type="button"
                class="link-btn forgot"
                data-testid="forgot-password"
                onClick={() => {
                  setError('');
                  setResetting(true);
                }}
              >
                {t.forgotPassword}
              </button>
            )}
            <button
              type="button"
              class="btn-primary"
              data-testid="email-submit"
              disabled={!emailReady}
              onClick={submitEmail}
            >
              {mode === 'register' ? t.signUp : t.signIn}
            </button>
          </div>
        </>
      ) : !codeSent ? (
        <>
          <Field label={t.phone} id={`${ids}-phone`}>
            <TextField
              id={`${ids}-phone`}
              type="tel"
              autoComplete="tel"
              placeholder={t.phonePlaceholder}
              autoFocus
              key="phone"
              data-testid="phone"
              value={phone}
              onValue={setPhone}
              onKeyDown={onEnter(phoneReady, requestCode)}
            />
          </Field>
          <ConsentRow t={t} lang={lang} checked={consent} onChange={setConsent} />
          {errorLine}
          <div class="form-actions">
            <button
              type="button"
              class="btn-primary"
              data-testid="phone-get-code"
              disabled={!phoneReady}
              onClick={requestCode}
            >
              {t.phoneGetCode}
            </button>
          </div>
        </>
      ) : (
        <>
          <p class="hint">{fill(t.phoneCodeSent, { phone })}</p>
          {testCode && (
            <div class="auth-error test-code" data-testid="test-code">
              {fill(t.phoneTestCode, { code: testCode })}
            </div>
          )}
          <Field label={t.phoneCode} id={`${ids}-code`}>
            <TextField
              id={`${ids}-code`}
              class="code-input"
              inputMode="numeric"
              autoComplete="one-time-code"
              maxLength={6}
              autoFocus
              key="phone-code"
              data-testid="phone-code"
              value={code}
              onValue={(value) => setCode(onlyDigits(value))}
              onKeyDown={onEnter(codeReady, verifyCode)}
            />
          </Field>
          {errorLine}
          <div class="form-actions">
            <button
              type="button"
              class="btn-secondary"
              onClick={() => {
                setCodeSent(false);
                setCode('');
                setTestCode('');
              }}
            >
              {t.phoneChange}
            </button>
            <button
              type="button"
              class="btn-primary"
              data-testid="phone-verify"
              disabled={!codeReady}
              onClick={verifyCode}
            >
              {t.phoneVerify}
            </button>
          </div>
        </>
      )}

      <div class="oauth-divider">
        <span>{t.orVia}</span>
      </div>
      {telegram && (
        <button
          type="button"
          class="tg-btn"
          disabled={waiting}
          onClick={() => void startTelegram()}
        >
          {waiting ? t.tgWaiting : `✈ ${t.tgSignIn} · ${t.tgFree}`}
        </button>
      )}
      {waiting && botLink && (
        <a
          class="tg-open"
          href={botLink}
          target="_blank"
          rel="noreferrer"
          title={botLink}
          data-testid="tg-open"
        >
          {t.tgOpenBot}
        </a>
      )}
      <div class="oauth-row">
        {PROVIDERS.map((provider) => (
          <button
            key={provider.id}
            type="button"
            class={`oauth-btn ${provider.id}${providers[provider.id] ? '' : ' off'}`}
            title={provider.name}
            // The name includes the visible letters ("VK" is not in "ВКонтакте").
            aria-label={
              provider.name.includes(provider.label)
                ? provider.name
                : `${provider.label} (${provider.name})`
            }
            // Dimmed until the server offers it; still focusable, and a press says why.
            aria-disabled={providers[provider.id] ? undefined : 'true'}
            data-testid={`oauth-${provider.id}`}
            onClick={() => social(provider)}
          >
            {provider.label}
          </button>
        ))}
      </div>
    </div>
  );
}
