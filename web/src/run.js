// A batch of containers, extracted one after the other, each by a run of
// the extractor: its worker (the extractor and marrowgate-info's survey,
// built to WebAssembly), the worker's messages, the batch's one progress,
// its Cancel, and how each run and the batch end: what the page then offers
// and says. Their phases are the state module's.
import {clearConsole, flushConsole, printLine} from './console_view.js';
import {$, elements} from './elements.js';
import {discardFolderFiles, enterPlace, finishInFolder, folderName, folderTroubleText, writeChunk} from './folder.js';
import {acceptedRecords, batchSummary, cancelledText, containerPlaces, notAContainerSummary, reportSummary} from './outcome_text.js';
import {blobTrouble} from './outputs.js';
import {clearPlayer} from './player.js';
import {progressText} from './progress_text.js';
import {hideQueued, showQueued} from './queue.js';
import {clearReplacements} from './replace.js';
import {rowEntries} from './rows.js';
import {cancelSave, clearSaveStatus} from './save_all.js';
import {beginBatch, beginRun, currentBatch, currentRun, goesOn, isManyContainers, isRunning, moveTo, nextFile, queueFiles, saveUnderWay} from './state.js';
import {clearStreams, resetFilters, showStreams} from './stream_table.js';
import {setSummary} from './summary.js';

const workerUrl =
    URL.createObjectURL(new Blob([$('worker-source').textContent], {type: 'text/javascript'}));

// Lets go of every Blob `run` holds, so that the browser can let go of
// them too (a private window holds only so much): its URLs, its outputs and
// its rows (clearStreams lets go of the table's).
function release(run) {
  for (const url of run.urls) URL.revokeObjectURL(url);
  run.urls = [];
  run.outputs = [];
  run.rows = null;
}

// Clears what the batch shown left on the page, and lets go of its Blobs.
function reset() {
  const shown = currentBatch();
  if (shown) {
    for (const url of shown.urls) URL.revokeObjectURL(url);
    shown.urls = [];
    for (const run of shown.runs) release(run);
  }
  clearConsole();
  clearStreams();
  resetFilters();
  clearPlayer();
  hideQueued();
  clearSaveStatus();
  clearReplacements();
  elements.streamsSection.hidden = true;
  elements.skipLink.hidden = true;
  elements.saving.hidden = true;
  setSummary('', false);
}

// Extracts `files` one after the other, as a new batch that replaces the
// one shown; their outputs are kept in Blobs, or written into `folder` (a
// FileSystemDirectoryHandle) as each run goes.
export function start(files, folder = null) {
  const previous = currentBatch();
  if (previous) abandon(previous);
  reset();
  // The folder's step goes; when its button had the focus, the focus goes
  // back to where this way of extracting begins, not to the page's body.
  const stepFocused = elements.folderStep.contains(document.activeElement);
  elements.folderStep.hidden = true;
  if (stepFocused) elements.extractToFolder.focus();
  const batch = beginBatch(files, folder);
  elements.run.hidden = false;
  elements.cancel.disabled = false;
  startProgress(batch);
  startNext(batch);
}

// Adds `files` to the end of the batch under way, with a line saying so;
// false when no batch runs.
export function enqueue(files) {
  const batch = currentBatch();
  if (!batch || !queueFiles(batch, files)) return false;
  showQueued(batch, files);
  showProgress(batch);
  return true;
}

