// The runs that the browser test makes on the page and the native build makes as a script:
// each step leaves the viewer at rest, and the picture it leaves is compared pixel for pixel.
// A step's input is what the page is given and, beside it, the script lines that give the same.
//   keys:  browser key names dispatched in one go, so the program finds them all in one poll
//   press: one key pressed as a person does
//   click: a mode pixel clicked with the mouse (hold: the button stays down until the page has polled)
// A script's snapshot and mouse lines run at the first query that finds them at the head, so a
// `polls 1` holds them back: a click until the pass of the key before it is over, a snapshot
// until the command of the step has drawn.
export const runs = [
  {
    name: 'cube-vga', model: 'cube', adapter: 'vga',
    steps: [
      {picture: 'title', script: ['polls 1']},
      {picture: 'first-frame', keys: ['Enter', 'Enter'], script: ['key Enter', 'type Enter']},
      {picture: 'turn', keys: ['d', 'Enter'], script: ['key d', 'type Enter']},
      {picture: 'help', press: 'h', script: ['key h']},
      // after Help the viewer draws frame after frame until a command: Enter leaves, Enter stops
      {picture: 'after-help', keys: ['Enter', 'Enter'], script: ['key Enter', 'type Enter', 'polls 1']},
      // the extended keys: a move with an arrow, a zoom with PgUp
      {picture: 'moved', keys: ['ArrowLeft', 'Enter'], script: ['key Left', 'type Enter']},
      {picture: 'zoomed', keys: ['PageUp', 'Enter'], script: ['key PgUp', 'type Enter']},
    ],
    end: ['key Esc'],
  },
  {
    name: 'triangles-vga', model: 'triangles', adapter: 'vga',
    steps: [
      {picture: 'first-frame', keys: ['Enter', 'Enter'], script: ['key Enter', 'type Enter']},
      // the Hide button: lower row, eighth column of the bar
      {picture: 'hide', click: [480, 34], script: ['polls 1', 'mouse 480 34', 'press', 'release', 'polls 1']},
    ],
    end: ['key Esc', 'key Esc'],
  },
  {
    name: 'truss-ega', model: 'truss', adapter: 'ega',
    steps: [
      {picture: 'title', script: ['polls 1']},
      {picture: 'first-frame', keys: ['Enter', 'Enter'], script: ['key Enter', 'type Enter']},
      // the Help button: upper row, last column; held down over several polls, as a person holds it
      {picture: 'help', click: [600, 8], hold: true, script: ['polls 1', 'mouse 600 8', 'press', 'release', 'polls 1']},
    ],
    end: ['key Esc', 'key Esc'],
  },
  {
    // a file of one's own, given through the file picker, then another dropped on the page
    name: 'picked-file', model: 'truss', adapter: 'vga', give: {pick: 'my truss.xxx'},
    steps: [
      {picture: 'title', script: ['polls 1']},
      {picture: 'first-frame', keys: ['Enter', 'Enter'], script: ['key Enter', 'type Enter']},
    ],
    end: ['key Esc'],
  },
  {
    // named as a folder of the page's file system is named
    name: 'dropped-file', model: 'triangles', adapter: 'cga', give: {drop: 'dev'},
    steps: [
      {picture: 'title', script: ['polls 1']},
      {picture: 'first-frame', keys: ['Enter', 'Enter'], script: ['key Enter', 'type Enter']},
    ],
    end: ['key Esc'],
  },
  {
    // a mesh dropped on the page shows what `morvex MESH` shows
    name: 'dropped-mesh', model: 'torus.obj', adapter: 'vga', give: {drop: 'torus.obj'},
    steps: [
      {picture: 'title', script: ['polls 1']},
      {picture: 'first-frame', keys: ['Enter', 'Enter'], script: ['key Enter', 'type Enter']},
    ],
    end: ['key Esc'],
  },
  {
    // a mesh over the viewer's limits dropped, its link copied and opened in a fresh browser
    name: 'linked-mesh', model: 'big torus.obj', adapter: 'vga', give: {link: true},
    steps: [
      {picture: 'first-frame', keys: ['Enter', 'Enter'], script: ['key Enter', 'type Enter']},
      {picture: 'turn', keys: ['d', 'Enter'], script: ['key d', 'type Enter']},
    ],
    end: ['key Esc'],
  },
];

