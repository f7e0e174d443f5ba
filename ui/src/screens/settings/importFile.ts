// Reading a chosen import file. An export is plain UTF-8 JSON written by this program, so a
// file that is far too large, starts with a byte-order mark or is not valid UTF-8 is refused
// before the engine sees it, rather than being half-read or silently repaired.
import { MAX_IMPORT_BYTES } from '@kernel/importing';

const BOM = [0xef, 0xbb, 0xbf];

/** The file's text, or null when it is not a plain UTF-8 text. */
export function decodeImportBytes(bytes: Uint8Array): string | null {
  if (bytes.length > MAX_IMPORT_BYTES) return null;
  if (BOM.every((byte, index) => bytes[index] === byte)) return null;
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    return null;
  }
}

/** Reads a chosen file; null when it is too large, unreadable or not plain UTF-8. */
export async function readImportFile(file: Blob): Promise<string | null> {
  // The size is known before reading: a huge file is refused without loading it.
  if (file.size > MAX_IMPORT_BYTES) return null;
  try {
    return decodeImportBytes(new Uint8Array(await file.arrayBuffer()));
  } catch {
    return null;
  }
}
