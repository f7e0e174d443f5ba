// Saving a file the page made (the export, the spreadsheet, the share picture) as a download,
// and the toast that says where it went. A browser keeps downloads its own way and shows them in
// its own download list, so there the toast names the file. The desktop window saves into the
// download folder and tells the page, once the file is complete, the name it was given (a number
// is added rather than replace a file) and the folder: the toast waits for that.
import { fill, type TranslationTable } from '@kernel/i18n';

/** What became of a download. The folder is known only in the desktop window. */
export type SaveOutcome =
  { saved: true; name: string; folder: string | null } | { saved: false; name: string };

/** The desktop host's report of one download, as its event's detail carries it. */
interface DownloadEnded {
  suggested: string;
  saved: boolean;
  name?: string;
  folder?: string;
}

/** The event the desktop host dispatches on the document when a download has ended. */
export const DOWNLOAD_ENDED_EVENT = 'vorenta-download-ended';

export interface DownloadEnvironment {
  /** Starts the download of the data under the name (a link with a download name, clicked). */
  start(data: Blob, fileName: string): void;
  /** Where the desktop host's reports arrive; null in a browser, which sends none. */
  reports: EventTarget | null;
}

/** Reads a report; null for anything the host would not have sent. */
export function readDownloadEnded(detail: unknown): DownloadEnded | null {
  if (typeof detail !== 'string') return null;
  try {
    const report = JSON.parse(detail) as Partial<DownloadEnded> | null;
    if (!report || typeof report.suggested !== 'string' || typeof report.saved !== 'boolean') {
      return null;
    }
    return report as DownloadEnded;
  } catch {
    return null;
  }
}

function clickDownloadLink(data: Blob, fileName: string): void {
  const url = URL.createObjectURL(data);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // Revoked later: the engine may start reading the blob after the click returns.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/** The page's own: a link click, and the host's reports inside the desktop window. */
export function pageDownloads(): DownloadEnvironment {
  const desktop = 'vorentaDesktop' in window;
  return { start: clickDownloadLink, reports: desktop ? document : null };
}

// Downloads waiting for the host's report, oldest first, by the name the page suggested.
const waiting: { fileName: string; settle: (outcome: SaveOutcome) => void }[] = [];
const listening = new WeakSet<EventTarget>();

function listen(reports: EventTarget): void {
  if (listening.has(reports)) return;
  listening.add(reports);
  reports.addEventListener(DOWNLOAD_ENDED_EVENT, (event) => {
    const report = readDownloadEnded((event as CustomEvent<unknown>).detail);
    if (!report || waiting.length === 0) return;
    // The host may have changed an odd suggested name; then the oldest download is the one.
    const found = waiting.findIndex((entry) => entry.fileName === report.suggested);
    const [entry] = waiting.splice(found >= 0 ? found : 0, 1);
    entry!.settle(
      report.saved
        ? { saved: true, name: report.name ?? entry!.fileName, folder: report.folder ?? null }
        : { saved: false, name: entry!.fileName },
    );
  });
}

/** Saves the data as a download; resolves once it is known where it went. */
export function saveFile(
  data: Blob,
  fileName: string,
  environment: DownloadEnvironment = pageDownloads(),
): Promise<SaveOutcome> {
  const { reports } = environment;
  if (!reports) {
    environment.start(data, fileName);
    return Promise.resolve({ saved: true, name: fileName, folder: null });
  }
  listen(reports);
  const outcome = new Promise<SaveOutcome>((settle) => waiting.push({ fileName, settle }));
  environment.start(data, fileName);
  return outcome;
}

/** The toast's text for a download's outcome. */
export function saveOutcomeText(t: TranslationTable, outcome: SaveOutcome): string {
  if (!outcome.saved) return fill(t.fileNotSaved, { name: outcome.name });
  return outcome.folder === null
    ? fill(t.fileDownloaded, { name: outcome.name })
    : fill(t.fileSavedIn, { name: outcome.name, folder: outcome.folder });
}
