// The local account service for one test: started on a free port with its data under the root.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir, waitFor } from './harness.mjs';

// The account service on a free port, its data under the root; resolves with its address. Given
// `setup`, its update feed offers that setup program.
export async function startAccountService(t, root, { setup } = {}) {
  const data = join(root, 'account-service');
  mkdirSync(data, { recursive: true });
  const args = ['--data', data, ...(setup ? ['--setup', setup] : [])];
  const child = spawn(join(buildDir, 'tools/account-service/account-service'), args, {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  child.stderr.on('data', (d) => (child.output += d));
  t.after(() => child.kill('SIGKILL'));
  await waitFor(() => /listening on (http:\S+)/.test(child.output), { what: 'the account service' });
  child.url = child.output.match(/listening on (http:\S+)/)[1];
  return child;
}

