// The document's text as the page stored it in local storage, or null when nothing is stored:
// the one reader the tests and tools share (the layout is described in docs/engine.md). The
// function runs inside the page, so it uses nothing but the page's own `localStorage`: the
// browser tests and the scripts hand it to `page.evaluate`, the desktop tests send its source
// through WebDriver (this file from the line that starts with `export`).
export function storedDocumentText() {
  const whole = localStorage.getItem('vorenta-data-v1');
  if (whole !== null) return whole;
  const frame = localStorage.getItem('vorenta-data-v2');
  if (frame === null) return null;
  const { generation, texts, ids } = JSON.parse(frame);
  const key = (id, part) => `vorenta-data-v2:${generation}:${id}:${part}`;
  const dayMap = (id) => {
    const parts = [];
    for (let part = 0; part < Number(localStorage.getItem(key(id, 'count'))); part += 1) {
      const text = localStorage.getItem(key(id, part));
      if (text === null) break;
      parts.push(text);
    }
    if (parts.length < 2) return parts[0] ?? '{}';
    return `{${parts.map((text) => text.slice(1, -1)).join(',')}}`;
  };
  return texts.reduce((text, next, index) => text + dayMap(ids[index - 1]) + next);
}
