// Stores a document in a page's local storage from a blank page of its origin, then leaves the
// page there: the measured load that follows runs no script of the benchmark's before its own
// (an init script carrying the document would be compiled at the start of every load).
export async function seedStorage(page, origin, documentText) {
  await page.route(`${origin}/seed`, (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>seed</title>' }),
  );
  await page.goto(`${origin}/seed`);
  await page.evaluate((text) => {
    if (!localStorage.getItem('vorenta-onboarded')) {
      localStorage.setItem('vorenta-data-v1', text);
      localStorage.setItem('vorenta-onboarded', '1');
    }
  }, documentText);
}

/** A fresh context of the size the benchmarks use, with no offline worker answering loads. */
export function benchContext(browser) {
  return browser.newContext({ viewport: { width: 1000, height: 800 }, serviceWorkers: 'block' });
}

/** A fresh context's page whose storage holds the document, left on the blank page. */
export async function seededPage(browser, origin, documentText) {
  const context = await benchContext(browser);
  const page = await context.newPage();
  await seedStorage(page, origin, documentText);
  return { context, page };
}
