// The shell's PowerShell scripts: each parses with no error or missing node, and its parameters,
// validation sets, tweak catalogue and fixed messages are those of the interface table, which the
// runner and the commands are tested against. PowerShell 7 (which
// ./vyre setup installs) then refuses what Windows PowerShell 5.1, the scripts' target, lacks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import os from 'node:os';
import Parser from 'tree-sitter';
import PowerShell from 'tree-sitter-powershell';

const here = path.dirname(fileURLToPath(import.meta.url));
const scriptsDir = path.resolve(here, '../../shell/optimiser/scripts');
const table = JSON.parse(fs.readFileSync(path.join(here, 'script-interface.json'), 'utf8'));

const parser = new Parser();
parser.setLanguage(PowerShell);

function parse(file) {
  const text = fs.readFileSync(file, 'utf8').replace(/^\uFEFF/, '');
  // The binding reads the text through a buffer; give it room for the whole script.
  const tree = parser.parse(text, null, { bufferSize: Math.max(65536, text.length * 4 + 1024) });
  return { text, tree };
}

function* nodes(node) {
  yield node;
  for (const child of node.children) yield* nodes(child);
}

function problems(root, text) {
  const found = [];
  for (const n of nodes(root)) {
    if (n.type === 'ERROR' || n.isMissing) {
      const line = n.startPosition.row + 1;
      found.push(`${n.isMissing ? 'missing ' + n.type : 'error'} at line ${line}: ` +
        JSON.stringify(text.slice(n.startIndex, n.startIndex + 60)));
    }
  }
  return found;
}

const unquote = (s) => s.replace(/^['"]|['"]$/g, '');

// The script's own param(...) block: each parameter's name, whether it is mandatory and the
// values of its ValidateSet.
function scriptParameters(root) {
  const block = root.children.find((c) => c.type === 'param_block');
  if (!block) return [];
  const out = [];
  for (const p of nodes(block)) {
    if (p.type !== 'script_parameter') continue;
    const variable = p.children.find((c) => c.type === 'variable');
    const name = variable.text.replace(/^\$/, '');
    let mandatory = false;
    let set = null;
    for (const attr of nodes(p)) {
      if (attr.type !== 'attribute') continue;
      const attrName = attr.children.find((c) => c.type === 'attribute_name');
      if (!attrName) continue;
      const args = attr.children.find((c) => c.type === 'attribute_arguments');
      if (/^Parameter$/i.test(attrName.text) && args &&
        /Mandatory\s*(=\s*\$true)?/i.test(args.text)) {
        mandatory = !/Mandatory\s*=\s*\$false/i.test(args.text);
      }
      if (/^ValidateSet$/i.test(attrName.text) && args) {
        set = [...nodes(args)].filter((n) => n.type === 'string_literal').map((n) => unquote(n.text));
      }
    }
    out.push({ name, mandatory, set });
  }
  return out;
}

function stringLiterals(root) {
  return [...nodes(root)].filter((n) => n.type === 'string_literal').map((n) => unquote(n.text));
}

// The catalogue's ids in order: every call "New-Tweak -Id '<literal>'" of the script, or every
// hashtable entry "id = '<literal>'" where the catalogue is written as hashtables.
function catalogueIds(root) {
  const ids = [];
  for (const n of nodes(root)) {
    if (n.type === 'command') {
      const call = /^New-Tweak\s+-Id\s+'((?:[^']|'')*)'/i.exec(n.text);
      if (call) ids.push(call[1].replaceAll("''", "'"));
      continue;
    }
    if (n.type !== 'hash_entry') continue;
    const key = n.child(0);
    if (!key || !/^id$/i.test(key.text)) continue;
    const literals = [...nodes(n)].filter((c) => c.type === 'string_literal');
    if (literals.length === 1 && /^\s*['"]/.test(n.text.slice(n.text.indexOf('=') + 1))) {
      ids.push(unquote(literals[0].text));
    }
  }
  return ids;
}

const shipped = fs.readdirSync(scriptsDir).filter((f) => f.endsWith('.ps1')).sort();

test('every shipped script is in the interface table', () => {
  for (const f of shipped) assert.ok(table[f], `${f} has no row in script-interface.json`);
});

