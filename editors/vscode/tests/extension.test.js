// extension.js against stand-ins for the VS Code API and the language
// client library: which server it starts (the rzl.server settings), for
// which documents, what the user is told when the server cannot start,
// and the restarts on a settings change and on the restart command.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const Module = require('module');
const path = require('path');

function makeWorld(settings) {
  const world = {
    settings: { ...settings },
    clients: [],
    errors: [],
    commands: {},
    configListeners: [],
    startFails: false,
    read: new Set(),
  };
  world.vscode = {
    workspace: {
      getConfiguration(section) {
        assert.strictEqual(section, 'rzl');
        return {
          get: (key) => {
            world.read.add(`rzl.${key}`);
            return world.settings[key];
          },
        };
      },
      onDidChangeConfiguration(listener) {
        world.configListeners.push(listener);
        return { dispose() {} };
      },
    },
    window: {
      showErrorMessage(message) {
        world.errors.push(message);
      },
    },
    commands: {
      registerCommand(name, fn) {
        world.commands[name] = fn;
        return { dispose() {} };
      },
    },
    tasks: {
      registerTaskProvider(type, provider) {
        world.taskProviders = { ...(world.taskProviders || {}), [type]: provider };
        return { dispose() {} };
      },
    },
    Task: class {
      constructor(definition, scope, name, source, execution, problemMatchers) {
        Object.assign(this, { definition, scope, name, source, execution, problemMatchers });
      }
    },
    ShellExecution: class {
      constructor(command, args) {
        Object.assign(this, { command, args });
      }
    },
    TaskScope: { Workspace: 2 },
    TaskGroup: { Build: 'build' },
  };
  class LanguageClient {
    constructor(id, name, serverOptions, clientOptions) {
      Object.assign(this, { id, name, serverOptions, clientOptions, started: false, stopped: false });
      world.clients.push(this);
    }
    async start() {
      if (world.startFails) throw new Error('spawn rzl-lsp ENOENT');
      this.started = true;
    }
    async stop() {
      if (!this.started) throw new Error('client is not running');
      this.stopped = true;
    }
  }
  world.languageclient = { LanguageClient, TransportKind: { stdio: 0, ipc: 1 } };
  return world;
}

// Loads a fresh extension.js that sees the stand-ins.
function loadExtension(world) {
  const file = path.join(__dirname, '..', 'extension.js');
  delete require.cache[require.resolve(file)];
  const original = Module._load;
  Module._load = function (request, parent, isMain) {
    if (request === 'vscode') return world.vscode;
    if (request === 'vscode-languageclient/node') return world.languageclient;
    return original.call(this, request, parent, isMain);
  };
  try {
    return require(file);
  } finally {
    Module._load = original;
  }
}

function context() {
  return { subscriptions: [] };
}

test('starts the configured server over stdio for rzl documents', async () => {
  const world = makeWorld({ 'server.path': '/opt/zantor/bin/rzl-lsp', 'server.args': ['--log', 'x'] });
  const ext = loadExtension(world);
  const ctx = context();
  await ext.activate(ctx);
  assert.strictEqual(world.clients.length, 1);
  const client = world.clients[0];
  assert.strictEqual(client.id, 'rzl');  // so rzl.trace.server applies
  assert.deepStrictEqual(client.serverOptions,
    { command: '/opt/zantor/bin/rzl-lsp', args: ['--log', 'x'], transport: 0 });
  const languages = client.clientOptions.documentSelector.map((s) => s.language);
  assert.deepStrictEqual([...new Set(languages)], ['rzl']);
  assert.ok(client.started);
  assert.deepStrictEqual(world.errors, []);
  assert.ok(ctx.subscriptions.length >= 2);
  await ext.deactivate();
  assert.ok(client.stopped);
});

test('an empty path setting means rzl-lsp on PATH', async () => {
  const world = makeWorld({ 'server.path': '', 'server.args': undefined });
  const ext = loadExtension(world);
  await ext.activate(context());
  assert.strictEqual(world.clients[0].serverOptions.command, 'rzl-lsp');
  assert.deepStrictEqual(world.clients[0].serverOptions.args, []);
  await ext.deactivate();
});

test('a server that cannot start is reported with the setting to fix', async () => {
  const world = makeWorld({ 'server.path': '/nowhere/rzl-lsp', 'server.args': [] });
  world.startFails = true;
  const ext = loadExtension(world);
  await ext.activate(context());  // must not throw
  assert.strictEqual(world.errors.length, 1);
  assert.match(world.errors[0], /\/nowhere\/rzl-lsp/);
  assert.match(world.errors[0], /rzl\.server\.path/);
  await ext.deactivate();  // stopping a client that never ran is harmless
});

