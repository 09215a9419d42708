// The page's states, in one place: the batch of containers the page shows,
// the run of each container in it, how far each has gone, and so what the
// page as a whole is doing (body[data-state]). The other modules ask here
// rather than keep flags of their own.
//
// A batch is the containers given at once, and those added while it runs;
// they are extracted one after the other, each by a run of its own, and
// all shown in one list. A batch goes through these phases:
//   running   one of its runs is under way, or the next is about to begin;
//   stopping  it is being stopped (a Cancel, a new batch): no run begins;
//   ended     every run it began has ended, however it went.
// A batch that has ended may then have one Save all under way (see
// save_all.js), of every container's files: a new batch stops it.
//
// A run goes through these phases, and only along these arrows:
//   running   its worker reads the container, and then the page checks
//             the files it made;
//   stopping  it is being stopped (a Cancel, a failure, a new batch):
//             nothing more is written, and only the lines its worker
//             printed before are still taken;
//   ended     it is over, however it went.
const kNextPhases = {
  running: ['stopping', 'ended'],
  stopping: ['ended'],
  ended: [],
};

// The page is 'idle' until its first batch, 'running' while the batch it
// shows is running or stopping, and 'done' once that batch has ended.
const kPageStateOfPhase = {
  running: 'running',
  stopping: 'running',
  ended: 'done'
};

// The batch the page shows: in progress, or last ended.
let shown = null;

export function currentBatch() {
  return shown;
}

// The run of the batch shown last begun: the one under way while the batch
// runs. Of one container, it is all the batch holds.
export function currentRun() {
  return shown && shown.runs.length > 0 ? shown.runs[shown.runs.length - 1] : null;
}

// A new batch of `files`, running, whose runs write into `folder` (a
// FileSystemDirectoryHandle) or keep their files in the page (null); the
// page shows it from now on.
export function beginBatch(files, folder) {
  shown = {files: [...files], folder, runs: [], phase: 'running', save: null, urls: []};
  showPageState();
  return shown;
}

// Adds `files` to the end of `batch`'s queue; false when it no longer runs.
export function queueFiles(batch, files) {
  if (batch.phase !== 'running') return false;
  batch.files.push(...files);
  return true;
}

// The file `batch` extracts next, or null when every one has begun.
export function nextFile(batch) {
  return batch.phase === 'running' && batch.runs.length < batch.files.length ?
      batch.files[batch.runs.length] :
      null;
}

// Whether `batch` holds more than one container, and so shows each one's
// name and outcome above its streams.
export function isManyContainers(batch) {
  return batch.files.length > 1;
}

// Whether `run` belongs to the batch shown.
export function isShown(run) {
  return shown !== null && shown.runs.includes(run);
}

// A new run of `batch`, running, with `fields`.
export function beginRun(batch, fields) {
  const run = {...fields, phase: 'running', said: null};
  batch.runs.push(run);
  return run;
}

// Moves `item`, a batch or a run, on to `phase`; false, and nothing changed,
// when it cannot go there from where it is.
export function moveTo(item, phase) {
  if (!kNextPhases[item.phase].includes(phase)) return false;
  item.phase = phase;
  if (item === shown) showPageState();
  return true;
}

export function isRunning(item) {
  return item.phase === 'running';
}

export function hasEnded(item) {
  return item.phase === 'ended';
}

// The Save all under way of `batch`, or null.
export function saveUnderWay(batch) {
  return batch.save;
}

// Makes `save` the Save all of `batch`; false when the batch has not ended
// or has one under way already.
export function beginSave(batch, save) {
  if (!hasEnded(batch) || batch.save) return false;
  batch.save = save;
  return true;
}

export function endSave(batch) {
  batch.save = null;
}

// Whether `run` is still the one under way of the batch shown, and that
// batch still runs: what a step of it that waited asks before going on.
export function goesOn(run) {
  return run === currentRun() && isRunning(run) && isRunning(shown);
}

function showPageState() {
  document.body.dataset.state = shown ? kPageStateOfPhase[shown.phase] : 'idle';
}
