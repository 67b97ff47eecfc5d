// The RZL extension: starts the rzl-lsp language server for RZL files.
// Highlighting, comments and brackets come from the grammar and the
// language configuration and need no code.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

// The server command from the settings: rzl.server.path (a bare name is
// looked up on PATH) and rzl.server.args.
function serverOptions() {
  const config = vscode.workspace.getConfiguration('rzl');
  const command = config.get('server.path') || 'rzl-lsp';
  const args = config.get('server.args') || [];
  return { command, args, transport: TransportKind.stdio };
}

// The settings the server reads, as its initializationOptions and as
// workspace/didChangeConfiguration sends them (the section "rzl").
function serverSettings() {
  const config = vscode.workspace.getConfiguration('rzl');
  return {
    programMemory: config.get('programMemory') || 0,
    recoveryHints: config.get('recoveryHints') === true,
    warnings: config.get('warnings') === true ? 'all' : [],
    libraryPaths: config.get('libraryPaths') || [],
    inlayHints: config.get('inlayHints.enabled') !== false,
    inlayHintDefaults: config.get('inlayHints.defaults') === true,
  };
}

async function startClient(context) {
  const clientOptions = {
    documentSelector: [
      { scheme: 'file', language: 'rzl' },
      { scheme: 'untitled', language: 'rzl' },
    ],
    outputChannelName: 'RZL',
    initializationOptions: serverSettings(),
    // A changed rzl.* setting reaches the running server as
    // workspace/didChangeConfiguration, without a restart.
    synchronize: { configurationSection: 'rzl' },
  };
  client = new LanguageClient('rzl', 'RZL language server', serverOptions(), clientOptions);
  try {
    await client.start();
  } catch (err) {
    const command = serverOptions().command;
    vscode.window.showErrorMessage(
      `RZL: cannot start the language server "${command}" (${err.message || err}). ` +
        'Set "rzl.server.path" to the rzl-lsp installed beside rzlc.');
  }
}

async function stopClient() {
  if (!client) return;
  const running = client;
  client = undefined;
  try {
    await running.stop();
  } catch (err) {
    // A server that never started cannot be stopped; nothing to undo.
  }
}

// The rzlc task: compiles a module with its diagnostics in the gcc format,
// which the problem matcher "$rzlc" reads.
function rzlcTask(definition, scope) {
  const config = vscode.workspace.getConfiguration('rzl');
  const compiler = config.get('compiler.path') || 'rzlc';
  const args = ['--diagnostics=gcc', ...(definition.args || []), definition.file];
  const task = new vscode.Task(definition, scope || vscode.TaskScope.Workspace, `compile ${definition.file}`, 'rzlc',
    new vscode.ShellExecution(compiler, args), ['$rzlc']);
  task.group = vscode.TaskGroup.Build;
  return task;
}

const taskProvider = {
  provideTasks() {
    return [rzlcTask({ type: 'rzlc', file: '${relativeFile}' })];
  },
  resolveTask(task) {
    const definition = task.definition;
    if (definition.type !== 'rzlc' || !definition.file) return undefined;
    return rzlcTask(definition, task.scope);
  },
};

async function activate(context) {
  context.subscriptions.push(
    vscode.tasks.registerTaskProvider('rzlc', taskProvider),
    vscode.commands.registerCommand('rzl.restartServer', async () => {
      await stopClient();
      await startClient(context);
    }),
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (event.affectsConfiguration('rzl.server')) {
        await stopClient();
        await startClient(context);
      }
    }));
  await startClient(context);
}

function deactivate() {
  return stopClient();
}

module.exports = { activate, deactivate, serverSettings, rzlcTask };