test('a change of an rzl.server setting restarts with the new server', async () => {
  const world = makeWorld({ 'server.path': 'rzl-lsp', 'server.args': [] });
  const ext = loadExtension(world);
  await ext.activate(context());
  world.settings['server.path'] = '/usr/local/bin/rzl-lsp';
  for (const listener of world.configListeners) {
    await listener({ affectsConfiguration: (s) => s === 'rzl.server' || s === 'rzl' });
  }
  assert.strictEqual(world.clients.length, 2);
  assert.ok(world.clients[0].stopped);
  assert.strictEqual(world.clients[1].serverOptions.command, '/usr/local/bin/rzl-lsp');
  // Other settings leave the server alone.
  for (const listener of world.configListeners) {
    await listener({ affectsConfiguration: (s) => s === 'editor.fontSize' });
  }
  assert.strictEqual(world.clients.length, 2);
  await ext.deactivate();
});

test('the restart command stops the running server and starts a new one', async () => {
  const world = makeWorld({ 'server.path': 'rzl-lsp', 'server.args': [] });
  const ext = loadExtension(world);
  await ext.activate(context());
  await world.commands['rzl.restartServer']();
  assert.strictEqual(world.clients.length, 2);
  assert.ok(world.clients[0].stopped);
  assert.ok(world.clients[1].started);
  await ext.deactivate();
});

test('settings read and commands registered are the ones package.json contributes', async () => {
  const manifest = require('../package.json');
  const world = makeWorld({ 'server.path': 'rzl-lsp', 'server.args': [] });
  const ext = loadExtension(world);
  await ext.activate(context());
  const properties = Object.keys(manifest.contributes.configuration.properties);
  for (const key of world.read) assert.ok(properties.includes(key), `${key} is not contributed`);
  const commands = manifest.contributes.commands.map((c) => c.command);
  assert.deepStrictEqual(Object.keys(world.commands).sort(), commands.sort());
  assert.strictEqual(manifest.main, './extension.js');
  const language = manifest.contributes.languages.find((l) => l.id === 'rzl');
  assert.deepStrictEqual(language.extensions.sort(), ['.RZL', '.rzl']);
  await ext.deactivate();
});

// ---- the settings, the task and the snippets against the real tools ----

const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');

// The built tools: RZL_BUILD, else the repository's build folders.
function builtTool(name) {
  const root = path.join(__dirname, '..', '..', '..');
  const dirs = [process.env.RZL_BUILD, path.join(root, 'build-land'), path.join(root, 'build')].filter(Boolean);
  for (const dir of dirs) {
    const file = path.join(dir, 'bin', name);
    if (fs.existsSync(file)) return file;
  }
  return undefined;
}

// rzl-lsp behind pipes, spoken to in framed JSON-RPC.
function startServer(binary) {
  const child = spawn(binary, ['--stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let buffer = Buffer.alloc(0);
  const messages = [];
  const waiting = [];
  child.stdout.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = Number(/Content-Length: (\d+)/i.exec(buffer.slice(0, end).toString())[1]);
      if (buffer.length < end + 4 + length) return;
      messages.push(JSON.parse(buffer.slice(end + 4, end + 4 + length).toString()));
      buffer = buffer.slice(end + 4 + length);
      for (const w of waiting.splice(0)) w();
    }
  });
  const send = (m) => {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...m }));
    child.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
    child.stdin.write(body);
  };
  // The next message that `match` accepts, taken off the list.
  const next = async (match) => {
    const deadline = Date.now() + 20000;
    for (;;) {
      const i = messages.findIndex(match);
      if (i >= 0) return messages.splice(i, 1)[0];
      if (Date.now() > deadline) throw new Error('no answer from rzl-lsp');
      await new Promise((resolve) => { waiting.push(resolve); setTimeout(resolve, 200); });
    }
  };
  return { child, send, next };
}

test('the settings reach a real rzl-lsp at start and when changed, without a restart', async (t) => {
  const binary = builtTool('rzl-lsp');
  if (!binary) return t.skip('no built rzl-lsp (set RZL_BUILD)');
  const world = makeWorld({ 'server.path': binary, 'server.args': [], recoveryHints: false, programMemory: 0 });
  const ext = loadExtension(world);
  await ext.activate(context());
  const client = world.clients[0];
  assert.strictEqual(client.clientOptions.synchronize.configurationSection, 'rzl');
  const server = startServer(client.serverOptions.command);
  try {
    server.send({ id: 1, method: 'initialize',
      params: { processId: null, capabilities: {}, initializationOptions: client.clientOptions.initializationOptions } });
    await server.next((m) => m.id === 1);
    server.send({ method: 'initialized', params: {} });
    const uri = 'file:///work/vscode.RZL';
    server.send({ method: 'textDocument/didOpen', params: { textDocument: { uri, languageId: 'rzl', version: 1,
      text: 'GEOMETRY MODULE v();\nFLOAT x;\nBEGINMODULE\n  y := ;\n  x := 1;\nENDMODULE\n' } } });
    const codes = (m) => m.params.diagnostics.map((d) => d.code);
    const published = () => server.next((m) => m.method === 'textDocument/publishDiagnostics');
    let d = await published();
    assert.ok(!codes(d).includes('AN9991'), JSON.stringify(d));
    // rzl.recoveryHints turned on: the client sends the section as it now is.
    world.settings.recoveryHints = true;
    server.send({ method: 'workspace/didChangeConfiguration', params: { settings: { rzl: ext.serverSettings() } } });
    d = await published();
    assert.ok(codes(d).includes('AN9991'), JSON.stringify(d));
  } finally {
    server.child.kill();
    await ext.deactivate();
  }
});

