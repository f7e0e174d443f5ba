export function storedDocumentText(): string | null;
