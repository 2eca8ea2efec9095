// A static server for the page on the loopback address only. Run by scripts/serve-web and
// by the browser test.
import {createServer} from 'node:http';
import {readFile, stat} from 'node:fs/promises';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {pathToFileURL} from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.xxx': 'text/plain; charset=utf-8',
};

// Serves `root` on 127.0.0.1:port (0: any free port); resolves to the server once it listens.
export function serve(root, port = 0, extraRoots = {}) {
  const top = resolve(root);
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
      let base = top, rest = path;
      for (const [prefix, folder] of Object.entries(extraRoots))
        if (path.startsWith(prefix)) { base = resolve(folder); rest = path.slice(prefix.length); }
      let file = normalize(join(base, rest));
      if (file !== base && !file.startsWith(base + sep)) throw Object.assign(new Error('outside'), {code: 'ENOENT'});
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      const body = await readFile(file);
      response.writeHead(200, {'Content-Type': types[extname(file)] || 'application/octet-stream',
                               'Cache-Control': 'no-store'});
      response.end(body);
    } catch (error) {
      response.writeHead(error.code === 'ENOENT' || error.code === 'ENOTDIR' ? 404 : 500, {'Content-Type': 'text/plain'});
      response.end(error.code === 'ENOENT' || error.code === 'ENOTDIR' ? 'not found\n' : 'cannot read it\n');
    }
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const root = process.argv[2];
  const port = Number(process.argv[3] || 8080);
  if (!root) {
    console.error('usage: serve.mjs SITE-FOLDER [PORT]');
    process.exit(2);
  }
  serve(root, port).then((server) => {
    console.log(`Serving ${root} at http://127.0.0.1:${server.address().port}/  (Ctrl+C ends it)`);
  }, (error) => {
    console.error(`serve-web: cannot listen on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  });
}
