// The page around the extractor: takes a container from the file picker or
// a drop, runs it in a worker (the extractor and marrowgate-info's survey,
// built to WebAssembly), and shows what they found: the console as the
// extractor prints it, one row per stream with a Play button for the page's
// one player, a waveform and a download of the stream's file, and where and
// why a run failed. Where the browser offers a folder picker, a run may
// write its files straight into a folder instead of keeping them. Every rule
// of the format is the C++'s; this script only shows what it reports.
'use strict';

// Rows are shown in blocks of this many (see renderRows).
const kRowsPerBlock = 32;

// The biggest output whose waveform is drawn: decoding takes all of its sound
// into memory at once.
const kMaxWaveformBytes = 32 * 1024 * 1024;
// Slices in which Save all reads the outputs, into the zip or a folder: how
// often its progress moves and a Cancel is heard.
const kSaveSliceBytes = 8 * 1024 * 1024;
// The zip is gathered into Blobs of about this many bytes.
const kZipPartBytes = 16 * 1024 * 1024;
// A zip without its 64-bit extension holds at most this many bytes.
const kMaxZipBytes = 0xffffffff - 64 * 1024 * 1024;
// The folder pickers remember the folder last chosen under this name.
const kFolderPickerId = 'marrowgate-outputs';

const $ = (id) => document.getElementById(id);
const elements = {
  file: $('file'),
  run: $('run'),
  progress: $('progress'),
  progressLabel: $('progress-label'),
  cancel: $('cancel'),
  summary: $('summary'),
  streamsSection: $('streams-section'),
  streams: $('streams'),
  saveAll: $('save-all'),
  console: $('console'),
  skipLink: $('skip-link'),
  totals: $('totals'),
  search: $('search'),
  brokenOnly: $('broken-only'),
  player: $('player'),
  nowPlaying: $('now-playing'),
  folderWay: $('folder-way'),
  extractToFolder: $('extract-to-folder'),
  folderFile: $('folder-file'),
  folderStep: $('folder-step'),
  folderStepText: $('folder-step-text'),
  chooseFolder: $('choose-folder'),
  saving: $('saving'),
  saveProgress: $('save-progress'),
  saveLabel: $('save-label'),
  saveCancel: $('save-cancel'),
};
const workerUrl = URL.createObjectURL(
    new Blob([$('worker-source').textContent], {type: 'text/javascript'}));

// The run in progress or last ended.
let current = null;

function formatBytes(bytes) {
  const units = ['bytes', 'KB', 'MB', 'GB', 'TB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    ++unit;
  }
  return unit === 0 ? `${bytes} bytes` : `${value.toFixed(1)} ${units[unit]}`;
}

function setState(state) {
  document.body.dataset.state = state;
}

// The console gathers lines and shows them once a frame: a run may print
// thousands.
const consoleLines = [];
let consoleFrame = 0;
function printLine(line) {
  consoleLines.push(line);
  if (!consoleFrame) consoleFrame = requestAnimationFrame(flushConsole);
}
function flushConsole() {
  consoleFrame = 0;
  if (consoleLines.length === 0) return;
  elements.console.append(consoleLines.join('\n') + '\n');
  consoleLines.length = 0;
  elements.console.scrollTop = elements.console.scrollHeight;
}

// The headline `text`, then, when given, the extractor's own `line` beside
// it and a sentence of `detail` below.
function setSummary(text, bad, detail, line) {
  elements.summary.textContent = text;
  elements.summary.classList.toggle('bad', bad);
  if (line) {
    const said = document.createElement('span');
    said.className = 'extractor-line';
    said.append(
        ' The extractor: ', Object.assign(document.createElement('code'), {textContent: line}));
    elements.summary.append(said);
  }
  if (detail) {
    const where = document.createElement('span');
    where.className = 'where';
    where.textContent = detail;
    elements.summary.append(where);
  }
}

function reset() {
  for (const url of current ? current.urls : []) URL.revokeObjectURL(url);
  consoleLines.length = 0;
  elements.console.textContent = '';
  for (const block of elements.streams.querySelectorAll('tbody')) block.remove();
  elements.player.pause();
  elements.player.removeAttribute('src');
  elements.nowPlaying.textContent = 'Choose Play on a stream to listen to it.';
  elements.streamsSection.hidden = true;
  elements.skipLink.hidden = true;
  elements.saving.hidden = true;
  setSummary('', false);
}

