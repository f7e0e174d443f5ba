// The two legal pages that come with the interface. Each carries both languages, English in
// its second section (`#en`), so an English reader lands on the English text.

export type LegalPage = 'terms' | 'privacy';

export function legalPageAddress(page: LegalPage, lang: string): string {
  return `/${page}.html${lang === 'en' ? '#en' : ''}`;
}
