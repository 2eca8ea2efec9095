// The page around the viewer: chooses what it shows, starts a run of the program, shows what the
// program writes on its text screen, hands the files it writes (screens, recordings) to the
// person, and packs the model shown into a link.
'use strict';

const examples = ['cube', 'triangles', 'truss'];
const adapters = [...document.querySelectorAll('#adapter option')].map((option) => option.value);
const modelChoice = document.getElementById('model');
const adapterChoice = document.getElementById('adapter');
const recordButton = document.getElementById('record');
const linkField = document.getElementById('link');
const messages = document.getElementById('messages');

const longestLink = 32768;            // characters of a whole address: longer links break in mail and chats
const recordingPath = '/recording.gif';  // PC_RECORD of a run started by Record
const linkedName = 'linked model';

let run = null;            // the running instance of the program
let current = null;        // what it shows: {model, adapter}
let ownModel = null;       // {name, text, linked}: a file the person gave, or the model of a link
const ownChoice = ':yours';  // its entry in the model list: no example's name, whatever the file's
let meshModule = null;     // the promise of createMorvexMesh, loaded when first needed
const modelFolder = '/model';  // where a run finds its model, in a file system of its own
const largestFile = 2 ** 31 - 1;  // what the browser reads into one buffer

// A line of the program's text screen; its "clear the screen" sequence clears the messages.
function say(text) {
  const clear = text.lastIndexOf('\x1b[2J');
  if (clear >= 0) {
    messages.textContent = '';
    text = text.slice(clear + 4);
  }
  messages.textContent += text.replace(/\x1b\[[0-9;]*[A-Za-z]/g, '') + '\n';
}

// A line the person must see: a warning, an error or the end of a run, whose messages may lie below
// the picture on a short window.
function tell(text) {
  say(text);
  messages.scrollIntoView({block: 'nearest'});
}

function download(name, bytes, type) {
  const link = document.createElement('a');
  link.download = name;
  link.href = URL.createObjectURL(new Blob([bytes], {type}));
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// Never below one page pixel a mode pixel: the frame is at least as wide as the mode (the
// canvas's width follows the mode), so a small window scrolls rather than drop rows and columns.
function keepEveryModePixel(canvas) {
  const frame = document.getElementById('frame');
  const follow = () => { frame.style.minWidth = canvas.width / (window.devicePixelRatio || 1) + 'px'; };
  new MutationObserver(follow).observe(canvas, {attributes: true, attributeFilter: ['width']});
  follow();
}

function timeStamp() {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
         `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
}

// A file the program wrote (the screen saved by F12), downloaded under its own name.
function offerFile(instance, path) {
  const name = path.slice(path.lastIndexOf('/') + 1);
  download(name, instance.FS.readFile(path), name.endsWith('.png') ? 'image/png' : 'application/octet-stream');
  instance.FS.unlink(path);
  say(`(${name} downloaded)`);
}

// The recordings a run wrote (Record, or a script's record lines), downloaded once it has ended
// and closed them; the model's own file is not one of them, whatever its name.
function offerRecordings(instance, modelFile) {
  for (const folder of ['/', modelFolder]) {  // a script's record lines write beside the model
    if (!instance.FS.analyzePath(folder).exists) continue;
    const paths = instance.FS.readdir(folder).filter((name) => name.endsWith('.gif'))
      .map((name) => `${folder === '/' ? '' : folder}/${name}`).filter((path) => path !== `${modelFolder}/${modelFile}`);
    for (const path of paths) {
      const name = path.slice(path.lastIndexOf('/') + 1);
      const shown = path === recordingPath ? `morvex-${timeStamp()}.gif` : name;
      download(shown, instance.FS.readFile(path), 'image/gif');
      say(`(the recording ${shown} downloaded)`);
    }
  }
}

// A page that is not visible rests: the program's turns and delays wait until it is shown.
function whenVisible(go) {
  if (!document.hidden) return go();
  const shown = () => {
    if (document.hidden) return;
    document.removeEventListener('visibilitychange', shown);
    go();
  };
  document.addEventListener('visibilitychange', shown);
}

// The second module, with the mesh reader: loaded only when a file of one's own is given.
function loadMeshModule() {
  if (!meshModule) {
    meshModule = new Promise((done, failed) => {
      const script = document.createElement('script');
      script.src = 'morvex-mesh.js';
      script.onload = () => done(createMorvexMesh);
      script.onerror = () => {
        meshModule = null;
        failed(new Error('morvex-mesh.js did not load'));
      };
      document.head.append(script);
    });
  }
  return meshModule;
}

// The name the program is given: the person's own file's, which the title of a mesh's model and
// the messages show, with only what no file name can hold replaced; an example's object.xxx.
function fileNameOf(model) {
  if (!model.own || model.linked) return 'object.xxx';
  const name = model.name.replace(/[/\x00-\x1f]/g, '_');
  return name === '' || name === '.' || name === '..' ? 'model' : name;
}

// One run of the program on a model; the previous run is ended first. An example or a linked
// model is the viewer's object.xxx; a file of one's own is named to it as `morvex FILE`, in the
// mesh module. extra: record (PC_RECORD), script and files (PC_SCRIPT and PC_TRACE, for tests),
// ended (called with the instance and the status at the end).
async function start(model, adapter, extra = {}) {
  if (run) run.stopped = true;
  const old = document.getElementById('screen');
  const canvas = old.cloneNode(false);  // a fresh canvas: the old run's listeners stay with the old one
  old.replaceWith(canvas);
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  keepEveryModePixel(canvas);
  canvas.addEventListener('keydown', focusBack);
  messages.textContent = '';
  linkField.hidden = true;
  current = {model, adapter};
  const withMesh = model.own && !model.linked;
  const fileName = fileNameOf(model);
  const instance = {
    canvas,
    stopped: false,
    recording: Boolean(extra.record),
    print: (line) => { if (!instance.stopped) say(line); },
    printErr: (line) => { if (!instance.stopped) tell(line); },
    stdin: () => null,  // no terminal: a text-mode key wait reads the end of input, as Esc
    whenVisible,
    offerFile: (path) => offerFile(instance, path),
    arguments: withMesh ? [fileName] : [],
    preRun: [(module) => {
      // The model in a folder of the run's own, so a file called dev or tmp meets none of the file system's.
      module.FS.mkdir(modelFolder);
      module.FS.chdir(modelFolder);
      module.FS.writeFile(fileName, model.text);
      module.ENV.PC_ADAPTER = adapter;
      if (extra.record) module.ENV.PC_RECORD = recordingPath;
      if (extra.script !== undefined) {
        module.FS.writeFile('/script.txt', extra.script);
        module.ENV.PC_SCRIPT = '/script.txt';
        module.ENV.PC_TRACE = '/trace.txt';
      }
      for (const [name, bytes] of Object.entries(extra.files || {})) module.FS.writeFile(name, bytes);  // beside the model
    }],
    onExit: (status) => {
      offerRecordings(instance, fileName);
      if (extra.ended) extra.ended(instance, status);
      if (instance === run) showRecording(false);
      instance.canvas = null;  // nothing of an ended run stays reachable from the page
      if (instance.stopped) return;
      tell(status === 0 ? '(the viewer has ended; "Start again" runs it once more)'
                        : `(the viewer has ended with status ${status})`);
    },
  };
  run = instance;
  showRecording(instance.recording);
  document.title = `Morvex: ${model.name} on ${adapter}`;
  try {
    if (withMesh && !meshModule) say('(loading the mesh reader, once)');
    const create = withMesh ? await loadMeshModule() : createMorvex;
    if (instance.stopped) return;
    await create(instance);
  } catch (error) {
    if (!instance.stopped) tell(`the viewer could not start: ${error.message || error}`);
    return;
  }
  if (instance.canvas) canvas.focus({preventScroll: true});  // a message of a run that already ended stays in sight
}

// Ctrl+F6 gives the keys back to the page: Tab and Shift+Tab are the viewer's while the picture has them.
function focusBack(event) {
  if (!event.ctrlKey || event.key !== 'F6') return;
  event.preventDefault();
  modelChoice.focus();
  say('(the keys are the page\'s again: Tab moves between its controls; click the picture to give them to the viewer)');
}

function showRecording(recording) {
  recordButton.textContent = recording ? 'Stop recording' : 'Record';
  recordButton.setAttribute('aria-pressed', recording ? 'true' : 'false');
}

function showAddress() {
  const address = new URL(window.location);
  address.searchParams.set('adapter', current.adapter);
  if (current.model.own) address.searchParams.delete('model');
  else address.searchParams.set('model', current.model.name);
  if (!current.model.linked) address.hash = '';
  window.history.replaceState(null, '', address);
}

async function exampleModel(name) {
  const response = await fetch(`examples/${encodeURIComponent(name)}/object.xxx`).catch((error) => error);
  if (!response.ok) {
    tell(`cannot load the example ${name}: ${response.status ? `${response.status} ${response.statusText}` : response.message}`);
    return null;
  }
  return {name, text: new Uint8Array(await response.arrayBuffer()), own: false};
}

async function startExample(name, adapter, extra) {
  const model = await exampleModel(name);
  if (!model) return;
  await start(model, adapter, extra);
  showAddress();
}

function chooseOwn(model) {
  ownModel = model;
  let option = modelChoice.querySelector('option[data-own]');
  if (!option) {
    option = document.createElement('option');
    option.dataset.own = '1';
    modelChoice.append(option);
  }
  option.value = ownChoice;
  option.textContent = model.linked ? linkedName : `${model.name} (yours)`;
  modelChoice.value = ownChoice;
}

async function startOwn(file) {
  if (file.size > largestFile) {
    tell(`${file.name} is too large to read here (${(file.size / 2 ** 30).toFixed(1)} GB; the page reads files of up to 2 GB)`);
    return;
  }
  let text;
  try {
    text = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    tell(`cannot read ${file.name}: ${error.message || error}`);
    return;
  }
  chooseOwn({name: file.name, text, own: true});
  await start(ownModel, adapterChoice.value);
  showAddress();
}

function startChosen(extra = {}) {
  if (ownModel && modelChoice.value === ownChoice) return start(ownModel, adapterChoice.value, extra).then(showAddress);
  return startExample(modelChoice.value, adapterChoice.value, extra);
}

// Record starts the model again with the recording on; pressing it again ends that run, whose
// recording is then downloaded, and starts the model once more.
function toggleRecording() {
  if (run && run.recording && run.canvas) {
    run.stopped = true;
    startChosen();
  } else {
    startChosen({record: true});
  }
}

// --- links: the model itself in the address's fragment, deflated and in base64url ---

async function transformed(bytes, stream) {
  return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
}

function base64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// The model file the viewer shows: an example's or a link's as it is, a file of one's own as the
// mesh module reads it (a mesh converted as the viewer converts it for the adapter's screen).
async function modelFileOf(model, adapter) {
  if (!model.own || model.linked) return model.text;
  if (model.modelText && model.modelAdapter === adapter) return model.modelText;
  const create = await loadMeshModule();
  const problems = [];
  const fileName = fileNameOf(model);
  const instance = await create({
    noInitialRun: true, print: () => {}, printErr: (line) => problems.push(line),
    preRun: [(module) => {
      module.FS.mkdir(modelFolder);
      module.FS.chdir(modelFolder);
      module.FS.writeFile(fileName, model.text);
    }],
  });
  if (instance.ccall('webWriteModel', 'number', ['string', 'string', 'string'], [fileName, adapter, '/linked.xxx']) !== 0)
    throw new Error(problems.join('; ') || 'the model could not be made');
  model.modelText = instance.FS.readFile('/linked.xxx');
  model.modelAdapter = adapter;
  return model.modelText;
}

async function copyLink() {
  if (!current) return;
  let packed;
  try {
    packed = base64url(await transformed(await modelFileOf(current.model, current.adapter), new CompressionStream('deflate')));
  } catch (error) {
    tell(`no link: ${error.message || error}`);
    return;
  }
  const address = new URL(window.location);
  address.search = '';
  address.searchParams.set('adapter', current.adapter);
  address.hash = `model=${packed}`;
  if (address.href.length > longestLink) {
    tell(`no link: this model takes ${address.href.length} characters in a link, more than the ${longestLink} ` +
         'that links keep whole; share the model file instead');
    return;
  }
  linkField.value = address.href;
  linkField.hidden = false;
  const copied = await navigator.clipboard.writeText(address.href).then(() => true, () => false);
  tell(copied ? '(the link to this model is copied)' : '(the link to this model is below the picture: copy it from there)');
  if (!copied) linkField.select();
}

// The model of an address with #model=...; null when it has none, an error when it is damaged.
async function linkedModel() {
  const fragment = new URLSearchParams(window.location.hash.slice(1)).get('model');
  if (fragment === null) return null;
  try {
    return {name: linkedName, text: await transformed(fromBase64url(fragment), new DecompressionStream('deflate')),
            own: true, linked: true};
  } catch {
    return new Error('the link\'s model is damaged (cut short?): showing the cube');
  }
}

// --- the controls ---

modelChoice.addEventListener('change', () => startChosen());
adapterChoice.addEventListener('change', () => startChosen());
document.getElementById('restart').addEventListener('click', () => startChosen());
recordButton.addEventListener('click', toggleRecording);
document.getElementById('copy-link').addEventListener('click', copyLink);
document.getElementById('file').addEventListener('change', (event) => {
  if (event.target.files.length > 0) startOwn(event.target.files[0]);
});

const drop = document.body;
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.getElementById('drop').classList.add('dragging');
});
drop.addEventListener('dragleave', () => document.getElementById('drop').classList.remove('dragging'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  document.getElementById('drop').classList.remove('dragging');
  if (event.dataTransfer.files.length > 0) startOwn(event.dataTransfer.files[0]);
});

// The address names the first model and adapter: ?model=truss&adapter=ega, or a model of its own
// in the fragment (#model=...), as "Copy link" makes it.
async function startFirst() {
  const asked = new URLSearchParams(window.location.search);
  let firstModel = asked.get('model') || 'cube';
  let firstAdapter = asked.get('adapter') || 'vga';
  const unknown = [];
  if (!adapters.includes(firstAdapter)) {
    unknown.push(`no adapter is called "${firstAdapter}" (${adapters.join(', ')}): using vga`);
    firstAdapter = 'vga';
  }
  adapterChoice.value = firstAdapter;
  const linked = await linkedModel();
  if (linked && !(linked instanceof Error)) {
    chooseOwn(linked);
    await start(linked, firstAdapter);
    showAddress();
    return;
  }
  if (linked) unknown.push(linked.message);
  if (!examples.includes(firstModel)) {
    unknown.push(`no example is called "${firstModel}" (${examples.join(', ')}): showing the cube`);
    firstModel = 'cube';
  }
  if (linked) firstModel = 'cube';
  modelChoice.value = firstModel;
  await startExample(firstModel, firstAdapter);
  unknown.forEach(tell);
}

startFirst();
