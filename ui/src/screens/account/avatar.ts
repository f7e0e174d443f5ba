// The profile picture: the placeholder's colour and initial, and the photo made into a
// 192 x 192 JPEG that covers the square (the longer side's overflow cut equally at both ends).

export const AVATAR_SIZE = 192;
export const AVATAR_QUALITY = 0.82;

/** A hue from 0 to 359 that stays the same for the same text. */
export function avatarHue(text: string): number {
  let h = 0;
  for (const character of text) {
    h = (Math.imul(h, 31) + character.charCodeAt(0)) | 0;
  }
  return Math.abs(h) % 360;
}

/** The placeholder's letter: of the name, else the e-mail, upper-cased; "?" when blank. */
export function avatarInitial(name: string | undefined, email: string | undefined): string {
  const source = (name ? name : (email ?? '')).trim();
  const first = [...source][0];
  return first ? first.toUpperCase() : '?';
}

/** Where the whole picture is drawn so that it covers the square, centred. */
export function coverRect(width: number, height: number, size = AVATAR_SIZE) {
  const k = Math.max(size / width, size / height);
  return {
    x: (size - width * k) / 2,
    y: (size - height * k) / 2,
    width: width * k,
    height: height * k,
  };
}

/** The picked file as the avatar's data URL; fails when the picture cannot be decoded. */
export async function resizeAvatar(file: Blob): Promise<string> {
  const bitmap = await createImageBitmap(file);
  try {
    const canvas = document.createElement('canvas');
    canvas.width = AVATAR_SIZE;
    canvas.height = AVATAR_SIZE;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('No 2D canvas');
    const rect = coverRect(bitmap.width, bitmap.height);
    context.drawImage(bitmap, rect.x, rect.y, rect.width, rect.height);
    return canvas.toDataURL('image/jpeg', AVATAR_QUALITY);
  } finally {
    bitmap.close();
  }
}
