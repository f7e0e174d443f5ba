// Hands the export to the web engine as a download; the desktop host saves it into the
// download folder, a browser does what its user set.

export function downloadText(text: string, fileName: string, type = 'application/json'): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // Revoked later: the engine may start reading the blob after the click returns.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
