// The page around the viewer: chooses what it shows, starts a run of the program and shows
// what the program writes on its text screen.
'use strict';

const examples = ['cube', 'triangles', 'truss'];
const adapters = [...document.querySelectorAll('#adapter option')].map((option) => option.value);
const modelChoice = document.getElementById('model');
const adapterChoice = document.getElementById('adapter');
const messages = document.getElementById('messages');

let run = null;            // the running instance of the program
let current = null;        // what it shows: {name, text, adapter, own}
let ownModel = null;       // {name, text} of a file the person gave
const ownChoice = ':yours';  // its entry in the model list: no example's name, whatever the file's
const modelFolder = '/model';  // where a run finds its model, in its own file system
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

// The screenshot key: the picture as the canvas holds it, one pixel a mode pixel.
function saveScreen(canvas) {
  canvas.toBlob((blob) => {
    const link = document.createElement('a');
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    link.download = `morvex-${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
                    `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}.png`;
    link.href = URL.createObjectURL(blob);
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
}

// One run of the program on a model's text; the previous run is ended first. An example is the
// viewer's object.xxx, a file of the person's own is named to it as `morvex FILE`.
async function start(name, text, adapter, own = false) {
  if (run) run.stopped = true;
  const old = document.getElementById('screen');
  const canvas = old.cloneNode(false);  // a fresh canvas: the old run's listeners stay with the old one
  old.replaceWith(canvas);
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  messages.textContent = '';
  current = {name, text, adapter, own};
  const fileName = own ? name.replace(/[^A-Za-z0-9._-]/g, '_').replace(/^[.]+/, '') || 'model' : 'object.xxx';
  const instance = {
    canvas,
    stopped: false,
    print: (line) => { if (!instance.stopped) say(line); },
    printErr: (line) => { if (!instance.stopped) tell(line); },
    stdin: () => null,
    saveScreen: () => saveScreen(canvas),  // no terminal: a text-mode key wait reads the end of input, as Esc
    arguments: own ? [fileName] : [],
    preRun: [(module) => {
      // A folder of the run's own, so a file called dev or tmp meets none of the file system's.
      module.FS.mkdir(modelFolder);
      module.FS.chdir(modelFolder);
      module.FS.writeFile(fileName, text);
      module.ENV.PC_ADAPTER = adapter;
    }],
    onExit: (status) => {
      if (instance.stopped) return;
      tell(status === 0 ? '(the viewer has ended; "Start again" runs it once more)'
                        : `(the viewer has ended with status ${status})`);
    },
  };
  run = instance;
  document.title = `Morvex: ${name} on ${adapter}`;
  try {
    await createMorvex(instance);
  } catch (error) {
    if (!instance.stopped) tell(`the viewer could not start: ${error.message || error}`);
    return;
  }
  canvas.focus({preventScroll: true});  // a message of a run that already ended stays in sight
}

function showAddress() {
  const address = new URL(window.location);
  address.searchParams.set('model', current.name);
  address.searchParams.set('adapter', current.adapter);
  if (current.own) address.searchParams.delete('model');
  window.history.replaceState(null, '', address);
}

async function startExample(name, adapter) {
  const response = await fetch(`examples/${encodeURIComponent(name)}/object.xxx`).catch((error) => error);
  if (!response.ok) {
    tell(`cannot load the example ${name}: ${response.status ? `${response.status} ${response.statusText}` : response.message}`);
    return;
  }
  await start(name, new Uint8Array(await response.arrayBuffer()), adapter);
  showAddress();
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
  ownModel = {name: file.name, text};
  let option = modelChoice.querySelector('option[data-own]');
  if (!option) {
    option = document.createElement('option');
    option.dataset.own = '1';
    modelChoice.append(option);
  }
  option.value = ownChoice;
  option.textContent = `${file.name} (yours)`;
  modelChoice.value = ownChoice;
  await start(file.name, text, adapterChoice.value, true);
  showAddress();
}

function startChosen() {
  if (ownModel && modelChoice.value === ownChoice) {
    start(ownModel.name, ownModel.text, adapterChoice.value, true).then(showAddress);
  } else {
    startExample(modelChoice.value, adapterChoice.value);
  }
}

modelChoice.addEventListener('change', startChosen);
adapterChoice.addEventListener('change', startChosen);
document.getElementById('restart').addEventListener('click', startChosen);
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

// The address names the first model and adapter: ?model=truss&adapter=ega
const asked = new URLSearchParams(window.location.search);
let firstModel = asked.get('model') || 'cube';
let firstAdapter = asked.get('adapter') || 'vga';
const unknown = [];
if (!examples.includes(firstModel)) {
  unknown.push(`no example is called "${firstModel}" (${examples.join(', ')}): showing the cube`);
  firstModel = 'cube';
}
if (!adapters.includes(firstAdapter)) {
  unknown.push(`no adapter is called "${firstAdapter}" (${adapters.join(', ')}): using vga`);
  firstAdapter = 'vga';
}
modelChoice.value = firstModel;
adapterChoice.value = firstAdapter;
startExample(firstModel, firstAdapter).then(() => unknown.forEach(tell));
