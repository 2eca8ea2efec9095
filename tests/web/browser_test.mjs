// The browser test: the page in Debian's chromium, driven with keys and clicks, its canvas
// compared pixel for pixel with snapshots of the native viewer making the same steps.
// Usage: node browser_test.mjs MORVEX-BINARY SITE-FOLDER WORK-FOLDER
import {execFileSync} from 'node:child_process';
import {copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import puppeteer from 'puppeteer-core';

import {serve} from '../../web/serve.mjs';
import {meshDrop, runs, scriptOf} from './steps.mjs';

const [morvex, site, work] = process.argv.slice(2).map((argument) => resolve(argument));
const examples = resolve(new URL('../../examples', import.meta.url).pathname);
const restPolls = 25;       // polls in a row with nothing new: the viewer waits for input
const waitMilliseconds = 120000;

// The native pictures: the same steps as a script, headless.
function nativeSnapshots(run) {
  const folder = join(work, run.name);
  rmSync(folder, {recursive: true, force: true});
  mkdirSync(folder, {recursive: true});
  copyFileSync(join(examples, run.model, 'object.xxx'), join(folder, 'object.xxx'));
  writeFileSync(join(folder, 'script.txt'), scriptOf(run));
  execFileSync(morvex, [], {
    cwd: folder, stdio: ['ignore', 'ignore', 'inherit'],
    env: {...process.env, PC_SCRIPT: 'script.txt', PC_VIDEO: 'none', PC_ADAPTER: run.adapter,
          PC_DISPLAY: join(folder, 'display'), PC_TRACE: ''},
  });
  return folder;
}

// Asks the page until the test holds, from here rather than by a poller inside the page, which
// the page's busy thread was seen to starve now and then. False when the time runs out.
async function until(page, test, ...args) {
  const end = Date.now() + waitMilliseconds;
  while (Date.now() < end) {
    if (await page.evaluate(test, ...args).catch(() => false)) return true;
    await new Promise((done) => setTimeout(done, 20));
  }
  return false;
}

// The name of the first PNG that lands in the folder; null when none comes in time.
async function downloaded(folder) {
  const end = Date.now() + waitMilliseconds;
  while (Date.now() < end) {
    const names = readdirSync(folder).filter((name) => name.endsWith('.png'));
    if (names.length > 0) return names[0];
    await new Promise((done) => setTimeout(done, 50));
  }
  return null;
}

// The viewer waits for input after taking `events` keys and buttons since its start.
async function atRest(page, events = 0) {
  const rested = await until(page, (polls, events) => typeof run !== 'undefined' && run && run._webIdlePolls &&
                                                      run._webInputEvents() >= events && run._webIdlePolls() >= polls,
                             restPolls, events);
  if (rested) return;
  const state = await page.evaluate(() => ({
    idle: run && run._webIdlePolls ? run._webIdlePolls() : null,
    events: run && run._webInputEvents ? run._webInputEvents() : null,
    messages: document.getElementById('messages').textContent,
  })).catch(() => ({}));
  throw new Error(`the viewer never came to rest after ${events} input events: ${JSON.stringify(state)}`);
}

function eventsOf(step) {
  if (step.keys) return step.keys.length;
  if (step.press) return 1;
  if (step.click) return 2;  // down and up
  return 0;
}

// The canvas against a snapshot served beside the page: counts of pixels that differ.
async function compare(page, snapshotAddress) {
  return page.evaluate(async (address) => {
    const canvas = run.canvas;
    const picture = await createImageBitmap(await (await fetch(address)).blob(),
                                            {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    const result = {width: canvas.width, height: canvas.height, expectedWidth: picture.width,
                    expectedHeight: picture.height, differing: 0, first: null};
    if (picture.width !== canvas.width || picture.height !== canvas.height) return result;
    const scratch = new OffscreenCanvas(picture.width, picture.height);
    const context = scratch.getContext('2d');
    context.drawImage(picture, 0, 0);
    const expected = context.getImageData(0, 0, picture.width, picture.height).data;
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 0; i < got.length; i += 4) {
      if (got[i] !== expected[i] || got[i + 1] !== expected[i + 1] || got[i + 2] !== expected[i + 2]) {
        if (!result.first) {
          const pixel = i / 4;
          result.first = {x: pixel % canvas.width, y: Math.floor(pixel / canvas.width),
                          got: [got[i], got[i + 1], got[i + 2]], expected: [expected[i], expected[i + 1], expected[i + 2]]};
        }
        ++result.differing;
      }
    }
    return result;
  }, snapshotAddress);
}

async function give(page, step) {
  if (step.keys) {
    // All at once, in one task of the page, as keys typed ahead.
    await page.evaluate((keys) => {
      for (const key of keys) run.canvas.dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true}));
    }, step.keys);
  } else if (step.press) {
    await page.focus('#screen');
    await page.keyboard.press(step.press);
  } else if (step.click) {
    const box = await page.evaluate(() => {
      const rect = run.canvas.getBoundingClientRect();
      return {left: rect.left, top: rect.top, width: rect.width, height: rect.height,
              modeWidth: run.canvas.width, modeHeight: run.canvas.height};
    });
    const [x, y] = step.click;
    const at = [box.left + (x + 0.5) * box.width / box.modeWidth, box.top + (y + 0.5) * box.height / box.modeHeight];
    if (!step.hold) {
      await page.mouse.click(...at);
      return;
    }
    // The program waits for the release polling the button: the page must go on answering meanwhile.
    await page.mouse.move(...at);
    await page.mouse.down();
    const polled = await until(page, () => run._webIdlePolls() >= 3);
    await page.mouse.up();
    if (!polled) throw new Error('the page stopped answering while a button was held down');
  }
}

