// The browser test: the page in Debian's chromium, driven with keys and clicks, its canvas
// compared pixel for pixel with snapshots of the native viewer making the same steps; scripts
// run through the page and the native headless viewer, their traces and recordings compared
// byte for byte; the screenshot, a mesh's model and its link against the native programs; and
// how the page behaves (restarts, a hidden tab, the keyboard's way out of the picture).
// Usage: node browser_test.mjs MORVEX-BINARY MORVEX-IMPORT-BINARY SITE-FOLDER WORK-FOLDER
import {execFileSync, spawnSync} from 'node:child_process';
import {randomBytes} from 'node:crypto';
import {copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {inflateSync} from 'node:zlib';
import puppeteer from 'puppeteer-core';

import {serve} from '../../web/serve.mjs';
import {brokenMesh, meshes, runs, scriptOf, traceRuns} from './steps.mjs';

const [morvex, morvexImport, site, work] = process.argv.slice(2).map((argument) => resolve(argument));
const examples = resolve(new URL('../../examples', import.meta.url).pathname);
const restPolls = 25;       // polls in a row with nothing new: the viewer waits for input
const waitMilliseconds = 120000;

// The native pictures: the same steps as a script, headless.
function nativeSnapshots(run) {
  const folder = join(work, run.name);
  rmSync(folder, {recursive: true, force: true});
  mkdirSync(folder, {recursive: true});
  const args = placeModel(folder, run.model);
  writeFileSync(join(folder, 'script.txt'), scriptOf(run));
  execFileSync(morvex, args, {
    cwd: folder, stdio: ['ignore', 'ignore', 'inherit'],
    env: {...process.env, PC_SCRIPT: 'script.txt', PC_VIDEO: 'none', PC_ADAPTER: run.adapter,
          PC_DISPLAY: join(folder, 'display'), PC_TRACE: ''},
  });
  return folder;
}

// An example as the folder's object.xxx, or a mesh named on the command line: the arguments.
function placeModel(folder, model) {
  if (meshes[model] === undefined) {
    copyFileSync(join(examples, model, 'object.xxx'), join(folder, 'object.xxx'));
    return [];
  }
  writeFileSync(join(folder, model), meshes[model]);
  return [model];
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

// The name of the first file ending in suffix that lands in the folder; null when none comes in time.
async function downloaded(folder, suffix) {
  const end = Date.now() + waitMilliseconds;
  while (Date.now() < end) {
    const names = readdirSync(folder).filter((name) => name.endsWith(suffix));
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

// The bytes of a run's model: an example's model file, or a mesh.
function modelBytes(model) {
  return meshes[model] !== undefined ? Buffer.from(meshes[model], 'latin1') : readFileSync(join(examples, model, 'object.xxx'));
}

// A file of one's own through the file picker, or dropped on the page as a file manager drops one.
async function giveFile(page, how, model) {
  await page.evaluate(() => { run.startedBefore = true; });
  if (how.pick) {
    const copy = join(work, how.pick);
    writeFileSync(copy, modelBytes(model));
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#file')]);
    await chooser.accept([copy]);
  } else {
    await dropFile(page, how.drop, modelBytes(model).toString('latin1'));
  }
  await newRun(page, 'the page started no run on the file');
}

// A new run of the program, on its own canvas, after run.startedBefore was set on the last.
async function newRun(page, failure) {
  if (!(await until(page, () => run && !run.startedBefore && run._webIdlePolls))) throw new Error(failure);
}

// The link that "Copy link" makes of the model the page shows.
async function copiedLink(page) {
  await page.evaluate(() => { document.getElementById('link').value = ''; });
  await page.click('#copy-link');
  if (!(await until(page, () => document.getElementById('link').value !== '')))
    throw new Error(`no link: the page says ${await page.evaluate(() => document.getElementById('messages').textContent)}`);
  return page.evaluate(() => document.getElementById('link').value);
}

// A link of a mesh: its model is the one morvex-import writes natively, byte for byte. The link.
async function meshLink(browser, address, model) {
  const page = await browser.newPage();
  await page.goto(address);
  await atRest(page);
  await giveFile(page, {drop: model}, model);
  await atRest(page);
  const link = await copiedLink(page);
  await page.close();
  const folder = join(work, 'link');
  rmSync(folder, {recursive: true, force: true});
  mkdirSync(folder, {recursive: true});
  writeFileSync(join(folder, model), meshes[model]);
  execFileSync(morvexImport, ['--fit', model, '-o', 'native.xxx'], {cwd: folder, stdio: ['ignore', 'ignore', 'inherit']});
  const linked = inflateSync(Buffer.from(new URL(link).hash.replace(/^#model=/, ''), 'base64url'));
  const same = linked.equals(readFileSync(join(folder, 'native.xxx')));
  console.log(`${same ? 'ok  ' : 'FAIL'} the link of ${model} (${link.length} characters) holds the model that ` +
              `morvex-import --fit writes${same ? '' : `: ${linked.length} bytes against ${readFileSync(join(folder, 'native.xxx')).length}`}`);
  if (!same) writeFileSync(join(folder, 'linked.xxx'), linked);
  return {link, same};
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

// A script through the native headless viewer: its trace and the recordings it wrote.
function nativeScript(run, folder) {
  rmSync(folder, {recursive: true, force: true});
  mkdirSync(folder, {recursive: true});
  writeFileSync(join(folder, 'script.txt'), run.script.join('\n') + '\n');
  const {status} = spawnSync(morvex, placeModel(folder, run.model), {
    cwd: folder, stdio: ['ignore', 'ignore', 'ignore'],
    env: {...process.env, PC_SCRIPT: 'script.txt', PC_VIDEO: 'none', PC_ADAPTER: run.adapter,
          PC_DISPLAY: join(folder, 'display'), PC_TRACE: 'trace.txt'},
  });
  const recordings = Object.fromEntries(readdirSync(folder).filter((name) => name.endsWith('.gif'))
    .map((name) => [name, readFileSync(join(folder, name))]));
  return {status, trace: readFileSync(join(folder, 'trace.txt')), recordings};
}

// The same script through the page, with PC_SCRIPT and PC_TRACE in its file system.
async function pageScript(page, address, run) {
  await page.goto(address);  // on the cube: some adapters end the viewer at once
  await atRest(page);
  const result = await page.evaluate(async (run, mesh) => {
    const model = mesh === null ? await exampleModel(run.model)
                                : {name: run.model, text: new TextEncoder().encode(mesh), own: true};
    const base64 = (bytes) => {
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(binary);
    };
    return new Promise((done) => start(model, run.adapter, {
      script: run.script.join('\n') + '\n',
      ended: (instance, status) => {
        const recordings = {};
        const folder = instance.FS.cwd();  // the run's own, where a script's record lines write
        for (const name of instance.FS.readdir(folder).filter((name) => name.endsWith('.gif')))
          recordings[name] = base64(instance.FS.readFile(`${folder}/${name}`));
        const trace = instance.FS.analyzePath('/trace.txt').exists ? base64(instance.FS.readFile('/trace.txt')) : '';
        done({status, trace, recordings});
      },
    }));
  }, run, meshes[run.model] ?? null);
  return {status: result.status, trace: Buffer.from(result.trace, 'base64'),
          recordings: Object.fromEntries(Object.entries(result.recordings).map(([name, bytes]) => [name, Buffer.from(bytes, 'base64')]))};
}

// Every script of the table, page against native: the status, the trace and each recording.
async function compareScripts(browser, address) {
  let passed = 0, failed = 0;
  const page = await browser.newPage();
  for (const run of traceRuns) {
    const folder = join(work, 'scripts', run.name.replace(/[^A-Za-z0-9]+/g, '-'));
    const native = nativeScript(run, folder);
    const got = await pageScript(page, address, run);
    const problems = [];
    if (got.status !== native.status) problems.push(`the run ended with status ${got.status} on the page, ${native.status} natively`);
    if (!got.trace.equals(native.trace)) {
      writeFileSync(join(folder, 'page-trace.txt'), got.trace);
      problems.push(`the traces differ (${got.trace.length} bytes on the page, ${native.trace.length} natively; page-trace.txt)`);
    }
    const names = Object.keys(native.recordings).sort();
    if (names.join() !== Object.keys(got.recordings).sort().join()) {
      problems.push(`recordings ${Object.keys(got.recordings).join(', ') || 'none'} on the page, ${names.join(', ') || 'none'} natively`);
    } else {
      for (const name of names.filter((name) => !got.recordings[name].equals(native.recordings[name]))) {
        writeFileSync(join(folder, `page-${name}`), got.recordings[name]);
        problems.push(`${name} differs`);
      }
    }
    const recorded = names.length > 0 ? ` and ${names.join(', ')}` : '';
    console.log(problems.length === 0 ? `ok   script "${run.name}" on ${run.adapter}: the trace (${native.trace.length} bytes)${recorded} the same`
                                      : `FAIL script "${run.name}" on ${run.adapter}: ${problems.join('; ')}`);
    problems.length === 0 ? ++passed : ++failed;
  }
  await page.close();
  return {passed, failed};
}

// How the page behaves: restarts free the last run, a hidden tab draws nothing, and Ctrl+F6
// gives the keys back to the page. Each check a line.
async function behaviour(browser, address) {
  let passed = 0, failed = 0;
  const check = (ok, text) => {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${text}`);
    ok ? ++passed : ++failed;
  };
  const page = await browser.newPage();
  await page.goto(address);
  await atRest(page);

  // 60 restarts: the runs before the last are all freed once collected.
  const restarts = 60;
  await page.evaluate(() => { window.endedRuns = []; });
  for (let i = 0; i < restarts; ++i) {
    await page.evaluate(() => { window.endedRuns.push(new WeakRef(run)); run.startedBefore = true; });
    await page.click('#restart');
    await newRun(page, `restart ${i + 1} started no run`);
  }
  await atRest(page);
  const session = await page.createCDPSession();
  let kept = restarts;
  for (let i = 0; i < 10 && kept > 0; ++i) {
    await session.send('HeapProfiler.collectGarbage');
    kept = await page.evaluate(() => window.endedRuns.filter((ref) => ref.deref() !== undefined).length);
    if (kept > 0) await new Promise((done) => setTimeout(done, 200));
  }
  check(kept === 0, `${restarts} restarts: ${kept} of the ended runs still held`);

  // A hidden tab rests: the cube turns, another tab comes to the front, no picture is drawn.
  await page.evaluate(() => { run.startedBefore = true; });
  await give(page, {keys: ['Enter']});
  const presents = () => page.evaluate(() => run._webPresents());
  const before = await presents();
  await new Promise((done) => setTimeout(done, 300));
  const moving = (await presents()) - before;
  const other = await browser.newPage();
  await other.bringToFront();
  await until(page, () => document.hidden);
  await new Promise((done) => setTimeout(done, 100));
  const hiddenStart = await presents();
  await new Promise((done) => setTimeout(done, 500));
  const whileHidden = (await presents()) - hiddenStart;
  await other.close();
  await page.bringToFront();
  await until(page, () => !document.hidden);
  const shownStart = await presents();
  await new Promise((done) => setTimeout(done, 300));
  const shownAgain = (await presents()) - shownStart;
  check(moving > 0 && whileHidden === 0 && shownAgain > 0,
        `a hidden tab rests: ${moving} pictures in 0.3 s turning, ${whileHidden} in 0.5 s hidden, ${shownAgain} in 0.3 s shown again`);

  // Tab stays the viewer's while the picture has the keys; Ctrl+F6 gives them back to the page.
  await page.focus('#screen');
  await page.keyboard.press('Tab');
  const afterTab = await page.evaluate(() => document.activeElement.id);
  await page.keyboard.down('Control');
  await page.keyboard.press('F6');
  await page.keyboard.up('Control');
  const afterCtrlF6 = await page.evaluate(() => document.activeElement.id);
  const said = await page.evaluate(() => document.getElementById('messages').textContent.includes('keys are the page'));
  check(afterTab === 'screen' && afterCtrlF6 === 'model' && said,
        `Tab keeps the focus on the picture (${afterTab}); Ctrl+F6 gives it to the page (${afterCtrlF6}) and says so (${said})`);
  await page.close();
  return {passed, failed};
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
      console.log(`run  ${run.name}`);
      // A link opens in a browser of its own, which has seen nothing of the page before.
      const linked = run.give && run.give.link ? await meshLink(browser, address, run.model) : null;
      if (linked) linked.same ? ++passed : ++failed;
      const context = linked ? await browser.createBrowserContext() : browser.defaultBrowserContext();
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(error.message));
      page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
      if (linked) {
        await page.goto(linked.link);
      } else if (run.give) {
        // The page starts on the cube; the model comes as a file of the person's own.
        await page.goto(`${address}?adapter=${run.adapter}`);
        await atRest(page);
        await giveFile(page, run.give, run.model);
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
      if (linked) await context.close();
    }
    // The screenshot key: a PNG download, byte for byte the native snapshot of the same screen.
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
    const saved = await downloaded(downloads, '.png');
    const native = readFileSync(join(folders['cube-vga'], 'title.png'));
    if (saved && readFileSync(join(downloads, saved)).equals(native)) {
      console.log(`ok   F12 saved ${saved}: the native snapshot's bytes`);
      ++passed;
    } else {
      console.log(`FAIL F12: ${saved ? `${saved} differs from the native snapshot cube-vga/title.png` : 'no PNG was downloaded'}`);
      ++failed;
    }

    // Record starts the model again recording; pressed again, the GIF is downloaded.
    await page.evaluate(() => { run.startedBefore = true; });
    await page.click('#record');
    await newRun(page, 'Record started no run');
    await atRest(page);
    await give(page, {keys: ['Enter', 'Enter']});
    await atRest(page, 2);
    await page.evaluate(() => { run.startedBefore = true; });
    await page.click('#record');
    const recording = await downloaded(downloads, '.gif');
    const gif = recording ? readFileSync(join(downloads, recording)) : Buffer.alloc(0);
    if (gif.subarray(0, 6).toString('latin1') === 'GIF89a' && gif.length > 100) {
      console.log(`ok   Record, then Stop recording: ${recording} downloaded, ${gif.length} bytes`);
      ++passed;
    } else {
      console.log(`FAIL Record: ${recording ? `${recording} is no GIF` : 'no GIF was downloaded'}`);
      ++failed;
    }
    await newRun(page, 'Stop recording started no run');

    // A mesh that Assimp cannot read: the reason in sight below the picture once the run ends.
    await page.evaluate(() => { run.startedBefore = true; });
    await dropFile(page, brokenMesh.name, meshes[brokenMesh.name]);
    if (await saysInSight(page, brokenMesh.message, /has ended/)) ++passed;
    else ++failed;

    // A model too large for a link: Copy link says so, and makes none.
    await page.evaluate(() => { run.startedBefore = true; });
    await dropFile(page, 'huge.xxx', randomBytes(30000).toString('base64'));  // 40000 characters deflate cannot shorten
    await newRun(page, 'the page started no run on huge.xxx');
    await page.click('#copy-link');
    if (await saysInSight(page, /no link: this model takes \d+ characters in a link, more than the 32768/)) ++passed;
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
    const scripts = await compareScripts(browser, address);
    passed += scripts.passed;
    failed += scripts.failed;
    const behaved = await behaviour(browser, address);
    passed += behaved.passed;
    failed += behaved.failed;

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