// Runs the extractor on `file`; its outputs are kept in Blobs, or written
// into `folder` (a FileSystemDirectoryHandle) as the run goes.
function start(file, folder = null) {
  if (current) abandon(current);
  reset();
  elements.folderStep.hidden = true;
  const worker = new Worker(workerUrl);
  current = {
    file,
    folder,
    worker,
    urls: [],
    outputs: [],
    ended: false,
    // Set once the run is being stopped: no more is written, and only the
    // lines the worker printed before are still taken.
    stopping: false,
    // Into a folder: each output's file there by name (see openInFolder),
    // and the writes into them, one after the other.
    folderFiles: new Map(),
    writing: Promise.resolve(),
    save: null,
  };
  const run = current;
  elements.run.hidden = false;
  elements.cancel.disabled = false;
  // The run reads the file once, extracting and surveying it as it goes.
  elements.progress.max = Math.max(file.size, 1);
  showProgress(0);
  setState('running');
  setSummary(`Reading ${file.name}…`, false);
  worker.onmessage = (event) => {
    if (run !== current) return;
    const message = event.data;
    // The extractor's own "Done!" may be in the console of a run cancelled
    // while the page was still busy with its files.
    if (message.type === 'done') run.extracted = true;
    if (run.stopping && message.type !== 'line' && message.type !== 'error') return;
    switch (message.type) {
      case 'line':
      case 'error':  // the extractor prints nothing there but that its console was lost
        printLine(message.line);
        break;
      case 'progress':
        showProgress(message.offset);
        break;
      case 'chunk':
        run.writing = run.writing.then(() => writeChunk(run, message));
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
    if (run !== current || run.stopping) return;
    stoppedUnexpectedly(run, event.message);
  };
  worker.postMessage({file, intoFolder: folder !== null});
}

async function stoppedUnexpectedly(run, why) {
  run.stopping = true;
  stopWorker(run);
  await discardFolderFiles(run);
  if (run !== current) return;
  end(run);
  setSummary(`The extractor stopped unexpectedly: ${why}`, true,
             run.folder ? `None of its files was kept in ${folderName(run.folder)}.` : '');
}

// Lets go of `run` for a new one: stops its worker, its writes into a
// folder and its Save all.
function abandon(run) {
  if (run.save) cancelSave(run.save);
  if (run.ended || run.stopping) return;
  run.stopping = true;
  stopWorker(run);
  discardFolderFiles(run);
}

// Shows how far the run has read into the file.
function showProgress(offset) {
  const size = current.file.size;
  const read = Math.min(offset, size);
  elements.progress.value = read;
  elements.progressLabel.textContent = `Extracting: read ${formatBytes(read)} of ${formatBytes(size)}`;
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
  run.ended = true;
  flushConsole();
  elements.run.hidden = true;
  setState('done');
}

function cancel() {
  const run = current;
  if (!run || run.ended || run.stopping) return;
  run.stopping = true;
  elements.cancel.disabled = true;
  // Lines the worker sent before the Cancel may still wait in the page's
  // queue, and a worker ended at once takes them with it: it is ended after
  // them.
  setTimeout(async () => {
    stopWorker(run);
    await discardFolderFiles(run);
    if (run !== current) return;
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

// How many of the browser's file operations (reading back an output, writing
// or closing a file in a folder) the page has under way at once: each waits
// on the browser, and thousands of outputs one after the other take long.
const kAtOnce = 64;

// Runs `tasks`, functions that return a promise, kAtOnce at a time.
async function atOnce(tasks) {
  let next = 0;
  const runner = async () => {
    while (next < tasks.length) await tasks[next++]();
  };
  await Promise.all(Array.from({length: Math.min(kAtOnce, tasks.length)}, runner));
}

// Whether the browser can still give back `length` bytes of `blob` ending at
// `end`, and they are `expected` when that is given.
async function readsBack(blob, end, length, expected) {
  try {
    const bytes = new Uint8Array(await blob.slice(end - length, end).arrayBuffer());
    if (bytes.length !== length) return false;
    return !expected || bytes.every((byte, i) => byte === expected[expected.length - length + i]);
  } catch (error) {
    // NotReadableError: the browser dropped the Blob, as a private window
    // does once a run has written more than it will hold.
    return false;
  }
}

// The names of the outputs the browser can no longer give back whole: whose
// parts do not add up to their size, whose last bytes do not read back as
// written, or which hold a part of a Blob that reads back no more.
async function unreadableOutputs(outputs) {
  // Whether each Blob the worker made reads back: the outputs are ranges of
  // a few of them.
  const readable = new Map();
  for (const output of outputs) {
    for (const part of output.parts) readable.set(part.blob, false);
  }
  const checks = [];
  for (const blob of readable.keys()) {
    checks.push(async () => {
      readable.set(blob, blob.size === 0 || await readsBack(blob, blob.size, 1, null));
    });
  }
  const failed = new Set();
  for (const output of outputs) {
    checks.push(async () => {
      const length = output.parts.reduce((bytes, part) => bytes + part.end - part.start, 0);
      const last = output.parts[output.parts.length - 1];
      const kept = last ? Math.min(last.end - last.start, output.tail ? output.tail.length : 8) : 0;
      if (length !== output.size ||
          (kept > 0 && !await readsBack(last.blob, last.end, kept, output.tail))) {
        failed.add(output.name);
      }
    });
  }
  await atOnce(checks);
  for (const output of outputs) {
    if (output.parts.some((part) => !readable.get(part.blob))) failed.add(output.name);
  }
  return outputs.filter((output) => failed.has(output.name)).map((output) => output.name);
}

// The names in `folder` now, so that a file dropped unfinished under a name
// the folder did not hold leaves no empty file behind.
async function namesIn(folder) {
  const names = new Set();
  for await (const name of folder.keys()) names.add(name);
  return names;
}

// An output's file in `folder`, which held `names` (see namesIn): opened
// with a writable whose bytes the browser keeps aside and puts in place
// only when it is closed, so that a file of that name already there is
// replaced whole or not at all.
async function openInFolder(folder, names, name) {
  const created = !names.has(name);
  const handle = await folder.getFileHandle(name, {create: true});
  try {
    return {name, handle, created, writable: await handle.createWritable()};
  } catch (error) {
    if (created) await folder.removeEntry(name).catch(() => {});
    throw error;
  }
}

// Drops `file` (see openInFolder) unfinished: its writable is aborted, and
// the folder is left as it was before.
async function discardInFolder(folder, file) {
  await file.writable.abort().catch(() => {});
  if (file.created) await folder.removeEntry(file.name).catch(() => {});
}

// How the page names `folder`, the user's.
function folderName(folder) {
  return `the folder ${folder.name}`;
}

// What went wrong with a file in a folder, in plain words.
function folderTroubleText(error) {
  const plain = {
    QuotaExceededError: 'the disk, or the browser\'s share of it, is full',
    NotAllowedError: 'the browser no longer allows writing into that folder',
    NotFoundError: 'the folder or the file was removed meanwhile',
    NoModificationAllowedError: 'another program holds the file',
    InvalidModificationError: 'the file was changed meanwhile',
    TypeError: 'the folder does not accept that name',
  }[error && error.name];
  return plain || `the browser said: ${error && error.message || error}`;
}

// The file of output `name` in `run`'s folder, opened when first asked for.
async function folderFileOf(run, name) {
  if (!run.folderNames) run.folderNames = namesIn(run.folder);
  let file = run.folderFiles.get(name);
  if (!file) {
    file = await openInFolder(run.folder, await run.folderNames, name);
    run.folderFiles.set(name, file);
  }
  return file;
}

// Writes a Blob the worker made into the files of `run`'s folder: each of
// its ranges at the end of the output it belongs to, or a cut of an output
// back to a size. Outputs are written at once, each one's ranges in order.
// The Blob is let go once written.
async function writeChunk(run, chunk) {
  const steps = new Map();
  for (const step of chunk.cut ? [chunk.cut] : chunk.ranges) {
    if (!steps.has(step.name)) steps.set(step.name, []);
    steps.get(step.name).push(step);
  }
  await atOnce([...steps].map(([name, list]) => async () => {
    for (const step of list) {
      if (run.stopping || run.ended) return;
      try {
        const file = await folderFileOf(run, name);
        if (chunk.cut) {
          await file.writable.truncate(step.size);
        } else {
          const whole = step.start === 0 && step.end === chunk.blob.size;
          await file.writable.write(whole ? chunk.blob : chunk.blob.slice(step.start, step.end));
        }
      } catch (error) {
        if (!run.stopping && !run.ended) failWriting(run, name, error);
        return;
      }
    }
  }));
}

// Stops `run` when its folder would not take `name`: nothing of it is kept.
async function failWriting(run, name, error) {
  run.stopping = true;
  stopWorker(run);
  await discardFolderFiles(run);
  if (run !== current) return;
  end(run);
  const folder = folderName(run.folder);
  setSummary(
      `${name} could not be written into ${folder}: ${folderTroubleText(error)}.`, true,
      `The extraction was stopped, and none of its files was kept in ${folder}; files of the ` +
          'same names there before are as they were.');
}

// Drops every file `run` was writing into its folder, once the write in
// hand has ended (never called from within a write).
async function discardFolderFiles(run) {
  if (!run.folder) return;
  await run.writing;
  const files = [...run.folderFiles.values()];
  run.folderFiles.clear();
  await Promise.all(files.map((file) => discardInFolder(run.folder, file)));
}

// At the end of a run into a folder: makes the outputs never written (the
// extractor made them, empty), closes every file, which puts it in place,
// and checks that each holds as many bytes as the extractor wrote, ending
// in its last bytes. Each output is then read from its file. Returns what
// went wrong, as blobTrouble does, or null.
async function finishInFolder(run, outputs) {
  const folder = run.folder;
  // By output, so that the first one named is the first in order.
  const failures = [];
  const tasks = outputs.map((output, index) => async () => {
    const fail = (name, why) => failures[index] = {name, why};
    try {
      const file = await folderFileOf(run, output.name);
      await file.writable.close();
      file.closed = true;
      const written = await file.handle.getFile();
      const tail = output.tail || new Uint8Array(0);
      if (written.size !== output.size) {
        fail(output.name,
             `it holds ${plural(written.size, 'byte')} where the extractor wrote ${output.size}`);
      } else if (tail.length > 0 && !await readsBack(written, written.size, tail.length, tail)) {
        fail(output.name, 'its last bytes are not the ones the extractor wrote');
      } else {
        output.blob = written;
      }
    } catch (error) {
      fail(output.name, folderTroubleText(error));
    }
  });
  await atOnce(tasks);
  // Files a failed close left unfinished are dropped.
  const unfinished = [...run.folderFiles.values()].filter((file) => !file.closed);
  await Promise.all(unfinished.map((file) => discardInFolder(folder, file)));
  run.folderFiles.clear();
  const failed = failures.filter(Boolean);
  if (failed.length === 0) return null;
  const first = failed[0];
  return {
    text: `The folder ${folder.name} did not take the extracted files whole: ` +
        `${failed.length} of ${plural(outputs.length, 'file')} there ` +
        `${failed.length === 1 ? 'is' : 'are'} not what the extractor wrote, so none is offered.`,
    detail: `${first.name}: ${first.why}. Make room, or choose another folder, and extract ` +
        'the container again.',
  };
}

// Why the browser no longer holds `outputs`, kept in Blobs, as a headline
// and a sentence of advice; null when every one reads back.
async function blobTrouble(outputs) {
  const unreadable = await unreadableOutputs(outputs);
  if (unreadable.length === 0) return null;
  return {
    text: `The browser did not keep the extracted files: ` +
        `${unreadable.length} of ${plural(outputs.length, 'file')} ` +
        'can no longer be read, so none is offered.',
    detail: 'This happens in a private window, which holds only so much, after a large ' +
        'container. Open this page in a normal window (not a private one) and ' +
        'extract the container again' +
        (window.showDirectoryPicker ?
             ', or choose Extract into a folder, which writes the files into a folder as ' +
                 'the run goes.' :
             '.'),
  };
}

async function finish(run, message) {
  if (run !== current || run.ended || run.stopping) return;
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
  if (run !== current || run.ended || run.stopping) return;
  end(run);
  if (trouble) {
    run.outputs = [];
    setSummary(trouble.text, true, trouble.detail);
    return;
  }
  if (!report) {
    setSummary(`${run.file.name} could not be read.`, true);
    return;
  }
  const outcome = report.outcome;
  const accepted = report.streams.reduce((records, stream) => records + stream.records, 0);
  const name = run.file.name;
  if (outcome.exitStatus === 0) {
    setSummary(
        `Done: ${plural(outputs.length, 'stream')} extracted from ${name}` +
            (run.folder ? ` into ${folderName(run.folder)}.` : '.'),
        false);
  } else if (report.inputBytes === 0) {
    setSummary(
        `${name} is empty: it holds no stream, so no file is offered.`, true,
        outputs.length > 0 ? `The ${outputs[0].name} the extractor began stays empty.` : '',
        outcome.message);
  } else if (accepted === 0) {
    setSummary(
        `${name} is not a media stream container: the extractor accepts none of its ` +
            'records, so no file is offered.',
        true, outputs.length > 0 ? `The ${outputs[0].name} the extractor began stays empty.` : '',
        outcome.message);
  } else {
    setSummary(
        whatBroke(report), true,
        'The stream the run stopped on is marked broken; the others it cut off before ' +
            'their end are marked incomplete. Each keeps the records accepted before ' +
            'the stop' +
            (run.folder ? `, and is in ${folderName(run.folder)} as the extractor left it.` :
                          '.'),
        outcome.message);
  }
  run.report = report;
  if (accepted > 0) showStreams(run, report, outcome.exitStatus !== 0);
}

function plural(count, noun) {
  return `${count} ${noun}${count === 1 ? '' : 's'}`;
}

function hex(id) {
  return `0x${id.toString(16)}`;
}

// Counts and offsets as people read them: 11,563. One formatter for all:
// toLocaleString makes one each call, which thousands of rows feel.
const kNumbers = new Intl.NumberFormat('en-US');
function readableNumber(offset) {
  return kNumbers.format(offset);
}

// What stopped the run, in plain words, from the survey's outcome: which
// stream, what was wrong with it and where in the file the run stopped.
function whatBroke(report) {
  const outcome = report.outcome;
  const stream = outcome.streamId !== null ? `stream ${hex(outcome.streamId)}` : 'a stream';
  const Stream = stream[0].toUpperCase() + stream.slice(1);
  const at = outcome.recordOffset !== null ?
      `extraction stopped at byte ${readableNumber(outcome.recordOffset)}` :
      `extraction stopped at the end of the file, byte ${readableNumber(report.inputBytes)}`;
  switch (outcome.kind) {
    case 'badSequence': {
      const expected = outcome.expectedSequence;
      const found = outcome.foundSequence;
      if (found === expected + 1) return `${Stream} is missing record ${expected}; ${at}.`;
      if (found > expected) {
        return `${Stream} is missing records ${expected} to ${found - 1}; ${at}.`;
      }
      return `${Stream} has record ${found} again where record ${expected} was due; ${at}.`;
    }
    case 'recordAfterLast':
      return `${Stream} has a record after its last one; ${at}.`;
    case 'firstFlagInMiddle':
      return `A record in the middle of ${stream} is marked as its first; ${at}.`;
    case 'firstFlagMissing':
      return `The first record of ${stream} is not marked as its first; ${at}.`;
    case 'payloadTooLarge':
      return `A record of ${stream} is too large for an Ogg page; ${at}.`;
    case 'streamNotKnown':
      return `A record belongs to ${stream}, which never began; ${at}.`;
    case 'streamAlreadyKnown':
      return `A new stream has the id of the earlier ${stream}; ${at}.`;
    case 'endedUnidentified':
      return `The file ends before its last stream could be identified; ${at}.`;
    case 'streamIncomplete':
      return `The file ends before ${stream} is complete; ${at}.`;
    default:
      return `The extractor stopped: ${outcome.message}`;
  }
}

// One Blob of `output`, made from its parts (ranges of the Blobs the worker
// made, see blob_fs.js) when first needed: making thousands at once would
// keep the page busy for seconds.
function blobOf(output) {
  if (!output.blob) {
    const slices = output.parts.map(
        (part) => part.start === 0 && part.end === part.blob.size ? part.blob
                                                                  : part.blob.slice(part.start, part.end));
    output.blob = slices.length === 1 ? slices[0] : new Blob(slices);
  }
  return output.blob;
}

// The blob: URL of `output`, kept until the next run.
function urlOf(run, output) {
  if (!output.url) {
    output.url = URL.createObjectURL(blobOf(output));
    run.urls.push(output.url);
  }
  return output.url;
}

function cell(row, label, text, className) {
  const td = document.createElement('td');
  td.dataset.label = label;
  if (className) td.className = className;
  if (text !== undefined) td.textContent = text;
  row.append(td);
  return td;
}

// `name` with a line break allowed after each "_" and ".": a long name
// wraps between its parts, never inside one (a part wider than its cell
// scrolls).
function breakableName(name) {
  const pieces = [];
  for (const part of name.split(/(?<=[_.])/)) {
    if (pieces.length > 0) pieces.push(document.createElement('wbr'));
    pieces.push(part);
  }
  return pieces;
}

// Codecs the browser's <audio> plays from an Ogg file.
const kPlayableCodecs = new Set(['vorbis', 'opus', 'flac']);

// Shows a row per stream: the entries of `run.rows`, each made into a <tr>
// once, are what the search, the filter and the sort order choose from.
function showStreams(run, report, failed) {
  run.rows = [];
  report.streams.forEach((stream, index) => {
    const output = run.outputs[index];
    if (!output) return;
    const state = rowState(report, stream, failed);
    const streamId = stream.streamId === null ? '' : hex(stream.streamId);
    run.rows.push({
      index,
      stream,
      output,
      state,
      element: null,
      // What the search looks in, and what each column sorts by.
      text: `${output.name} ${streamId} ${stream.codec}`.toLowerCase(),
      keys: {
        name: index,
        streamId: stream.streamId === null ? -1 : stream.streamId,
        codec: stream.codec,
        sampleRate: stream.sampleRate === null ? -1 : stream.sampleRate,
        channels: stream.channels === null ? -1 : stream.channels,
        records: stream.records,
        duration: stream.durationSeconds === null ? -1 : stream.durationSeconds,
        size: output.size,
      },
    });
  });
  run.sort = {key: null, ascending: true};
  elements.search.value = '';
  elements.brokenOnly.checked = false;
  elements.brokenOnly.parentElement.hidden = !failed;
  // Shown first: the rows are measured as they are put in.
  elements.streamsSection.hidden = false;
  renderRows(run);
  elements.skipLink.hidden = false;
  elements.saveAll.disabled = run.outputs.length === 0;
}

// The <tr> of `entry`, made when first shown.
function rowOf(run, entry) {
  if (entry.element) return entry.element;
  const {stream, output, state} = entry;
  const row = document.createElement('tr');
  row.dataset.state = state;
  if (stream.streamId !== null) row.dataset.streamId = hex(stream.streamId);

  // The link gets its file's URL when it is used.
  const link = document.createElement('a');
  link.href = '#';
  link.download = output.name;
  link.append(...breakableName(output.name));
  link.addEventListener('click', () => {
    link.href = urlOf(run, output);
  });
  const outputCell = cell(row, 'Output', undefined);
  outputCell.append(Object.assign(document.createElement('div'), {className: 'name'}));
  outputCell.firstChild.append(link);
  if (state !== 'complete') {
    outputCell.append(Object.assign(document.createElement('span'), {
      className: 'state',
      textContent: state === 'broken' ? 'broken: the run stopped here' :
                                        'incomplete: cut off by the stop',
    }));
  }
  cell(row, 'Stream', stream.streamId === null ? '-' : hex(stream.streamId));
  cell(row, 'Codec', stream.codec);
  cell(row, 'Rate', stream.sampleRate === null ? '-' : `${stream.sampleRate} Hz`, 'number');
  cell(row, 'Channels', stream.channels === null ? '-' : String(stream.channels), 'number');
  cell(row, 'Records', recordsText(run.report, stream, state), 'number');
  cell(
      row, 'Duration',
      stream.durationSeconds === null ? '-' : `${stream.durationSeconds.toFixed(3)} s`, 'number');
  cell(row, 'Size', formatBytes(output.size), 'number');
  const listen = cell(row, 'Listen');
  if (kPlayableCodecs.has(stream.codec)) {
    const play = document.createElement('button');
    play.type = 'button';
    play.className = 'play';
    play.textContent = 'Play';
    play.setAttribute('aria-label', `Play ${output.name}`);
    play.addEventListener('click', () => playOutput(run, output));
    listen.append(play);
  } else {
    listen.append(Object.assign(
        document.createElement('span'), {className: 'note', textContent: 'cannot play'}));
  }
  const picture = cell(row, 'Waveform');
  if (kPlayableCodecs.has(stream.codec)) {
    // The picture is drawn when the row is first seen.
    row.load = () => {
      row.load = null;
      queueWaveform(run, picture, output);
    };
  } else {
    picture.append(Object.assign(
        document.createElement('span'), {className: 'note', textContent: 'no picture'}));
  }
  entry.element = row;
  return row;
}

// Plays `output` in the page's one player.
function playOutput(run, output) {
  const url = urlOf(run, output);
  elements.player.src = url;
  elements.nowPlaying.textContent = `Playing ${output.name}`;
  elements.player.play().catch((error) => {
    // Another stream chosen since stops this one with an AbortError.
    if (error.name === 'AbortError' || elements.player.src !== url) return;
    elements.nowPlaying.textContent = `${output.name} cannot be played here.`;
  });
}

// The rows the search and the filter leave, in the chosen order.
function shownRows(run) {
  const words = elements.search.value.trim().toLowerCase().split(/\s+/).filter(Boolean);
  const brokenOnly = elements.brokenOnly.checked;
  const rows = run.rows.filter(
      (entry) => (!brokenOnly || entry.state !== 'complete') &&
          words.every((word) => entry.text.includes(word)));
  const {key, ascending} = run.sort;
  if (key) {
    rows.sort((a, b) => {
      const x = a.keys[key];
      const y = b.keys[key];
      const order = x < y ? -1 : x > y ? 1 : a.index - b.index;
      return ascending ? order : -order;
    });
  }
  return rows;
}

// How far beyond the window, above and below, rows are kept made.
const kRowsMargin = '1200px 0px';
// The height of a row, as last measured, for the blocks not yet made, and
// the guess before any was.
let rowHeight = 0;
const kGuessedRowHeight = 64;

// Puts the shown rows into the table, in blocks of kRowsPerBlock, each a
// <tbody>. A block holds its rows only while it is in or near the window,
// and otherwise one empty row of the same height: a container may hold
// thousands of streams, and a table of them all costs the browser every
// frame. A row's waveform is drawn when it is first made.
function renderRows(run) {
  if (run.observer) run.observer.disconnect();
  const observer = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (entry.isIntersecting) {
        fillBlock(run, entry.target);
      } else {
        emptyBlock(entry.target);
      }
    }
  }, {rootMargin: kRowsMargin});
  run.observer = observer;
  for (const block of elements.streams.querySelectorAll('tbody')) block.remove();
  const rows = shownRows(run);
  const blocks = document.createDocumentFragment();
  for (let first = 0; first < rows.length; first += kRowsPerBlock) {
    const block = document.createElement('tbody');
    block.entries = rows.slice(first, first + kRowsPerBlock);
    block.filled = false;
    blocks.append(block);
  }
  elements.streams.append(blocks);
  [...elements.streams.tBodies].forEach((block, index) => {
    if (index === 0) {
      // The first block is made at once: it is the one in view, and its
      // rows' height is the others' guess.
      fillBlock(run, block);
      if (rowHeight === 0) {
        rowHeight =
            block.getBoundingClientRect().height / block.entries.length || kGuessedRowHeight;
      }
    } else {
      block.filled = true;
      emptyBlock(block, block.entries.length * rowHeight);
    }
    observer.observe(block);
  });
  for (const th of elements.streams.querySelectorAll('th[data-key]')) {
    if (th.dataset.key === run.sort.key) {
      th.setAttribute('aria-sort', run.sort.ascending ? 'ascending' : 'descending');
    } else {
      th.removeAttribute('aria-sort');
    }
  }
  const bytes = (list) => list.reduce((total, entry) => total + entry.output.size, 0);
  const all = `${plural(run.rows.length, 'stream')}, ${formatBytes(bytes(run.rows))}`;
  elements.totals.textContent = rows.length === run.rows.length ?
      all :
      `Showing ${rows.length} of ${all} (${formatBytes(bytes(rows))} shown)`;
}

// Puts the rows of `block` into it.
function fillBlock(run, block) {
  if (block.filled) return;
  block.filled = true;
  const rows = block.entries.map((entry) => rowOf(run, entry));
  block.replaceChildren(...rows);
  for (const row of rows) {
    if (row.load) row.load();
  }
}

// The columns of the stream table, as its head has them.
function columnCount() {
  return document.querySelectorAll('#streams thead th').length;
}

// Takes the rows of `block` out, leaving an empty row of their height
// (`height`, or as they stand), unless one of them has the focus.
function emptyBlock(block, height) {
  if (!block.filled || block.contains(document.activeElement)) return;
  const standing = height === undefined ? block.getBoundingClientRect().height : height;
  if (height === undefined && block.entries.length > 0) rowHeight = standing / block.entries.length;
  block.filled = false;
  const cell = document.createElement('td');
  cell.colSpan = columnCount();
  cell.style.height = `${standing}px`;
  const row = document.createElement('tr');
  row.className = 'pending';
  row.setAttribute('aria-hidden', 'true');
  row.append(cell);
  block.replaceChildren(row);
}

// Sorts by the column whose header was chosen: ascending first, then the
// other way.
function sortBy(key) {
  const run = current;
  if (!run || !run.rows) return;
  run.sort = {key, ascending: run.sort.key === key ? !run.sort.ascending : true};
  renderRows(run);
}

// 'broken' for the stream the run stopped on, 'incomplete' for the others
// it left without their last page, 'complete' for the rest.
function rowState(report, stream, failed) {
  if (!failed) return 'complete';
  const outcome = report.outcome;
  if (stream.streamId !== null && stream.streamId === outcome.streamId) return 'broken';
  return stream.complete ? 'complete' : 'incomplete';
}

// The records of `stream` its output keeps; of the broken stream, also those
// the run read, the one it stopped at among them.
function recordsText(report, stream, state) {
  const kept = readableNumber(stream.records);
  const outcome = report.outcome;
  // A stream id met again belongs to a new stream: the record read is not this one's.
  if (state !== 'broken' || outcome.recordOffset === null ||
      outcome.kind === 'streamAlreadyKnown') {
    return kept;
  }
  return `${kept} of ${readableNumber(stream.records + 1)} read`;
}

// Waveforms waiting to be drawn, one at a time: decoding takes the
// browser's time, and a list scrolled fast must not wait for every row it
// passed.
const waveformQueue = [];
let drawingWaveforms = false;
async function queueWaveform(run, container, output) {
  waveformQueue.push({run, container, output});
  if (drawingWaveforms) return;
  drawingWaveforms = true;
  while (waveformQueue.length > 0) {
    // The latest rows seen first: they are the ones in view.
    const next = waveformQueue.pop();
    if (next.run === current) await drawWaveform(next.container, next.output);
  }
  drawingWaveforms = false;
}

// Decodes `output` with Web Audio and draws its sound, the loudest and
// softest sample of each column, into a canvas in `container`.
async function drawWaveform(container, output) {
  if (output.size > kMaxWaveformBytes) {
    container.innerHTML = '<span class="note">too long to draw</span>';
    return;
  }
  const canvas = document.createElement('canvas');
  canvas.width = 384;
  canvas.height = 96;
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', `Waveform of ${output.name}`);
  container.append(canvas);
  let sound;
  try {
    const context = new OfflineAudioContext(1, 1, 48000);
    sound = await context.decodeAudioData(await blobOf(output).arrayBuffer());
  } catch (error) {
    canvas.replaceWith(Object.assign(document.createElement('span'),
                                     {className: 'note', textContent: 'cannot be decoded'}));
    return;
  }
  const samples = sound.getChannelData(0);
  const graphics = canvas.getContext('2d');
  const middle = canvas.height / 2;
  graphics.fillStyle = getComputedStyle(document.documentElement).getPropertyValue('--wave');
  const perColumn = Math.max(1, Math.floor(samples.length / canvas.width));
  for (let x = 0; x < canvas.width; ++x) {
    let low = 1;
    let high = -1;
    const first = x * perColumn;
    for (let i = first; i < first + perColumn && i < samples.length; ++i) {
      low = Math.min(low, samples[i]);
      high = Math.max(high, samples[i]);
    }
    if (high < low) break;
    graphics.fillRect(x, middle - high * middle, 1, Math.max(1, (high - low) * middle));
  }
  canvas.dataset.drawn = 'true';
}

// Saves every output: into a folder the user picks where the browser offers
// that, otherwise as one zip of them all, with its progress and a Cancel.
async function saveAll() {
  const run = current;
  if (!run || run.outputs.length === 0 || run.save) return;
  let folder = null;
  if (window.showDirectoryPicker) {
    try {
      folder = await window.showDirectoryPicker({id: kFolderPickerId, mode: 'readwrite'});
    } catch (error) {
      // AbortError: the picker was closed without a choice.
      if (error.name !== 'AbortError' && run === current) {
        setSummary(`Saving failed: ${folderTroubleText(error)}.`, true);
      }
      return;
    }
    if (run !== current || run.save) return;
  }
  const save = {
    cancelled: false,
    // The file in a folder being written, which a Cancel aborts.
    file: null,
    total: run.outputs.reduce((bytes, output) => bytes + output.size, 0),
    bytes: 0,
  };
  run.save = save;
  showSaving(save, true);
  let said;
  try {
    said = folder ? await saveIntoFolder(run, save, folder) : await saveAsZip(run, save);
  } catch (error) {
    said = {text: `Saving failed: ${error.message}`, bad: true};
  }
  run.save = null;
  if (run !== current) return;
  showSaving(save, false);
  setSummary(said.text, said.bad);
}

// Shows the progress of `save`, or hides it once `saving` is false; the
// focus follows the button that stands for it.
function showSaving(save, saving) {
  const focused = document.activeElement;
  elements.saving.hidden = !saving;
  elements.saveAll.disabled = saving;
  if (saving && focused === elements.saveAll) elements.saveCancel.focus();
  if (!saving && (focused === elements.saveCancel || focused === document.body)) {
    elements.saveAll.focus();
  }
  savedBytes(save, 0);
}

// Counts `bytes` more of `save` as saved.
function savedBytes(save, bytes) {
  save.bytes += bytes;
  elements.saveProgress.max = Math.max(save.total, 1);
  elements.saveProgress.value = save.bytes;
  elements.saveLabel.textContent =
      `Saving: ${formatBytes(save.bytes)} of ${formatBytes(save.total)}`;
}

function cancelSave(save) {
  save.cancelled = true;
  // Aborted, the file being written is never put in place.
  if (save.file) save.file.writable.abort().catch(() => {});
}

// Writes each output into `folder`, one after the other, in slices.
// Returns what the summary says.
async function saveIntoFolder(run, save, folder) {
  const count = run.outputs.length;
  const names = await namesIn(folder);
  let saved = 0;
  for (const output of run.outputs) {
    if (save.cancelled) break;
    let file = null;
    try {
      file = await openInFolder(folder, names, output.name);
      save.file = file;
      const blob = blobOf(output);
      for (let offset = 0; offset < blob.size && !save.cancelled; offset += kSaveSliceBytes) {
        await file.writable.write(blob.slice(offset, offset + kSaveSliceBytes));
        savedBytes(save, Math.min(kSaveSliceBytes, blob.size - offset));
      }
      if (save.cancelled) {
        await discardInFolder(folder, file);
        break;
      }
      await file.writable.close();
      ++saved;
    } catch (error) {
      if (file) await discardInFolder(folder, file);
      if (!save.cancelled) {
        return {
          text: `${output.name} could not be saved into ${folderName(folder)}: ` +
              `${folderTroubleText(error)}. ${savedOf(saved, count)} before it; it was not kept.`,
          bad: true,
        };
      }
    } finally {
      save.file = null;
    }
  }
  if (saved < count) {
    return {
      text: `Saving cancelled: ${savedOf(saved, count)} into ${folderName(folder)}; the ` +
          'one being written was dropped unfinished.',
      bad: true,
    };
  }
  return {
    text: `Saved ${plural(count, 'file')} (${formatBytes(save.total)}) into ` +
        `${folderName(folder)}.`,
    bad: false,
  };
}

// "1 of 3 files was saved", "2 of 3 files were saved".
function savedOf(saved, count) {
  return `${saved} of ${plural(count, 'file')} ${saved === 1 ? 'was' : 'were'} saved`;
}

// Gathers every output into one zip, offered as a download; a cancelled one
// is dropped unmade. Returns what the summary says.
async function saveAsZip(run, save) {
  if (save.total > kMaxZipBytes) {
    throw new Error('the streams are too large for one zip; save them one by one');
  }
  const cancelled = {text: 'Saving cancelled: no zip was made.', bad: true};
  const blobs = [];
  let parts = [];
  let partBytes = 0;
  let failure = null;
  const zip = new fflate.Zip((error, chunk) => {
    if (error) {
      failure = error;
      return;
    }
    parts.push(chunk);
    partBytes += chunk.length;
    if (partBytes >= kZipPartBytes) {
      blobs.push(new Blob(parts));
      parts = [];
      partBytes = 0;
    }
  });
  for (const output of run.outputs) {
    // The streams are compressed already: they are stored as they are.
    const entry = new fflate.ZipPassThrough(output.name);
    zip.add(entry);
    const blob = blobOf(output);
    if (blob.size === 0) entry.push(new Uint8Array(0), true);
    for (let offset = 0; offset < blob.size; offset += kSaveSliceBytes) {
      const slice = blob.slice(offset, offset + kSaveSliceBytes);
      const bytes = new Uint8Array(await slice.arrayBuffer());
      if (save.cancelled) return cancelled;
      entry.push(bytes, offset + kSaveSliceBytes >= blob.size);
      savedBytes(save, bytes.length);
    }
  }
  if (save.cancelled) return cancelled;
  zip.end();
  if (failure) throw failure;
  blobs.push(new Blob(parts));
  const url = URL.createObjectURL(new Blob(blobs, {type: 'application/zip'}));
  run.urls.push(url);
  const link = document.createElement('a');
  link.href = url;
  link.download = `${run.file.name}.zip`;
  document.body.append(link);
  link.click();
  link.remove();
  return {
    text: `Saved ${plural(run.outputs.length, 'file')} (${formatBytes(save.total)}) ` +
        `in one zip, ${link.download}, as a download.`,
    bad: false,
  };
}

// Extract into a folder: the container is chosen, then the folder.
async function chooseFolderFor(file) {
  let folder;
  try {
    folder = await window.showDirectoryPicker({id: kFolderPickerId, mode: 'readwrite'});
  } catch (error) {
    if (error.name === 'SecurityError') {
      // A browser shows a picker only just after a click, and choosing the
      // container may have taken longer: one more click.
      elements.folderStepText.textContent = `Now choose the folder for the files of ${file.name}.`;
      elements.folderStep.hidden = false;
      elements.folderStep.file = file;
      elements.chooseFolder.focus();
    } else if (error.name !== 'AbortError') {
      setSummary(`The folder could not be opened: ${folderTroubleText(error)}.`, true);
    }
    return;
  }
  start(file, folder);
}

elements.file.addEventListener('change', () => {
  if (elements.file.files.length > 0) start(elements.file.files[0]);
  elements.file.value = '';
});
elements.cancel.addEventListener('click', cancel);
elements.saveAll.addEventListener('click', saveAll);
elements.saveCancel.addEventListener('click', () => {
  if (current && current.save) cancelSave(current.save);
});
// Where the browser offers no folder picker (Firefox, Safari, phones) a run
// keeps its files in the page, as ever.
elements.folderWay.hidden = !window.showDirectoryPicker;
elements.extractToFolder.addEventListener('click', () => elements.folderFile.click());
elements.folderFile.addEventListener('change', () => {
  const file = elements.folderFile.files[0];
  elements.folderFile.value = '';
  if (file) chooseFolderFor(file);
});
elements.chooseFolder.addEventListener('click', () => chooseFolderFor(elements.folderStep.file));
elements.search.addEventListener('input', () => {
  if (current && current.rows) renderRows(current);
});
elements.brokenOnly.addEventListener('change', () => {
  if (current && current.rows) renderRows(current);
});
for (const th of elements.streams.querySelectorAll('th[data-key]')) {
  th.querySelector('button').addEventListener('click', () => sortBy(th.dataset.key));
}
// The skip link moves the focus to the streams' heading, past the controls.
elements.skipLink.addEventListener('click', (event) => {
  event.preventDefault();
  $('streams-heading').focus();
});

// A container dropped anywhere on the page is opened.
let dragDepth = 0;
document.addEventListener('dragenter', (event) => {
  event.preventDefault();
  if (++dragDepth === 1) document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => {
  if (--dragDepth === 0) document.body.classList.remove('dragging');
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  document.body.classList.remove('dragging');
  const files = event.dataTransfer.files;
  if (files.length > 0) start(files[0]);
});
