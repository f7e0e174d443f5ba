// What the page holds after its start, in Chromium: a heap snapshot of the product's build with
// the heavy document, summed by kind of object, with the largest strings and buffers named by
// where they are held. Usage: node scripts/profile/heap.mjs HEAVY_DOCUMENT.json [PRODUCT_BUILD]
import { readFileSync } from 'node:fs';
import { launchChromium } from '../lib/chromium.mjs';
import { seededPage } from '../lib/seed-page.mjs';
import { serveDist } from '../lib/serve-dist.mjs';

const [heavyPath, productPath = 'dist'] = process.argv.slice(2);
if (!heavyPath) {
  console.error('usage: heap.mjs HEAVY_DOCUMENT.json [PRODUCT_BUILD]');
  process.exit(2);
}
const heavy = readFileSync(heavyPath, 'utf8');
const server = await serveDist(productPath);
const browser = await launchChromium();
try {
  const { context, page } = await seededPage(browser, server.url, heavy);
  await page.goto(server.url);
  await page.waitForSelector('.habit-card');
  await page.waitForTimeout(2000);
  const session = await context.newCDPSession(page);
  await session.send('HeapProfiler.enable');
  await session.send('HeapProfiler.collectGarbage');
  const chunks = [];
  session.on('HeapProfiler.addHeapSnapshotChunk', ({ chunk }) => chunks.push(chunk));
  await session.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  summarise(JSON.parse(chunks.join('')));
  await context.close();
} finally {
  await browser.close();
  await server.close();
}

function summarise(snapshot) {
  const meta = snapshot.snapshot.meta;
  const nodeFields = meta.node_fields;
  const edgeFields = meta.edge_fields;
  const nodeTypes = meta.node_types[0];
  const edgeTypes = meta.edge_types[0];
  const { nodes, edges, strings } = snapshot;
  const N = nodeFields.length;
  const E = edgeFields.length;
  const at = (field) => nodeFields.indexOf(field);
  const [typeAt, nameAt, sizeAt, edgeCountAt] = ['type', 'name', 'self_size', 'edge_count'].map(at);
  const count = nodes.length / N;
  // The first retainer of each node, by a pass over the edges.
  const firstEdge = new Uint32Array(count + 1);
  for (let i = 0; i < count; i += 1) firstEdge[i + 1] = firstEdge[i] + nodes[i * N + edgeCountAt];
  const retainer = new Int32Array(count).fill(-1);
  const retainerEdge = new Int32Array(count).fill(-1);
  for (let i = 0; i < count; i += 1) {
    for (let e = firstEdge[i]; e < firstEdge[i + 1]; e += 1) {
      const to = edges[e * E + edgeFields.indexOf('to_node')] / N;
      if (retainer[to] === -1 && edgeTypes[edges[e * E]] !== 'weak') {
        retainer[to] = i;
        retainerEdge[to] = e;
      }
    }
  }
  const nameOf = (i) => strings[nodes[i * N + nameAt]];
  const typeOf = (i) => nodeTypes[nodes[i * N + typeAt]];
  const edgeName = (e) => {
    const kind = edgeTypes[edges[e * E]];
    const name = edges[e * E + 1];
    return kind === 'element' || kind === 'hidden' ? `[${name}]` : strings[name];
  };
  const path = (i) => {
    const parts = [];
    for (let node = i, steps = 0; node >= 0 && steps < 6; steps += 1) {
      const e = retainerEdge[node];
      if (e < 0) break;
      parts.unshift(`${edgeName(e)}`);
      node = retainer[node];
      if (typeOf(node) === 'synthetic') break;
    }
    return parts.join('.');
  };
  const byType = new Map();
  let total = 0;
  const big = [];
  for (let i = 0; i < count; i += 1) {
    const size = nodes[i * N + sizeAt];
    total += size;
    const type = typeOf(i);
    byType.set(type, (byType.get(type) ?? 0) + size);
    if (size >= 200_000) big.push(i);
  }
  const mb = (bytes) => `${(bytes / 1048576).toFixed(2)} MB`;
  console.log(`JavaScript heap after start (after a collection): ${mb(total)} in ${count} objects`);
  for (const [type, size] of [...byType].sort((a, b) => b[1] - a[1]).slice(0, 8)) {
    console.log(`  ${type.padEnd(20)} ${mb(size)}`);
  }
  console.log('objects of 200 KB and more, by the way they are held:');
  for (const i of big.sort((a, b) => nodes[b * N + sizeAt] - nodes[a * N + sizeAt])) {
    const name = typeOf(i) === 'string' ? `string of ${nameOf(i).length} chars` : nameOf(i);
    console.log(
      `  ${mb(nodes[i * N + sizeAt]).padStart(9)}  ${typeOf(i)} ${name.slice(0, 40)}  <- ${path(i)}`,
    );
  }
}