test('the inlay hint settings go to the server under the names it reads', async () => {
  const world = makeWorld({});
  const ext = loadExtension(world);
  assert.strictEqual(ext.serverSettings().inlayHints, true);
  assert.strictEqual(ext.serverSettings().inlayHintDefaults, false);
  world.settings['inlayHints.enabled'] = false;
  world.settings['inlayHints.defaults'] = true;
  assert.strictEqual(ext.serverSettings().inlayHints, false);
  assert.strictEqual(ext.serverSettings().inlayHintDefaults, true);
  const manifest = require('../package.json');
  const contributed = manifest.contributes.configuration.properties;
  assert.strictEqual(contributed['rzl.inlayHints.defaults'].default, false);
});

test('the rzlc task runs rzlc with the gcc format and its problem matcher reads rzlc', async (t) => {
  const manifest = require('../package.json');
  const world = makeWorld({ 'server.path': 'rzl-lsp', 'server.args': [] });
  const ext = loadExtension(world);
  await ext.activate(context());
  const provider = world.taskProviders.rzlc;
  const [task] = provider.provideTasks();
  assert.strictEqual(task.definition.type, 'rzlc');
  assert.deepStrictEqual(task.problemMatchers, ['$rzlc']);
  assert.deepStrictEqual(task.execution.args, ['--diagnostics=gcc', '${relativeFile}']);
  const resolved = provider.resolveTask({ definition: { type: 'rzlc', file: 'a.RZL', args: ['-pm500000'] } });
  assert.strictEqual(resolved.execution.command, 'rzlc');
  assert.deepStrictEqual(resolved.execution.args, ['--diagnostics=gcc', '-pm500000', 'a.RZL']);
  await ext.deactivate();
  assert.ok(manifest.contributes.taskDefinitions.some((d) => d.type === 'rzlc'));
  const matcher = manifest.contributes.problemMatchers.find((m) => m.name === 'rzlc');
  const pattern = matcher.pattern;
  const regexp = new RegExp(pattern.regexp);
  const rzlc = builtTool('rzlc');
  if (!rzlc) return t.skip('no built rzlc (set RZL_BUILD)');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rzl-task-'));
  try {
    fs.writeFileSync(path.join(dir, 'm.RZL'), 'GEOMETRY MODULE m(FLOAT radius);\nFLOAT x;\nBEGINMODULE\n  x := raduis;\nENDMODULE\n');
    let out = '';
    try {
      execFileSync(rzlc, [...task.execution.args.slice(0, 1), 'm.RZL'], { cwd: dir, encoding: 'latin1' });
    } catch (e) {
      out = e.stdout + e.stderr;  // rzlc exits non-zero for a module with errors
    }
    const problems = out.split('\n').map((l) => regexp.exec(l)).filter(Boolean);
    assert.ok(problems.length >= 1, out);
    const first = problems[0];
    assert.strictEqual(first[pattern.file], 'm.RZL');
    assert.strictEqual(first[pattern.line], '4');
    assert.strictEqual(first[pattern.column], '8');
    assert.strictEqual(first[pattern.severity], 'error');
    assert.match(first[pattern.message], /raduis/);
    assert.strictEqual(first[pattern.code], 'AN9022');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the snippets are the language and compile once their placeholders are filled', async (t) => {
  const snippets = require('../snippets/rzl.json');
  assert.deepStrictEqual(Object.keys(snippets).sort(), ['FOR', 'IF', 'Line with named parameters', 'Module', 'PART']);
  // A placeholder's default stands for it, choices take their first, and
  // a tab stop on a line of its own is where a statement goes.
  const fill = (lines) => lines.map((l) => l.replace(/^(\s*)\$\d+$/, '$1x := 1;')).join('\n')
    .replace(/\$\{\d+\|([^,|]*)[^}]*\}/g, '$1')
    .replace(/\$\{\d+:([^}]*)\}/g, '$1')
    .replace(/\$\{\d+\}/g, '')
    .replace(/\$\d+/g, '');
  const body = ['FOR', 'IF', 'Line with named parameters'].map((k) => '  ' + fill(snippets[k].body).replace(/\n/g, '\n  '));
  const module = fill(snippets.Module.body).replace('BEGINMODULE\n  ', 'INT i;\nVECTOR p;\nBEGINMODULE\n' + body.join('\n') + '\n');
  const rzlc = builtTool('rzlc');
  if (!rzlc) return t.skip('no built rzlc (set RZL_BUILD)');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rzl-snippets-'));
  try {
    fs.writeFileSync(path.join(dir, 'name.RZL'), module, 'latin1');
    let out = '';
    let status = 0;
    try {
      out = execFileSync(rzlc, ['--diagnostics=gcc', 'name.RZL'], { cwd: dir, encoding: 'latin1' });
    } catch (e) {
      status = e.status;
      out = e.stdout + e.stderr;
    }
    assert.strictEqual(status, 0, module + '\n' + out);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
