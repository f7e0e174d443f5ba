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
      'step_up_pending',
      'Сначала подтвердите в Telegram или на странице соцсети, затем повторите',
      'First confirm in Telegram or on the provider’s page, then try again',
    ],
    [
      'step_up_expired',
      'Подтверждение устарело — подтвердите ещё раз',
      'The confirmation has expired — confirm again',
    ],
    [
      'bad_challenge',
      'Не удалось начать вход — обновите страницу и попробуйте ещё раз',
      'Could not start the sign-in — reload the page and try again',
    ],
    [
      'messenger_failed',
      'Бот не смог отправить сообщение. Попробуйте позже',
      'The bot could not send its message. Try again later',
    ],
    [
      'mail_too_often',
      'Письмо уже отправлено. Повторно — через минуту',
      'Email already sent. Retry in a minute',
    ],
    [
      'mail_failed',
      'Не удалось отправить письмо. Попробуйте позже',
      'Could not send the email. Try again later',
    ],
    [
      'storage_full',
      'На сервере закончилось место. Ваши данные сохранены на устройстве — попробуйте позже',
      'The server is out of space. Your data is kept on this device — try later',
    ],
    [
      'clock_ahead',
      'Часы этого устройства спешат: проверьте дату и время',
      "This device's clock is ahead: check its date and time",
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
