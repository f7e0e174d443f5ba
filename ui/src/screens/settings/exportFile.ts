// Hands an export to the web engine as a download and says where it went: the desktop host
// saves it into the download folder, a browser does what its user set.
import type { TranslationTable } from '@kernel/i18n';
import { saveFile, saveOutcomeText } from '@pieces/saveFile';
import { showToast } from '@pieces/toast';

export async function exportText(
  t: TranslationTable,
  text: string,
  fileName: string,
  type = 'application/json',
): Promise<void> {
  showToast(saveOutcomeText(t, await saveFile(new Blob([text], { type }), fileName)));
}