// Begins the run of `batch`'s next container, or ends the batch when every
// one has run.
function startNext(batch) {
  const file = nextFile(batch);
  if (!file) {
    endBatch(batch);
    return;
  }
  const worker = new Worker(workerUrl);
  const run = beginRun(batch, {
    file,
    // Into a folder, where its files go (see enterPlace) and how the page
    // names it; its place, the name of its files' folder, is its own name
    // but for a later one of a name the batch had before.
    folder: null,
    folderPath: null,
    place:
        containerPlaces(batch.files.slice(0, batch.runs.length + 1).map((each) => each.name)).pop(),
    worker,
    urls: [],
    outputs: [],
    // How far the worker has read into the file.
    offset: 0,
    // While the page checks the files the worker made: how many bytes of
    // them, how many are checked, and since when.
    check: null,
    // Into a folder: each output's file there by name (see openInFolder),
    // and the writes into them, one after the other.
    folderFiles: new Map(),
    writing: Promise.resolve(),
  });
  showProgress(batch);
  setSummary(`Reading ${file.name}…`, false);
  worker.onmessage = (event) => {
    if (run !== currentRun()) return;
    const message = event.data;
    // The extractor's own "Done!" may be in the console of a run cancelled
    // while the page was still busy with its files.
    if (message.type === 'done') run.extracted = true;
    if (!isRunning(run) && message.type !== 'line' && message.type !== 'error') return;
    switch (message.type) {
      case 'line':
      case 'error':  // the extractor prints nothing there but that its console was lost
        printLine(message.line);
        break;
      case 'progress':
        run.offset = message.offset;
        showProgress(batch);
        break;
      case 'chunk':
        run.writing = run.writing.then(() => writeChunk(run, message, failWriting));
        break;
      case 'done':
        if (message.notAContainer) {
          refuse(run, message.notAContainer);
          break;
        }
        // After every write into the folder.
        run.writing = run.writing.then(() => finish(run, message));
        break;
      case 'failed':
        stoppedUnexpectedly(run, message.message);
        break;
    }
  };
  worker.onerror = (event) => {
    if (goesOn(run)) stoppedUnexpectedly(run, event.message);
  };
  if (!batch.folder) {
    worker.postMessage({file, intoFolder: false});
    return;
  }
  enterPlace(run, batch.folder)
      .then(
          () => {
            if (goesOn(run)) {
              worker.postMessage({file, intoFolder: true});
            } else if (run.madeFolder) {
              // Stopped meanwhile: the folder made for it goes again.
              run.madeFolder.removeEntry(run.place).catch(() => {});
            }
          },
          (error) => {
            if (!goesOn(run)) return;
            const path = `${batch.folder.name}/${run.place}`;
            endRun(run, {
              text: `The folder ${path} could not be made for the files of ${file.name}: ` +
                  `${folderTroubleText(error)}.`,
              bad: true,
              detail: '',
            });
          });
}

async function stoppedUnexpectedly(run, why) {
  moveTo(run, 'stopping');
  stopWorker(run);
  await discardFolderFiles(run);
  endRun(run, {
    text: `The extractor stopped unexpectedly: ${why}`,
    bad: true,
    detail: run.folder ? `None of its files was kept in ${folderName(run.folderPath)}.` : '',
  });
}

// Lets go of `batch` for a new one: stops its run's worker, its writes
// into a folder and its Save all.
function abandon(batch) {
  if (saveUnderWay(batch)) cancelSave(saveUnderWay(batch));
  if (!moveTo(batch, 'stopping')) return;
  stopProgress(batch);
  const run = currentRun();
  if (!run || !moveTo(run, 'stopping')) return;
  stopWorker(run);
  discardFolderFiles(run);
}

// How often, at least, the progress label is written again: its speed and
// time left move on even while the worker is busy with one long read.
const kProgressRefreshMs = 500;

// Starts `batch`'s progress, shown from now on until the batch ends.
function startProgress(batch) {
  batch.startedAt = performance.now();
  batch.progressTimer = setInterval(() => {
    if (isRunning(batch)) showProgress(batch);
  }, kProgressRefreshMs);
}

function stopProgress(batch) {
  clearInterval(batch.progressTimer);
  batch.progressTimer = null;
}

// The progress of `batch` in numbers: the bytes read of every container it
// holds (of those before the one under way, all of them) since it began;
// while the page checks the files of the run under way, how far that check
// has come instead.
function progressOf(batch, run) {
  const now = performance.now();
  if (run.check) {
    return {
      phase: 'check',
      doneBytes: run.check.doneBytes,
      totalBytes: run.check.totalBytes,
      elapsedMs: now - run.check.startedAt,
    };
  }
  let doneBytes = 0;
  for (const each of batch.runs) {
    doneBytes += each === run ? Math.min(each.offset, each.file.size) : each.file.size;
  }
  const totalBytes = batch.files.reduce((bytes, file) => bytes + file.size, 0);
  return {phase: 'read', doneBytes, totalBytes, elapsedMs: now - batch.startedAt};
}

// Shows how far `batch` has gone: one bar for all its containers, which
// of one container also follows the check of its files.
function showProgress(batch) {
  const run = currentRun();
  if (!run || batch !== currentBatch()) return;
  const progress = progressOf(batch, run);
  if (run.check && run.folder) {
    // Closing files in a folder tells nothing of how far it has come.
    elements.progress.removeAttribute('value');
    elements.progressLabel.textContent = 'Finishing the files in the folder';
    return;
  }
  // Of many containers the bar stays on the bytes read while one's files
  // are checked; its label says how far the check has come.
  const bar =
      run.check && isManyContainers(batch) ? progressOf(batch, {...run, check: null}) : progress;
  elements.progress.max = Math.max(bar.totalBytes, 1);
  elements.progress.value = Math.min(bar.doneBytes, bar.totalBytes);
  const container = isManyContainers(batch) ?
      `container ${batch.runs.length} of ${batch.files.length}, ${run.file.name}` :
      null;
  elements.progressLabel.textContent = progressText({...progress, container});
}

// Stops `run`'s worker, if it still runs.
function stopWorker(run) {
  if (!run.worker) return;
  run.worker.terminate();
  run.worker = null;
}

