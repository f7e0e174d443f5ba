// The one mapping from a failed server call to the text a screen shows: the server's code
// decides; anything else (an unknown code, "http_" codes, no answer, an unreadable picture)
// reads as the server being unavailable.
import type { TextKey, TranslationTable } from '@kernel/i18n';
import { ApiError } from './api';

const TEXT_OF_CODE: Readonly<Record<string, TextKey>> = {
  bad_credentials: 'authErrorBadCredentials',
  email_taken: 'authErrorEmailTaken',
  weak_password: 'authErrorWeakPassword',
  bad_email: 'authErrorBadEmail',
  bad_phone: 'authErrorBadPhone',
  wrong_code: 'authErrorWrongCode',
  code_expired: 'authErrorCodeExpired',
  sms_too_often: 'authErrorSmsOften',
  too_many_attempts: 'authErrorTooManyAttempts',
  phone_taken: 'authErrorPhoneTaken',
  step_up_required: 'authErrorStepUpRequired',
  wrong_password: 'authErrorWrongPassword',
  no_phone: 'authErrorNoPhone',
  rate_limited: 'authErrorRateLimited',
  mail_too_often: 'authErrorMailOften',
  mail_failed: 'authErrorMailFailed',
  password_too_long: 'authErrorPasswordTooLong',
  sms_failed: 'authErrorSmsFailed',
  bad_name: 'authErrorBadName',
  bad_avatar: 'authErrorBadAvatar',
  step_up_pending: 'authErrorStepUpPending',
  step_up_expired: 'authErrorStepUpExpired',
  bad_challenge: 'authErrorBadChallenge',
  messenger_failed: 'authErrorMessengerFailed',
  storage_full: 'authErrorStorageFull',
  clock_ahead: 'syncErrorClockAhead',
};

/** The text key of a server's error code; any code it does not know reads as the network one. */
export function authErrorTextKey(code: string): TextKey {
  // Own members only: a code such as "constructor" must not find Object's.
  return Object.hasOwn(TEXT_OF_CODE, code) ? TEXT_OF_CODE[code]! : 'authErrorNetwork';
}

export function authErrorText(failure: unknown, texts: TranslationTable): string {
  return texts[failure instanceof ApiError ? authErrorTextKey(failure.code) : 'authErrorNetwork'];
}
