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
];

// A mesh dropped on the page: the web build reads none, and says so on the page.
export const meshDrop = {name: 'cube.obj', text: 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n', message: /reads no meshes/};

// The script of a run for PC_SCRIPT: each step's lines, then a snapshot of its picture.
export function scriptOf(run) {
  const lines = [];
  for (const step of run.steps) lines.push(...step.script, `snap ${step.picture}.png`);
  lines.push(...run.end);
  return lines.join('\n') + '\n';
}
