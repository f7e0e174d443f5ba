// The modules as bound against their one typed list: the loader hands the store's members on by
// name, so a member declared in a .d.ts but not bound (or bound but not declared) would only
// show when the product called it.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import createEngine from '@engine/engine.js';
import createImporter from '@engine/import.js';

const built = (name: string): Buffer =>
  readFileSync(fileURLToPath(new URL(`../../../build/wasm/${name}`, import.meta.url)));

/** The member names of the named interfaces of a declaration file, with those they extend. */
function declaredMembers(file: string, name: string): string[] {
  const path = fileURLToPath(new URL(`../../../core/wasm/${file}`, import.meta.url));
  const source = ts.createSourceFile(path, readFileSync(path, 'utf8'), ts.ScriptTarget.Latest);
  const interfaces = new Map<string, ts.InterfaceDeclaration>();
  source.forEachChild((node) => {
    if (ts.isInterfaceDeclaration(node)) interfaces.set(node.name.text, node);
  });
  const collect = (named: string): string[] => {
    const declaration = interfaces.get(named);
    if (!declaration) throw new Error(`${file} declares no ${named}`);
    const inherited = (declaration.heritageClauses ?? []).flatMap((clause) =>
      clause.types.map((type) => type.expression.getText(source)),
    );
    const own = declaration.members.flatMap((member) =>
      member.name && ts.isIdentifier(member.name) ? [member.name.text] : [],
    );
    return [...own, ...inherited.flatMap(collect)];
  };
  return [...new Set(collect(name))].sort();
}

/** The methods a bound class gives its instances (delete comes with every bound class). */
function boundMembers(instance: object): string[] {
  const names = Object.getOwnPropertyNames(Object.getPrototypeOf(instance));
  return [...names.filter((name) => name !== 'constructor'), 'delete'].sort();
}

describe('the bound modules', () => {
  it('give the engine store exactly the members engine.d.ts declares', async () => {
    const engine = await createEngine({ wasmBinary: built('engine.wasm') });
    const store = new engine.Store(1);
    expect(boundMembers(store)).toEqual(declaredMembers('engine.d.ts', 'RawEngineStore'));
    const rules = declaredMembers('engine.d.ts', 'EngineRules');
    for (const rule of rules)
      expect(typeof engine[rule as keyof typeof engine], rule).toBe('function');
    store.delete();
  });

  it('give the importer exactly the members import.d.ts declares', async () => {
    const module = await createImporter({ wasmBinary: built('import.wasm') });
    const importer = new module.Importer();
    expect(boundMembers(importer)).toEqual(declaredMembers('import.d.ts', 'RawImporter'));
    importer.delete();
  });
});
