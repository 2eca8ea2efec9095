// A static server for the page on the loopback address only. Run by scripts/serve-web and
// by the browser test. It serves regular files whose real path (every link resolved) lies in
// its folder, and answers only requests that name the address it listens on, so a page of
// another site cannot reach it through a name of its own that points here.
import {createServer} from 'node:http';
import {constants} from 'node:fs';
import {open, readlink, realpath} from 'node:fs/promises';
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

const loopback = '127.0.0.1';

// A refusal with its status: 400 a request that cannot be read, 404 nothing to serve there.
function refused(status, text) {
  return Object.assign(new Error(text), {status});
}

function inside(file, folder) {
  return file === folder || file.startsWith(folder + sep);
}

// The file a request path names, as an open handle of a regular file inside its folder.
async function openServed(path, top, extraRoots) {
  if (path.includes('\0')) throw refused(400, 'bad request\n');
  let base = top, rest = path;
  for (const [prefix, folder] of Object.entries(extraRoots))
    if (path.startsWith(prefix)) { base = resolve(folder); rest = path.slice(prefix.length); }
  const notFound = refused(404, 'not found\n');
  const realBase = await realpath(base).catch(() => { throw notFound; });
  let file = normalize(join(base, rest));
  if (!inside(file, base)) throw notFound;
  for (let tries = 0; tries < 2; ++tries) {
    const real = await realpath(file).catch(() => { throw notFound; });
    if (!inside(real, realBase)) throw notFound;  // a link out of the folder
    // Non-blocking, so a FIFO cannot hold the open; only a regular file is read.
    const handle = await open(real, constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOFOLLOW)
      .catch(() => { throw notFound; });
    const info = await handle.stat();
    // What was opened, should a folder on the way have been swapped for a link meanwhile.
    const opened = await readlink(`/proc/self/fd/${handle.fd}`).catch(() => real);
    if (info.isFile() && inside(opened, realBase)) return {handle, file: real};
    await handle.close();
    if (!info.isDirectory() || tries > 0) throw notFound;
    file = join(real, 'index.html');
  }
  throw notFound;
}

// Serves `root` on 127.0.0.1:port (0: any free port); resolves to the server once it listens.
export function serve(root, port = 0, extraRoots = {}) {
  const top = resolve(root);
  const server = createServer(async (request, response) => {
    const headers = {'Content-Type': 'text/plain', 'X-Content-Type-Options': 'nosniff', 'Cache-Control': 'no-store'};
    let handle = null;
    try {
      const address = `${loopback}:${server.address().port}`;
      if (request.headers.host !== address) throw refused(421, `this server answers only at http://${address}/\n`);
      let path;
      try {
        path = decodeURIComponent(new URL(request.url, `http://${loopback}`).pathname);
      } catch {
        throw refused(400, 'bad request\n');
      }
      const served = await openServed(path, top, extraRoots);
      handle = served.handle;
      const body = await handle.readFile();
      response.writeHead(200, {...headers, 'Content-Type': types[extname(served.file)] || 'application/octet-stream'});
      response.end(body);
    } catch (error) {
      response.writeHead(error.status || 500, headers);
      response.end(error.status ? error.message : 'cannot read it\n');
    } finally {
      if (handle) await handle.close();
    }
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, loopback, () => done(server));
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
    console.log(`Serving ${root} at http://${loopback}:${server.address().port}/  (Ctrl+C ends it)`);
  }, (error) => {
    console.error(`serve-web: cannot listen on ${loopback}:${port}: ${error.message}`);
    process.exit(1);
  });
}