// A model file through the file picker, or dropped on the page as a file manager drops one.
async function giveFile(page, how, path) {
  await page.evaluate(() => { run.startedBefore = true; });
  if (how.pick) {
    const copy = join(work, how.pick);
    copyFileSync(path, copy);
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#file')]);
    await chooser.accept([copy]);
  } else {
    await dropFile(page, how.drop, readFileSync(path, 'latin1'));
  }
  // a new run of the program, on its own canvas
  if (!(await until(page, () => run && !run.startedBefore && run._webIdlePolls)))
    throw new Error('the page started no run on the file');
}

async function dropFile(page, name, text) {
  await page.evaluate((name, text) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], name, {type: 'application/octet-stream'}));
    for (const type of ['dragenter', 'dragover', 'drop'])
      document.getElementById('frame').dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, name, text);
}

// The page's messages come to say each pattern, and their last line is in the window.
async function saysInSight(page, ...patterns) {
  const said = await until(page, (sources) => {
    const messages = document.getElementById('messages');
    return sources.every((source) => new RegExp(source).test(messages.textContent)) &&
           messages.getBoundingClientRect().bottom < window.innerHeight + 1;  // scrolled by whole pixels
  }, patterns.map((pattern) => pattern.source));
  const messages = await page.evaluate(() => document.getElementById('messages').textContent);
  console.log(`${said ? 'ok  ' : 'FAIL'} ${patterns.join(' and ')} in sight: the page says ${JSON.stringify(messages.trim())}`);
  return said;
}

