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