// A person's mesh: a torus of 8 x 6 quads, each two triangles, as an OBJ file.
function torus(around, across) {
  const lines = [];
  for (let i = 0; i < around; ++i)
    for (let j = 0; j < across; ++j) {
      const a = 2 * Math.PI * i / around, b = 2 * Math.PI * j / across;
      lines.push(`v ${((3 + Math.cos(b)) * Math.cos(a)).toFixed(6)} ${((3 + Math.cos(b)) * Math.sin(a)).toFixed(6)} ` +
                 `${Math.sin(b).toFixed(6)}`);
    }
  const at = (i, j) => (i % around) * across + (j % across) + 1;
  for (let i = 0; i < around; ++i)
    for (let j = 0; j < across; ++j)
      lines.push(`f ${at(i, j)} ${at(i + 1, j)} ${at(i + 1, j + 1)}`, `f ${at(i, j)} ${at(i + 1, j + 1)} ${at(i, j + 1)}`);
  return lines.join('\n') + '\n';
}
export const meshes = {'torus.obj': torus(8, 6), 'big torus.obj': torus(60, 40),
                       'broken.obj': 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n'};
// What the page says of the broken mesh, as the native viewer does (Assimp's reason).
export const brokenMesh = {name: 'broken.obj', message: /cannot read broken.obj: OBJ: vertex index out of range/};

// Scripts run through the page (PC_SCRIPT and PC_TRACE in its file system) and through the
// native headless viewer: the traces, and the recordings of record lines, byte for byte.
// model: an example's name, or a mesh of `meshes` given as a file of one's own.
const start = ['polls 1', 'key Enter', 'type Enter'];
const turns = [...start, 'key d', 'type Enter', 'key a', 'key s', 'type Enter', 'key Esc'];
const everyCommand = [...start, ...['a', 'z', 's', 'x', 'd', 'c', '+', '-', '=', '_', 'm', 'm', 'Left', 'Right', 'Up',
                                   'Down', 'PgUp', 'PgDn', 'w', 'r']
  .flatMap((key) => [`key ${key}`, 'type Enter']), 'key h', 'key Enter', 'type Enter', 'key q'];
// the Hide button: lower row, eighth column of the bar; then Help by its button, upper row, last column
const buttons = [...start, 'polls 1', 'mouse 480 34', 'press', 'release', 'polls 1', 'mouse 600 8', 'press', 'release',
                 'polls 1', 'key Enter', 'type Enter', 'key Esc', 'key Esc'];
export const traceRuns = [
  {name: 'title', model: 'cube', adapter: 'vga', script: ['polls 1', 'key Esc', 'key Esc']},
  {name: 'every command', model: 'truss', adapter: 'vga', script: everyCommand},
  {name: 'hide and help buttons', model: 'triangles', adapter: 'vga', script: buttons},
  {name: 'a recording', model: 'cube', adapter: 'ega',
   script: [...start, 'record turning.gif', 'key d', 'type Enter', 'record stop', 'key Esc']},
  ...['mcga', 'ega', 'ega64', 'egamono', 'cga', 'herc', 'ibm8514', 'att400', 'pc3270', 'none']
    .map((adapter) => ({name: `turns on ${adapter}`, model: 'cube', adapter, script: turns})),
  {name: 'a mesh', model: 'torus.obj', adapter: 'vga', script: turns},
  {name: 'a mesh over the limits, fitted', model: 'big torus.obj', adapter: 'vga', script: turns},
  {name: 'a broken mesh', model: 'broken.obj', adapter: 'vga', script: ['key Esc']},
];

// The script of a run for PC_SCRIPT: each step's lines, then a snapshot of its picture.
export function scriptOf(run) {
  const lines = [];
  for (const step of run.steps) lines.push(...step.script, `snap ${step.picture}.png`);
  lines.push(...run.end);
  return lines.join('\n') + '\n';
}
