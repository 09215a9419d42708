// A run of the extractor on one container: its worker (the extractor and
// marrowgate-info's survey, built to WebAssembly), the worker's messages,
// its progress, its Cancel, and how it ends: what the page then offers and
// says. Its phases are the state module's.
import {clearConsole, flushConsole, printLine} from './console_view.js';
import {$, elements} from './elements.js';
import {discardFolderFiles, finishInFolder, folderName, folderTroubleText, writeChunk} from './folder.js';
import {formatBytes} from './format.js';
import {acceptedRecords, reportSummary} from './outcome_text.js';
import {blobTrouble} from './outputs.js';
import {clearPlayer} from './player.js';
import {clearReplacements} from './replace.js';
import {cancelSave} from './save_all.js';
import {beginRun, currentRun, goesOn, isRunning, moveRun, saveUnderWay} from './state.js';
import {clearStreams, showStreams} from './stream_table.js';
import {setSummary} from './summary.js';

const workerUrl =
    URL.createObjectURL(new Blob([$('worker-source').textContent], {type: 'text/javascript'}));

// Clears what the run shown left on the page.
function reset() {
  const shown = currentRun();
  for (const url of shown ? shown.urls : []) URL.revokeObjectURL(url);
  clearConsole();
  clearStreams();
  clearPlayer();
  clearReplacements();
  elements.streamsSection.hidden = true;
  elements.skipLink.hidden = true;
  elements.saving.hidden = true;
  setSummary('', false);
}

// Runs the extractor on `file`; its outputs are kept in Blobs, or written
// into `folder` (a FileSystemDirectoryHandle) as the run goes.
export function start(file, folder = null) {
  const previous = currentRun();
  if (previous) abandon(previous);
  reset();
  // The folder's step goes; when its button had the focus, the focus goes
  // back to where this way of extracting begins, not to the page's body.
  const stepFocused = elements.folderStep.contains(document.activeElement);
  elements.folderStep.hidden = true;
  if (stepFocused) elements.extractToFolder.focus();
  const worker = new Worker(workerUrl);
  const run = beginRun({
    file,
    folder,
    worker,
    urls: [],
    outputs: [],
    // Into a folder: each output's file there by name (see openInFolder),
    // and the writes into them, one after the other.
    folderFiles: new Map(),
    writing: Promise.resolve(),
  });
  elements.run.hidden = false;
  elements.cancel.disabled = false;
  // The run reads the file once, extracting and surveying it as it goes.
  elements.progress.max = Math.max(file.size, 1);
  showProgress(run, 0);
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
        showProgress(run, message.offset);
        break;
      case 'chunk':
        run.writing = run.writing.then(() => writeChunk(run, message, failWriting));
        break;
      case 'done':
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
  worker.postMessage({file, intoFolder: folder !== null});
}

async function stoppedUnexpectedly(run, why) {
  moveRun(run, 'stopping');
  stopWorker(run);
  await discardFolderFiles(run);
  if (run !== currentRun()) return;
  end(run);
  setSummary(
      `The extractor stopped unexpectedly: ${why}`, true,
      run.folder ? `None of its files was kept in ${folderName(run.folder)}.` : '');
}

// Lets go of `run` for a new one: stops its worker, its writes into a
// folder and its Save all.
function abandon(run) {
  if (saveUnderWay(run)) cancelSave(saveUnderWay(run));
  if (!moveRun(run, 'stopping')) return;
  stopWorker(run);
  discardFolderFiles(run);
}

// Shows how far `run` has read into its file.
function showProgress(run, offset) {
  const size = run.file.size;
  const read = Math.min(offset, size);
  elements.progress.value = read;
  elements.progressLabel.textContent =
      `Extracting: read ${formatBytes(read)} of ${formatBytes(size)}`;
}

// Stops `run`'s worker, if it still runs.
function stopWorker(run) {
  if (!run.worker) return;
  run.worker.terminate();
  run.worker = null;
}

// Ends `run`, however it went.
function end(run) {
  stopWorker(run);
  moveRun(run, 'ended');
  flushConsole();
  elements.run.hidden = true;
}

// Cancels the run shown, while it runs.
export function cancel() {
  const run = currentRun();
  if (!run || !moveRun(run, 'stopping')) return;
  elements.cancel.disabled = true;
  // Lines the worker sent before the Cancel may still wait in the page's
  // queue, and a worker ended at once takes them with it: it is ended after
  // them.
  setTimeout(async () => {
    stopWorker(run);
    await discardFolderFiles(run);
    if (run !== currentRun()) return;
    end(run);
    const name = run.file.name;
    const extracted = run.extracted ?
        'The extractor had finished, as its last line says, but the page had not yet ' +
            'finished with its files. ' :
        '';
    setSummary(
        `Cancelled: nothing of ${name} was kept.`, true,
        extracted +
            (run.folder ? `The files it was writing into ${folderName(run.folder)} were ` +
                     'dropped unfinished; files of the same names there before are as they were.' :
                          ''));
    // The button that had the focus is gone: the focus goes back to where a
    // new run begins.
    elements.file.focus();
  }, 0);
}

// Stops `run` when its folder would not take `name`: nothing of it is kept.
async function failWriting(run, name, error) {
  moveRun(run, 'stopping');
  stopWorker(run);
  await discardFolderFiles(run);
  if (run !== currentRun()) return;
  end(run);
  const folder = folderName(run.folder);
  setSummary(
      `${name} could not be written into ${folder}: ${folderTroubleText(error)}.`, true,
      `The extraction was stopped, and none of its files was kept in ${folder}; files of the ` +
          'same names there before are as they were.');
}

// The worker's last message: its report and its outputs, which the page
// checks before it offers them.
async function finish(run, message) {
  if (!goesOn(run)) return;
  stopWorker(run);
  const report = message.report;
  const outputs = message.outputs;
  run.outputs = outputs;
  run.memoryBytes = message.memoryBytes;
  // Before the page says what it offers, every output must read back: a
  // browser may drop Blobs it said it made, and a folder may not take a file.
  elements.progress.removeAttribute('value');
  elements.progressLabel.textContent =
      run.folder ? 'Finishing the files in the folder' : 'Checking the extracted files';
  setSummary(
      run.folder ? `Finishing the files of ${run.file.name} in ${folderName(run.folder)}…` :
                   `Checking the files extracted from ${run.file.name}…`,
      false);
  // Closing a file in the folder puts it in place, which no Cancel undoes.
  if (run.folder) elements.cancel.disabled = true;
  const trouble = run.folder ? await finishInFolder(run, outputs) : await blobTrouble(outputs);
  if (!goesOn(run)) return;
  end(run);
  if (trouble) {
    run.outputs = [];
    setSummary(trouble.text, true, trouble.detail);
    return;
  }
  const said =
      reportSummary(report, outputs, run.file.name, run.folder ? folderName(run.folder) : null);
  setSummary(said.text, said.bad, said.detail, said.line);
  if (!report) return;
  run.report = report;
  if (acceptedRecords(report) > 0) showStreams(run, report, report.outcome.exitStatus !== 0);
}