for (const [script, row] of Object.entries(table)) {
  const file = path.join(scriptsDir, script);
  const present = fs.existsSync(file);
  test(`${script}`, { skip: present ? false : `${script} is not in the tree yet` }, async (t) => {
    const { text, tree } = parse(file);
    const root = tree.rootNode;

    await t.test('parses without error or missing nodes', () => {
      assert.deepEqual(problems(root, text), []);
    });

    const params = scriptParameters(root);
    await t.test('takes the parameters the shell passes', () => {
      assert.deepEqual(params.map((p) => p.name).sort(), [...row.parameters].sort());
      assert.deepEqual(params.filter((p) => p.mandatory).map((p) => p.name).sort(),
        [...row.mandatory].sort());
    });

    await t.test('validates the values the shell passes', () => {
      const sets = Object.fromEntries(params.filter((p) => p.set).map((p) => [p.name, p.set]));
      assert.deepEqual(sets, row.validateSets);
    });

    if (row.catalogue) {
      await t.test('holds the tweak catalogue the shell shows', () => {
        const catalogue = JSON.parse(fs.readFileSync(path.join(here, row.catalogue), 'utf8'));
        assert.deepEqual(catalogueIds(root), catalogue);
      });
    }

    await t.test('carries each fixed message', () => {
      const literals = stringLiterals(root);
      const absent = row.messages.filter((m) => !literals.some((l) => l.includes(m)));
      assert.deepEqual(absent, []);
    });
  });
}

const pwsh = process.env.VYRE_PWSH || path.resolve(here, '../../.tools/pwsh/pwsh');

function runPwsh(args) {
  assert.ok(fs.existsSync(pwsh), `PowerShell 7 is not at ${pwsh}: run ./vyre setup`);
  return execFileSync(pwsh, ['-NoProfile', '-NonInteractive', ...args],
    { encoding: 'utf8', timeout: 120000, env: { ...process.env, POWERSHELL_TELEMETRY_OPTOUT: '1', POWERSHELL_UPDATECHECK: 'Off' } });
}

// What 5.1 cannot run, each planted in a script of its own; the checker must name every one.
const planted = [
  ['$a = $b ?? 1', '??'],
  ['$a ??= 2', '??='],
  ['$c = $x ? 1 : 2', 'ternary'],
  ['git status && echo ok', 'AndAnd'],
  ['git status || echo no', 'OrOr'],
  ['$d = ${obj}?.Name', 'null-conditional'],
  ['$e = ${arr}?[0]', 'null-conditional'],
  ['1..3 | ForEach-Object -Parallel { $_ }', 'ForEach-Object -Parallel'],
  ['1..3 | % -Par { $_ }', 'ForEach-Object -Parallel'],
  ["$j = '{}' | ConvertFrom-Json -AsHashtable", 'ConvertFrom-Json -AsHashtable'],
  ["$j = '{}' | ConvertFrom-Json -Depth 3", 'ConvertFrom-Json -Depth'],
  ['Get-Content a -AsByteStream', 'Get-Content -AsByteStream'],
  ['Join-Path a b c', 'Join-Path'],
  ['Split-Path a -LeafB', 'Split-Path -LeafBase'],
  ['Set-Content a b -Encoding utf8NoBOM', '-Encoding utf8NoBOM'],
  ["'x' -replace 'x', { 'y' }", '-replace'],
  ['if ($IsWindows) { }', '$IsWindows'],
  ['"`u{2713}"', '`u{}'],
  ['Start-Sleep 1 &', 'background'],
];

test('refuses what Windows PowerShell 5.1 lacks', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ps51-'));
  try {
    const files = planted.map(([code], i) => {
      const f = path.join(dir, `planted-${i}.ps1`);
      fs.writeFileSync(f, code + '\n');
      return f;
    });
    // 5.1 reads these as it always did: none of them may be refused.
    const fine = path.join(dir, 'fine.ps1');
    fs.writeFileSync(fine, [
      "$x = if ($a) { 1 } else { 2 }", "1..3 | ForEach-Object -Process { $_ }",
      "Get-Content a -Encoding Byte", "Join-Path a b", "$o.Name", "$h = @{ a = 1 }",
      "Set-Content a b -Encoding UTF8", "'x' -replace 'x', 'y'", "Split-Path a -Leaf",
    ].join('\n') + '\n');
    const scripts = shipped.map((f) => path.join(scriptsDir, f));
    const found = JSON.parse(runPwsh(['-File', path.join(here, 'ps51-check.ps1'), ...files, fine, ...scripts]));
    for (const [i, [code, what]] of planted.entries()) {
      const hits = found.filter((p) => p.file === files[i]);
      assert.ok(hits.some((p) => p.what.includes(what)), `${code}: ${JSON.stringify(hits)}`);
    }
    assert.deepEqual(found.filter((p) => !files.includes(p.file)), []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The scripts' own functions over small fixtures: the signature rule, the journal read again and
// merged, config.txt kept byte for byte, apply and undo of every tweak, an error half-way through,
// the measurements.
test("the scripts' functions", () => {
  let out;
  try {
    out = runPwsh(['-File', path.join(here, 'functions.tests.ps1')]);
  } catch (e) {
    assert.fail(`${e.stdout ?? ''}${e.stderr ?? ''}` || e.message);
  }
  assert.match(out, /all cases passed/);
});