// Ends `run`, however it went, with what it came to, `said` (see
// reportSummary); then the batch goes on with its next container.
function endRun(run, said) {
  stopWorker(run);
  if (run !== currentRun()) return;
  moveTo(run, 'ended');
  run.said = said;
  const batch = currentBatch();
  if (isManyContainers(batch)) {
    showStreams(batch);
  } else {
    setSummary(said.text, said.bad, said.detail, said.line);
  }
  startNext(batch);
}

// Ends `batch`, once its last run has ended.
function endBatch(batch) {
  stopProgress(batch);
  moveTo(batch, 'stopping');
  moveTo(batch, 'ended');
  flushConsole();
  elements.run.hidden = true;
  hideQueued();
  showStreams(batch);
  if (isManyContainers(batch)) {
    const said = batchSummary(
        batch.runs.map((run) => ({name: run.file.name, place: run.place, said: run.said})),
        batch.files.length, batch.folder ? folderName(batch.folder.name) : null);
    setSummary(said.text, said.bad, said.detail);
  }
}

// Cancels the batch shown, while it runs: the run under way keeps nothing,
// and the containers after it are not extracted.
export function cancel() {
  const batch = currentBatch();
  const run = currentRun();
  if (!batch || !moveTo(batch, 'stopping')) return;
  stopProgress(batch);
  moveTo(run, 'stopping');
  elements.cancel.disabled = true;
  // Lines the worker sent before the Cancel may still wait in the page's
  // queue, and a worker ended at once takes them with it: it is ended after
  // them.
  setTimeout(async () => {
    stopWorker(run);
    await discardFolderFiles(run);
    if (batch !== currentBatch()) return;
    const said = cancelledText(
        run.file.name, run.extracted, run.folder ? folderName(run.folderPath) : null,
        batch.files.length - batch.runs.length);
    endRun(run, said);
    if (isManyContainers(batch)) setSummary(said.text, true, said.detail);
    // The button that had the focus is gone: the focus goes back to where a
    // new run begins.
    elements.file.focus();
  }, 0);
}

// Stops `run` when its folder would not take `name`: nothing of it is kept.
async function failWriting(run, name, error) {
  moveTo(run, 'stopping');
  stopWorker(run);
  await discardFolderFiles(run);
  const folder = folderName(run.folderPath);
  endRun(run, {
    text: `${name} could not be written into ${folder}: ${folderTroubleText(error)}.`,
    bad: true,
    detail: `The extraction was stopped, and none of its files was kept in ${folder}; files ` +
        'of the same names there before are as they were.',
  });
}

// Ends `run`, whose file the worker refused by its first bytes as the
// native programs do, with their words, `line`. Nothing was written: a
// folder made for its files goes again.
async function refuse(run, line) {
  stopWorker(run);
  await discardFolderFiles(run);
  if (goesOn(run)) endRun(run, notAContainerSummary(line));
}

// The worker's last message: its report and its outputs, which the page
// checks before it offers them.
async function finish(run, message) {
  if (!goesOn(run)) return;
  stopWorker(run);
  const batch = currentBatch();
  const report = message.report;
  const outputs = message.outputs;
  run.outputs = outputs;
  run.memoryBytes = message.memoryBytes;
  // Before the page says what it offers, every output must read back: a
  // browser may drop Blobs it said it made, and a folder may not take a file.
  run.check = {
    doneBytes: 0,
    totalBytes: outputs.reduce((bytes, output) => bytes + output.size, 0),
    startedAt: performance.now(),
  };
  showProgress(batch);
  if (!isManyContainers(batch)) {
    setSummary(
        run.folder ? `Finishing the files of ${run.file.name} in ${folderName(run.folderPath)}…` :
                     `Checking the files extracted from ${run.file.name}…`,
        false);
  }
  // Closing a file in the folder puts it in place, which no Cancel undoes.
  if (run.folder) elements.cancel.disabled = true;
  const checked = (bytes) => {
    run.check.doneBytes = bytes;
  };
  const trouble =
      run.folder ? await finishInFolder(run, outputs) : await blobTrouble(outputs, checked);
  if (!goesOn(run)) return;
  showProgress(batch);
  if (run.folder) elements.cancel.disabled = false;
  if (trouble) {
    run.outputs = [];
    endRun(run, {text: trouble.text, bad: true, detail: trouble.detail, line: ''});
    return;
  }
  if (report) {
    run.report = report;
    if (acceptedRecords(report) > 0) {
      run.rows = rowEntries(report, outputs, report.outcome.exitStatus !== 0);
    }
  }
  endRun(
      run,
      reportSummary(
          report, outputs, run.file.name, run.folder ? folderName(run.folderPath) : null));
}
