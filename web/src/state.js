// The page's states, in one place: which run the page shows, how far that
// run has gone, and so what the page as a whole is doing (body[data-state]).
// The other modules ask here rather than keep flags of their own.
//
// A run goes through these phases, and only along these arrows:
//   running   its worker reads the container, and then the page checks
//             the files it made;
//   stopping  it is being stopped (a Cancel, a failure, a new run): nothing
//             more is written, and only the lines its worker printed before
//             are still taken;
//   ended     it is over, however it went.
// A run that has ended may then have one Save all under way (see
// save_all.js): the run's, so a new run stops it.
const kNextPhases = {
  running: ['stopping', 'ended'],
  stopping: ['ended'],
  ended: [],
};

// The page is 'idle' until its first run, 'running' while the run it shows
// is running or stopping, and 'done' once that run has ended.
const kPageStateOfPhase = {
  running: 'running',
  stopping: 'running',
  ended: 'done'
};

// The run the page shows: in progress, or last ended.
let shown = null;

export function currentRun() {
  return shown;
}

// A new run, running, with `fields`; the page shows it from now on.
export function beginRun(fields) {
  shown = {...fields, phase: 'running', save: null};
  showPageState();
  return shown;
}

// Moves `run` on to `phase`; false, and nothing changed, when the run
// cannot go there from where it is.
export function moveRun(run, phase) {
  if (!kNextPhases[run.phase].includes(phase)) return false;
  run.phase = phase;
  if (run === shown) showPageState();
  return true;
}

export function isRunning(run) {
  return run.phase === 'running';
}

export function hasEnded(run) {
  return run.phase === 'ended';
}

// The Save all under way of `run`, or null.
export function saveUnderWay(run) {
  return run.save;
}

// Makes `save` the Save all of `run`; false when the run has not ended or
// has one under way already.
export function beginSave(run, save) {
  if (!hasEnded(run) || run.save) return false;
  run.save = save;
  return true;
}

export function endSave(run) {
  run.save = null;
}

// Whether `run` is still the one shown and running: what a step of it that
// waited asks before going on.
export function goesOn(run) {
  return run === shown && isRunning(run);
}

function showPageState() {
  document.body.dataset.state = shown ? kPageStateOfPhase[shown.phase] : 'idle';
}
