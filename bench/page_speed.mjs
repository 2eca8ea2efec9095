// The web page's speed in headless Chromium: frames a second while the truss spins at the
// default 5 ms delay, and the share of a core the page's thread takes at rest after Stop.
// Prints one line of JSON. window_person_bench runs it beside the native window.
// Usage: node page_speed.mjs SITE-FOLDER
import {mkdtempSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

import {serve} from '../web/serve.mjs';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const site = resolve(process.argv[2]);
const measureMilliseconds = 4000;

const sleep = (milliseconds) => new Promise((done) => setTimeout(done, milliseconds));

// The page's main thread busy time in seconds (Chromium's TaskDuration).
async function busySeconds(page) {
  return (await page.metrics()).TaskDuration;
}

async function main() {
  const server = await serve(site, 0);
  const address = `http://127.0.0.1:${server.address().port}/`;
  const profile = mkdtempSync(join(tmpdir(), 'page-speed-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--window-size=1024,900'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
                                          args, defaultViewport: {width: 1024, height: 900}});
  try {
    const page = await browser.newPage();
    await page.goto(`${address}?model=truss&adapter=vga`);
    // The exports answer once the program's module has started; until then they throw.
    while (!(await page.evaluate(() => typeof run !== 'undefined' && run && run._webIdlePolls && run._webIdlePolls() > 3)
                 .catch(() => false)))
      await sleep(50);
    await page.focus('#screen');
    await page.keyboard.press('Space');  // past the title: the truss spins
    await sleep(1000);
    const framesBefore = await page.evaluate(() => run._webDelays());
    const spinStart = Date.now();
    await sleep(measureMilliseconds);
    const frames = (await page.evaluate(() => run._webDelays())) - framesBefore;
    const framesPerSecond = frames * 1000 / (Date.now() - spinStart);
    await page.keyboard.press('Enter');  // Stop
    await sleep(2000);
    const busyBefore = await busySeconds(page);
    const restStart = Date.now();
    await sleep(measureMilliseconds);
    const restPercent = 100 * (await busySeconds(page) - busyBefore) * 1000 / (Date.now() - restStart);
    console.log(JSON.stringify({framesPerSecond, restPercent}));
  } finally {
    await browser.close();
    server.close();
    rmSync(profile, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error(`page_speed: ${error.message || error}`);
  process.exit(1);
});
