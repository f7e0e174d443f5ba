// The landing page's registration form, drawn into #register-form with the interface's own
// texts in the page's language. On success the app opens, signed in; a server that proves
// e-mail ownership first asks for the code it mailed to the address.
import type { MailLanguage, PendingRegistration } from '@account/api';
import { authErrorText } from '@account/authErrorText';
import { fill, textsFor, type TranslationTable } from '@kernel/i18n';
import { canSubmit, confirm, register, type RegisterDeps } from './register';

declare const __VORENTA_SERVER_URL__: string;

type Attributes = Record<string, string | boolean>;

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attributes: Attributes = {},
  ...children: Array<Node | string>
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === true) node.setAttribute(name, '');
    else if (value !== false) node.setAttribute(name, value);
  }
  node.append(...children);
  return node;
}

function field(id: string, label: string, input: HTMLInputElement): HTMLElement {
  input.id = id;
  return element('div', { class: 'field' }, element('label', { for: id }, label), input);
}

function legalLink(href: string, text: string): HTMLAnchorElement {
  return element('a', { href, target: '_blank', rel: 'noreferrer' }, text);
}

const serverDeps = (): RegisterDeps => ({
  serverUrl: __VORENTA_SERVER_URL__,
  fetch: (input, init) => fetch(input, init),
  storage: window.localStorage,
});

/** The code the server mailed to `email`; on success the app opens. */
function buildCodeForm(
  texts: TranslationTable,
  email: string,
  pending: PendingRegistration,
): HTMLFormElement {
  const code = element('input', {
    name: 'code',
    inputmode: 'numeric',
    autocomplete: 'one-time-code',
    maxlength: '6',
    class: 'code-input',
  });
  const error = element('p', { class: 'auth-error', role: 'alert' });
  const submit = element('button', { type: 'submit', class: 'button primary' }, texts.emailConfirm);
  const form = element(
    'form',
    { class: 'register', novalidate: true },
    element('p', { class: 'hint' }, fill(texts.emailCodeSent, { email })),
  );
  if (pending.testCode) {
    form.append(
      element('p', { class: 'test-code' }, fill(texts.emailTestCode, { code: pending.testCode })),
    );
  }
  form.append(field('reg-code', texts.emailCode, code), error, submit);

  let busy = false;
  const refresh = () => {
    submit.disabled = busy || code.value.replace(/\D/g, '').length !== 6;
  };
  form.addEventListener('input', () => {
    code.value = code.value.replace(/\D/g, '').slice(0, 6);
    refresh();
  });
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (submit.disabled) return;
    busy = true;
    error.textContent = '';
    refresh();
    try {
      await confirm(pending, code.value, serverDeps());
      window.location.assign('/');
    } catch (failure) {
      error.textContent = authErrorText(failure, texts);
    } finally {
      busy = false;
      refresh();
    }
  });
  refresh();
  return form;
}

function buildForm(texts: TranslationTable, language: MailLanguage): HTMLFormElement {
  const name = element('input', {
    name: 'name',
    autocomplete: 'name',
    maxlength: '60',
    placeholder: texts.profileNamePlaceholder,
  });
  const email = element('input', {
    name: 'email',
    type: 'email',
    autocomplete: 'email',
    placeholder: 'name@example.com',
    required: true,
  });
  const password = element('input', {
    name: 'password',
    type: 'password',
    autocomplete: 'new-password',
    minlength: '8',
    required: true,
  });
  const consent = element('input', { id: 'consent', type: 'checkbox', name: 'consent' });
  const error = element('p', { class: 'auth-error', role: 'alert' });
  const submit = element('button', { type: 'submit', class: 'button primary' }, texts.signUp);
  const form = element(
    'form',
    { class: 'register', novalidate: true },
    field('reg-name', texts.profileName, name),
    field('reg-email', texts.email, email),
    field('reg-password', texts.password, password),
    element(
      'div',
      { class: 'consent' },
      consent,
      element(
        'label',
        { for: 'consent' },
        `${texts.legalConsent} `,
        legalLink('/terms.html', texts.legalOffer),
        ` ${texts.legalAnd} `,
        legalLink('/privacy.html', texts.legalPrivacy),
      ),
    ),
    error,
    submit,
  );

  let busy = false;
  const values = () => ({
    name: name.value,
    email: email.value,
    password: password.value,
    consent: consent.checked,
    busy,
  });
  const refresh = () => {
    submit.disabled = !canSubmit(values());
  };
  form.addEventListener('input', refresh);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!canSubmit(values())) return;
    busy = true;
    error.textContent = '';
    refresh();
    try {
      const pending = await register({ ...values(), language }, serverDeps());
      if (!pending) {
        window.location.assign('/');
        return;
      }
      const next = buildCodeForm(texts, email.value.trim(), pending);
      form.replaceWith(next);
      next.querySelector('input')?.focus();
    } catch (failure) {
      error.textContent = authErrorText(failure, texts);
    } finally {
      busy = false;
      refresh();
    }
  });
  refresh();
  return form;
}

const place = document.getElementById('register-form');
if (place) {
  const lang = document.documentElement.lang;
  place.replaceChildren(buildForm(textsFor(lang), lang === 'en' ? 'en' : 'ru'));
}
