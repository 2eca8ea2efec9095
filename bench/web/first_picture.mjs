// The page's start, measured in Debian's chromium, headless: the size of what it loads and the
// time from opening the page (cold: a fresh profile, nothing cached) to its first picture, the
// title screen at rest. Usage: node bench/web/first_picture.mjs SITE-FOLDER [RUNS]
import {mkdtempSync, readdirSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {createRequire} from 'node:module';

import {serve} from '../../web/serve.mjs';

// The browser test's puppeteer-core (scripts/setup-web installs it).
const puppeteer = createRequire(new URL('../../tests/web/package.json', import.meta.url))('puppeteer-core');

const site = resolve(process.argv[2] || 'build-web/site');
const times = Number(process.argv[3] || 5);
for (const name of readdirSync(site).filter((name) => /\.(js|wasm)$/.test(name)).sort())
  console.log(`${name.padEnd(24)} ${statSync(join(site, name)).size} bytes`);

const server = await serve(site, 0);
const address = `http://127.0.0.1:${server.address().port}/`;
const seconds = [];
for (let i = 0; i < times; ++i) {
  const profile = mkdtempSync(join(tmpdir(), 'morvex-bench-'));
  const args = ['--headless', '--disable-gpu', `--user-data-dir=${profile}`, '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args});
  const page = await browser.newPage();
  const start = Date.now();
  await page.goto(address);
  // asked from here: a poller inside the page is starved by its busy thread
  while (!(await page.evaluate(() => typeof run !== 'undefined' && run && run._webIdlePolls && run._webIdlePolls() >= 3).catch(() => false)))
    await new Promise((done) => setTimeout(done, 5));
  seconds.push((Date.now() - start) / 1000);
  await browser.close();
  rmSync(profile, {recursive: true, force: true});
}
server.close();
seconds.sort((a, b) => a - b);
console.log(`first picture, cold: median ${seconds[Math.floor(seconds.length / 2)].toFixed(3)} s ` +
            `(${seconds.map((s) => s.toFixed(3)).join(' ')})`);
