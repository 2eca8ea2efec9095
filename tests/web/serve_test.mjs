// The page's server against what a folder may hold and what a request may say: links out of
// the folder, a FIFO, a device, bad escapes, other Host names. Usage: node serve_test.mjs WORK-FOLDER
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {request} from 'node:http';
import {join} from 'node:path';
import {serve} from '../../web/serve.mjs';

const work = mkdtempSync(join(process.argv[2] || '/tmp', 'serve-'));
const site = join(work, 'site');
mkdirSync(join(site, 'examples'), {recursive: true});
writeFileSync(join(site, 'index.html'), '<p>page</p>');
writeFileSync(join(site, 'examples', 'object.xxx'), 'model');
writeFileSync(join(work, 'secret.txt'), 'secret');
symlinkSync(join(work, 'secret.txt'), join(site, 'out.txt'));
symlinkSync(work, join(site, 'up'));
symlinkSync('/dev/zero', join(site, 'zero'));
symlinkSync(join(site, 'examples', 'object.xxx'), join(site, 'inside.xxx'));
execFileSync('mkfifo', [join(site, 'fifo')]);
let device = false;
try {
  execFileSync('mknod', [join(site, 'null'), 'c', '1', '3'], {stdio: 'ignore'});
  device = true;
} catch { /* needs root */ }

// One request with its own Host header; the answer within two seconds or a failure.
function get(port, path, host = `127.0.0.1:${port}`) {
  return new Promise((done, failed) => {
    const asked = request({host: '127.0.0.1', port, path, headers: {host}}, (response) => {
      let body = '';
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => done({status: response.statusCode, headers: response.headers, body}));
    });
    asked.setTimeout(2000, () => asked.destroy(new Error(`no answer for ${path}`)));
    asked.on('error', failed);
    asked.end();
  });
}

const server = await serve(site, 0);
const port = server.address().port;
try {
  const cases = [
    ['/', 200, '<p>page</p>'],
    ['/index.html', 200, '<p>page</p>'],
    ['/examples/object.xxx', 200, 'model'],
    ['/inside.xxx', 200, 'model'],          // a link that stays in the folder
    ['/out.txt', 404],                       // a link out of it
    ['/up/secret.txt', 404],                 // through a linked folder out of it
    ['/..%2fsecret.txt', 404],
    ['/%2e%2e/secret.txt', 404],
    ['/zero', 404],                          // a device behind a link
    ['/fifo', 404],                          // never waits for a writer
    ['/%E0%A4%A', 400],                      // a bad escape
    ['/a%00b', 400],
    ['/missing', 404],
  ];
  if (device) cases.push(['/null', 404]);
  for (const [path, status, body] of cases) {
    const answer = await get(port, path);
    assert.equal(answer.status, status, path);
    assert.equal(answer.headers['x-content-type-options'], 'nosniff', path);
    if (body !== undefined) assert.equal(answer.body, body, path);
    assert.ok(!answer.body.includes('secret'), path);
  }
  for (const host of ['evil.example', `localhost:${port}`, `127.0.0.1:${port + 1}`, '127.0.0.1']) {
    const answer = await get(port, '/index.html', host);
    assert.equal(answer.status, 421, `Host: ${host}`);
  }
  console.log('serve_test: all cases pass');
} finally {
  server.close();
  rmSync(work, {recursive: true, force: true});
}