async function main() {
  mkdirSync(work, {recursive: true});
  const folders = Object.fromEntries(runs.map((run) => [run.name, nativeSnapshots(run)]));
  const server = await serve(site, 0, {'/snapshots/': work});
  const address = `http://127.0.0.1:${server.address().port}/`;
  const profile = mkdtempSync(join(work, 'chromium-profile-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
                '--window-size=1024,900', '--force-color-profile=srgb'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
                                          args, defaultViewport: {width: 1024, height: 900}});
  let passed = 0, failed = 0;
  try {
    for (const run of runs) {
      const page = await browser.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(error.message));
      page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
      console.log(`run  ${run.name}`);
      if (run.give) {
        // The page starts on the cube; the model comes as a file of the person's own.
        await page.goto(`${address}?adapter=${run.adapter}`);
        await atRest(page);
        await giveFile(page, run.give, join(examples, run.model, 'object.xxx'));
      } else {
        await page.goto(`${address}?model=${run.model}&adapter=${run.adapter}`);
      }
      await atRest(page);  // the title screen waits for a key
      let events = 0;
      for (const step of run.steps) {
        await give(page, step);
        events += eventsOf(step);
        await atRest(page, events);
        const result = await compare(page, `/snapshots/${run.name}/${step.picture}.png`);
        const name = `${run.name} ${step.picture}`;
        if (result.width !== result.expectedWidth || result.height !== result.expectedHeight) {
          console.log(`FAIL ${name}: the canvas is ${result.width}x${result.height}, the snapshot ` +
                      `${result.expectedWidth}x${result.expectedHeight}`);
          ++failed;
        } else if (result.differing > 0) {
          const first = result.first;
          console.log(`FAIL ${name}: ${result.differing} pixels differ, the first at (${first.x}, ${first.y}): ` +
                      `rgb(${first.got}) on the page, rgb(${first.expected}) natively`);
          ++failed;
        } else {
          console.log(`ok   ${name}: ${result.width}x${result.height} the same`);
          ++passed;
        }
        if (result.differing > 0 || result.width !== result.expectedWidth) {
          const shown = await page.evaluate(() => run.canvas.toDataURL('image/png'));
          writeFileSync(join(folders[run.name], `${step.picture}-page.png`), Buffer.from(shown.split(',')[1], 'base64'));
        }
      }
      if (problems.length > 0) {
        console.log(`FAIL ${run.name}: the page reported ${problems.join('; ')}`);
        ++failed;
      }
      await page.close();
    }
    // The screenshot key: a PNG download of the screen, the same as the native snapshot.
    const page = await browser.newPage();
    const downloads = join(work, 'downloads');
    rmSync(downloads, {recursive: true, force: true});
    mkdirSync(downloads, {recursive: true});
    const session = await page.createCDPSession();
    await session.send('Page.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.goto(address);
    await atRest(page);
    await page.focus('#screen');
    await page.keyboard.press('F12');
    const saved = await downloaded(downloads);
    const screenshot = saved ? await compare(page, `/snapshots/downloads/${saved}`) : null;
    if (screenshot && screenshot.differing === 0 && screenshot.width === screenshot.expectedWidth &&
        screenshot.height === screenshot.expectedHeight) {
      console.log(`ok   F12 saved ${saved}: ${screenshot.width}x${screenshot.height}, the screen as shown`);
      ++passed;
    } else {
      console.log(`FAIL F12: ${saved ? `${saved} differs from the screen: ${JSON.stringify(screenshot)}` : 'no PNG was downloaded'}`);
      ++failed;
    }

    // A mesh: refused on the page with the way out, in sight below the picture once the run ends.
    await page.evaluate(() => { run.startedBefore = true; });
    await dropFile(page, meshDrop.name, meshDrop.text);
    if (await saysInSight(page, meshDrop.message, /has ended/)) ++passed;
    else ++failed;

    // A file of one's own named as an example leaves the example to choose.
    await page.evaluate(() => { run.startedBefore = true; });
    await dropFile(page, 'cube', readFileSync(join(examples, 'triangles', 'object.xxx'), 'latin1'));
    await until(page, () => run && !run.startedBefore);
    await page.evaluate(() => { run.startedBefore = true; });
    await page.select('#model', 'cube');
    if (await until(page, () => run && !run.startedBefore && run.arguments.length === 0 && run.canvas.isConnected)) {
      console.log('ok   a file named cube, then the example cube chosen: the example runs');
      ++passed;
    } else {
      console.log(`FAIL the example cube chosen after a file named cube: ${await page.evaluate(() => JSON.stringify(run.arguments))}`);
      ++failed;
    }
    await page.close();

    // A small browser window: the canvas keeps one page pixel a mode pixel at least, so the bar's
    // labels stay whole; the page scrolls instead.
    const small = await browser.newPage();
    await small.setViewport({width: 1024, height: 600});
    await small.goto(address);
    await atRest(small);
    const box = await small.evaluate(() => {
      const shown = run.canvas.getBoundingClientRect();
      return {width: shown.width, height: shown.height, modeWidth: run.canvas.width, modeHeight: run.canvas.height};
    });
    if (box.width >= box.modeWidth && box.height >= box.modeHeight) {
      console.log(`ok   a 1024x600 page shows the ${box.modeWidth}x${box.modeHeight} screen at ${box.width}x${box.height}`);
      ++passed;
    } else {
      console.log(`FAIL a 1024x600 page squeezes the ${box.modeWidth}x${box.modeHeight} screen to ${box.width}x${box.height}`);
      ++failed;
    }
    await small.close();

    // The program itself does not load: the page says so instead of staying blank.
    const broken = await browser.newPage();
    await broken.setRequestInterception(true);
    broken.on('request', (request) => (request.url().endsWith('.wasm') ? request.abort() : request.continue()));
    await broken.goto(address);
    if (await saysInSight(broken, /could not start/)) ++passed;
    else ++failed;
    await broken.close();
  } finally {
    await browser.close();
    server.close();
    rmSync(profile, {recursive: true, force: true});
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(`browser test: ${error.stack || error}`);
  process.exit(1);
});
