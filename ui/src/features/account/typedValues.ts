// The server's rules for the values people type (server/src/checks/validation.cpp), so a form
// refuses early exactly what the server would refuse and lets through what it takes. Both sides
// run the same table of cases (server/tests/typed_values.json).

/** A password's shortest length, in characters (code points: an emoji is one, not two). */
export const PASSWORD_MIN_CHARS = 8;
/** The longest name the server takes by default, in characters, once trimmed. */
export const NAME_MAX_CHARS = 60;
const PHONE_MIN_DIGITS = 10;
const PHONE_MAX_DIGITS = 15;
/** The white space the server trims around a value. */
const SPACE = /^[ \t\r\n]+|[ \t\r\n]+$/g;

/** Characters as the server counts them: code points, not UTF-16 units. */
export const characterCount = (text: string): number => [...text].length;

export function isLongEnoughPassword(password: string): boolean {
  return characterCount(password) >= PASSWORD_MIN_CHARS;
}

/** "+" and 10 to 15 digits as the server stores the number, or null when it refuses it. Spaces,
 * dashes, dots and brackets are dropped; a national Russian number gets the country code 7. */
export function normalPhone(typed: string): string | null {
  const text = typed.replace(SPACE, '');
  if (text.length > 40) return null;
  let digits = '';
  for (const [index, c] of [...text].entries()) {
    if (c >= '0' && c <= '9') digits += c;
    else if (!(c === '+' && index === 0) && !' -().'.includes(c)) return null;
  }
  if (!text.startsWith('+')) {
    if (digits.length === 10) digits = `7${digits}`;
    else if (digits.length === 11 && digits.startsWith('8')) digits = `7${digits.slice(1)}`;
  }
  const length = digits.length;
  if (length < PHONE_MIN_DIGITS || length > PHONE_MAX_DIGITS || digits.startsWith('0')) return null;
  return `+${digits}`;
}

/** A name the server takes: at most NAME_MAX_CHARS characters once trimmed, and no control
 * characters. */
export function isAcceptableName(typed: string): boolean {
  const name = typed.replace(SPACE, '');
  if (characterCount(name) > NAME_MAX_CHARS) return false;
  return [...name].every((c) => {
    const point = c.codePointAt(0)!;
    return point >= 0x20 && point !== 0x7f && !(point >= 0x80 && point < 0xa0);
  });
}
