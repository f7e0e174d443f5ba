// ESLint rule: imports in the interface point one way,
//   kernel ← pieces ← screens/<name> ← shell ← main.tsx,
// with features/reminders/ and features/account/ beside the pieces (they import the kernel and
// pieces only; screens and the shell may use them), a screen never reaching into another, and the
// engine's WebAssembly loaded by ui/src/engine/ alone.
// The browser edition's page scripts (web/src/) stand apart from the app: they may use the
// kernel, the pieces and the account's server client, never a screen, the shell or the engine,
// which would pull the whole interface into a plain page.
// Paths are resolved (relative or through the @kernel/@pieces aliases) before they are judged.
import path from 'node:path';

const ALIASES = {
  '@kernel/': 'ui/src/kernel/',
  '@pieces/': 'ui/src/pieces/',
  '@reminders/': 'ui/src/features/reminders/',
  '@account/': 'ui/src/features/account/',
};

/** The layer of a file, by its path from the repository root; null for files not judged. */
export function layerOf(relative) {
  const file = relative.split(path.sep).join('/');
  const screen = /^ui\/src\/screens\/([^/]+)\//.exec(file);
  if (screen) return `screen:${screen[1]}`;
  const folders = [
    ['ui/src/kernel/', 'kernel'],
    ['ui/src/pieces/', 'pieces'],
    ['ui/src/shell/', 'shell'],
    ['ui/src/testing/', 'testing'],
    ['ui/src/features/reminders/', 'reminders'],
    ['ui/src/features/account/', 'account'],
    ['ui/src/engine/', 'loader'],
    ['web/src/', 'web'],
  ];
  for (const [prefix, layer] of folders) if (file.startsWith(prefix)) return layer;
  if (/^ui\/src\/main(\.tsx)?$/.test(file)) return 'main';
  if (/^ui\/src\/[^/]+\.css$/.test(file)) return 'style';
  return null;
}

/** Whether a file of layer `from` may import one of layer `to`. */
export function mayImport(from, to, { isTest = false } = {}) {
  if (to === null || from === to) return true;
  if (isTest && to === 'testing') return true;
  const lower = {
    kernel: [],
    pieces: ['kernel'],
    reminders: ['kernel', 'pieces'],
    account: ['kernel', 'pieces'],
    web: ['kernel', 'pieces', 'account'],
    loader: ['kernel'],
    shell: ['kernel', 'pieces', 'reminders', 'account', 'loader', 'screen:*'],
    main: ['kernel', 'shell', 'style'],
    testing: ['*'],
  };
  const allowed = from.startsWith('screen:')
    ? ['kernel', 'pieces', 'reminders', 'account']
    : (lower[from] ?? ['*']);
  return allowed.some(
    (layer) => layer === '*' || layer === to || (layer === 'screen:*' && to.startsWith('screen:')),
  );
}

const ORDER =
  'kernel ← pieces ← screens/* ← shell ← main.tsx (features/reminders/, features/account/:' +
  ' kernel and pieces only; web/src/: kernel, pieces and account only)';

export default {
  meta: {
    type: 'problem',
    docs: {
      description: 'Keeps the interface’s imports pointing from the shell down to the kernel.',
    },
    schema: [],
    messages: {
      upward: '{{from}} may not import {{to}} ({{source}}): imports point {{order}}.',
      engine: 'Only ui/src/engine/ loads the engine module ({{source}}); use @kernel/engineTypes.',
    },
  },
  create(context) {
    const root = context.cwd;
    const fromFile = path.relative(root, context.filename);
    const from = layerOf(fromFile);
    if (from === null) return {};
    const isTest = /\.test\.tsx?$/.test(fromFile);

    const check = (node, source, typeOnly) => {
      if (typeof source !== 'string') return;
      if (source.startsWith('@engine/')) {
        // Types describe the module without loading it.
        if (!typeOnly && from !== 'loader') {
          context.report({ node, messageId: 'engine', data: { source } });
        }
        return;
      }
      let target;
      const alias = Object.keys(ALIASES).find((prefix) => source.startsWith(prefix));
      if (alias) target = ALIASES[alias] + source.slice(alias.length);
      else if (source.startsWith('.')) {
        target = path.relative(root, path.resolve(path.dirname(context.filename), source));
      } else return; // a package
      const to = layerOf(target);
      if (!mayImport(from, to, { isTest })) {
        context.report({ node, messageId: 'upward', data: { from, to, source, order: ORDER } });
      }
    };

    return {
      ImportDeclaration: (node) => check(node, node.source.value, node.importKind === 'type'),
      ExportNamedDeclaration: (node) =>
        node.source && check(node, node.source.value, node.exportKind === 'type'),
      ExportAllDeclaration: (node) => check(node, node.source.value, node.exportKind === 'type'),
      ImportExpression: (node) =>
        node.source.type === 'Literal' && check(node, node.source.value, false),
    };
  },
};
