// Hands the share picture over: the platform's share sheet when it can take files, a download
// otherwise (and when the user cancels the sheet). The platform comes in as a parameter, so tests
// choose what it can do.
import { saveFile, type SaveOutcome } from '../saveFile';
import { SHARE, drawShareImage, type ShareImageModel } from './shareImage';

/** Taken by the share facility, or saved as a download (with where it went). */
export type ShareResult = { kind: 'shared' } | { kind: 'downloaded'; outcome: SaveOutcome };

// Characters no file name may hold on the platforms the picture lands on (Windows' set is the
// widest), and control characters. Everything else, Cyrillic and emoji included, stays.
const UNSAFE_IN_FILE_NAME = /[<>:"/\\|?*\u0000-\u001f\u007f]/g;

/** "vorenta-" + the habit's name + ".png", with only the unsafe characters replaced. */
export function shareFileName(habitName: string): string {
  return `vorenta-${habitName.replace(UNSAFE_IN_FILE_NAME, '_')}.png`;
}

export interface SharePlatform {
  /** Whether the share facility would take this file (Web Share's `canShare` with files). */
  canShareFile(file: File): boolean;
  /** Offers the file; rejects when the user cancels or sharing fails. */
  shareFile(file: File, title: string): Promise<void>;
  /** Saves the data as a download under this name; resolves once it is known where it went. */
  download(data: Blob, fileName: string): Promise<SaveOutcome>;
}

/** The browser's share facility and an anchor-click download. */
export const browserSharePlatform: SharePlatform = {
  canShareFile(file) {
    try {
      return typeof navigator.canShare === 'function' && navigator.canShare({ files: [file] });
    } catch {
      return false;
    }
  },
  shareFile: (file, title) => navigator.share({ files: [file], title }),
  download: (data, fileName) => saveFile(data, fileName),
};

/** Draws the picture on an off-screen canvas and encodes it as PNG. */
export function renderSharePng(model: ShareImageModel): Promise<Blob> {
  const canvas = document.createElement('canvas');
  canvas.width = SHARE.width;
  canvas.height = SHARE.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return Promise.reject(new Error('no 2D canvas'));
  drawShareImage(ctx, model);
  return new Promise((resolve, reject) =>
    canvas.toBlob(
      (blob) => (blob ? resolve(blob) : reject(new Error('PNG encoding failed'))),
      'image/png',
    ),
  );
}

/** Offers the PNG through the share sheet, or saves it as a download. */
export async function handOverSharePng(
  png: Blob,
  habitName: string,
  platform: SharePlatform = browserSharePlatform,
): Promise<ShareResult> {
  const fileName = shareFileName(habitName);
  const file = new File([png], fileName, { type: 'image/png' });
  if (platform.canShareFile(file)) {
    try {
      await platform.shareFile(file, habitName);
      return { kind: 'shared' };
    } catch {
      // Cancelled or refused: the picture is saved instead.
    }
  }
  return { kind: 'downloaded', outcome: await platform.download(png, fileName) };
}

/** Draws, encodes and hands over the share picture of one habit. */
export async function renderShareImage(
  model: ShareImageModel,
  platform: SharePlatform = browserSharePlatform,
): Promise<ShareResult> {
  return handOverSharePng(await renderSharePng(model), model.name, platform);
}
