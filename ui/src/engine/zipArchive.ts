// Unpacking the text files of a zip archive (another tracker's export) in the web engine: the
// central directory is read here, and each file's deflated bytes are inflated by the engine's
// own DecompressionStream. Every file's bytes are checked against the directory's CRC-32 (the
// inflater checks nothing, and a stored file has nothing else to catch a damaged byte).
// Archives that are damaged, encrypted, split or in the 64-bit format are refused as a whole;
// so are archives whose text would unpack to more than the limits below (a small file that
// inflates to gigabytes must not take the window down).

/** One file of an unpacked archive. */
export interface NamedFile {
  path: string;
  text: string;
}

export const MAX_ZIP_ENTRIES = 2000;
export const MAX_UNPACKED_BYTES = 64 * 1024 * 1024;

const LOCAL_HEADER = 0x04034b50;
const CENTRAL_HEADER = 0x02014b50;
const END_OF_DIRECTORY = 0x06054b50;
const STORED = 0;
const DEFLATED = 8;

/** Whether the bytes start like a zip archive. */
export function looksLikeZip(bytes: Uint8Array): boolean {
  return (
    bytes.length >= 4 &&
    new DataView(bytes.buffer, bytes.byteOffset).getUint32(0, true) === LOCAL_HEADER
  );
}

interface DirectoryEntry {
  path: string;
  method: number;
  flags: number;
  crc: number;
  packedSize: number;
  size: number;
  localOffset: number;
}

/** The end-of-directory record: searched backwards over the archive comment (at most 64 KB). */
function findDirectory(view: DataView): { count: number; offset: number } | null {
  const last = view.byteLength - 22;
  for (let at = last; at >= 0 && at >= last - 0xffff; at -= 1) {
    if (view.getUint32(at, true) !== END_OF_DIRECTORY) continue;
    const count = view.getUint16(at + 10, true);
    const offset = view.getUint32(at + 16, true);
    // 0xffff / 0xffffffff mean the 64-bit record holds the real values.
    if (count === 0xffff || offset === 0xffffffff) return null;
    return { count, offset };
  }
  return null;
}

function readDirectory(bytes: Uint8Array): DirectoryEntry[] | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const directory = findDirectory(view);
  if (!directory || directory.count > MAX_ZIP_ENTRIES) return null;
  const names = new TextDecoder('utf-8');
  const entries: DirectoryEntry[] = [];
  let at = directory.offset;
  for (let index = 0; index < directory.count; index += 1) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== CENTRAL_HEADER) return null;
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    if (at + 46 + nameLength > bytes.length) return null;
    entries.push({
      flags: view.getUint16(at + 8, true),
      method: view.getUint16(at + 10, true),
      crc: view.getUint32(at + 16, true),
      packedSize: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      localOffset: view.getUint32(at + 42, true),
      path: names.decode(bytes.subarray(at + 46, at + 46 + nameLength)),
    });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

let crcTable: Uint32Array | undefined;

/** CRC-32 as zip writes it (the polynomial 0xEDB88320, reflected, starting and ending inverted). */
export function crc32(bytes: Uint8Array): number {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n += 1) {
      let c = n;
      for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; i += 1) {
    crc = crcTable[(crc ^ bytes[i]!) & 0xff]! ^ (crc >>> 8);
  }
  return (crc ^ 0xffffffff) >>> 0;
}

/** The stored bytes of an entry, found through its local header. */
function packedBytes(
  bytes: Uint8Array<ArrayBuffer>,
  entry: DirectoryEntry,
): Uint8Array<ArrayBuffer> | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at = entry.localOffset;
  if (at + 30 > bytes.length || view.getUint32(at, true) !== LOCAL_HEADER) return null;
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  const end = start + entry.packedSize;
  return end <= bytes.length ? bytes.subarray(start, end) : null;
}

async function inflate(packed: Uint8Array<ArrayBuffer>, limit: number): Promise<Uint8Array | null> {
  const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  const reader = stream.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > limit) {
        await reader.cancel();
        return null;
      }
      chunks.push(value);
    }
  } catch {
    return null; // damaged deflate data
  }
  const out = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.length;
  }
  return out;
}

/**
 * The archive's files whose names end in one of `extensions`, as UTF-8 text; null when the
 * archive cannot be read whole or a wanted file is not UTF-8.
 */
export async function unzipTextFiles(
  bytes: Uint8Array<ArrayBuffer>,
  extensions: readonly string[],
): Promise<NamedFile[] | null> {
  const entries = readDirectory(bytes);
  if (!entries) return null;
  const text = new TextDecoder('utf-8', { fatal: true });
  const files: NamedFile[] = [];
  let unpacked = 0;
  for (const entry of entries) {
    const wanted = extensions.some((extension) => entry.path.toLowerCase().endsWith(extension));
    if (!wanted || entry.path.endsWith('/')) continue;
    // Bit 0: encrypted. Only the two methods every zip writer uses are read.
    if ((entry.flags & 1) !== 0 || (entry.method !== STORED && entry.method !== DEFLATED)) {
      return null;
    }
    const packed = packedBytes(bytes, entry);
    if (!packed) return null;
    const room = MAX_UNPACKED_BYTES - unpacked;
    const content = entry.method === STORED ? packed : await inflate(packed, room);
    if (!content || content.length > room || crc32(content) !== entry.crc) return null;
    unpacked += content.length;
    try {
      files.push({ path: entry.path, text: text.decode(content) });
    } catch {
      return null;
    }
  }
  return files;
}
