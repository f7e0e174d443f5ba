import { describe, expect, it } from 'vitest';
import { textsEn, textsRu } from '@kernel/i18n';
import { ApiError } from './api';
import { authErrorText } from './authErrorText';

describe('authErrorText', () => {
  it.each([
    ['bad_credentials', 'Неверная почта или пароль', 'Wrong email or password'],
    [
      'phone_taken',
      'Этот номер уже привязан к другому аккаунту',
      'This number is linked to another account',
    ],
    [
      'step_up_required',
      'Подтвердите действие текущим паролем или кодом из СМС',
      'Confirm with your current password or an SMS code',
    ],
    ['wrong_password', 'Неверный пароль', 'Wrong password'],
    ['no_phone', 'К аккаунту не привязан телефон', 'No phone is linked to this account'],
    [
      'rate_limited',
      'Слишком много попыток. Попробуйте позже',
      'Too many attempts. Try again later',
    ],
    [
      'sign_in_again',
      'Для подтверждения выйдите и войдите снова, затем повторите в течение 5 минут',
      'To confirm, sign out and sign in again, then repeat within 5 minutes',
    ],
  ])('%s has its own text in both languages', (code, ru, en) => {
    expect(authErrorText(new ApiError(code), textsRu)).toBe(ru);
    expect(authErrorText(new ApiError(code), textsEn)).toBe(en);
  });

  it.each([
    ['an unknown code', new ApiError('internal_error')],
    ['an http code', new ApiError('http_502')],
    ['no answer', new TypeError('Failed to fetch')],
    ['an unreadable picture', new DOMException('bad image', 'InvalidStateError')],
    ['a member of Object.prototype', new ApiError('constructor')],
  ])('%s reads as the server being unavailable', (_, failure) => {
    expect(authErrorText(failure, textsEn)).toBe(textsEn.authErrorNetwork);
  });
});
