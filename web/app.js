// The page around the extractor: takes a container from the file picker or
// a drop, runs it in a worker (the extractor and marrowgate-info's survey,
// built to WebAssembly), and shows what they found: the console as the
// extractor prints it, one row per stream with a Play button for the page's
// one player, a waveform and a download of the stream's file, and where and
// why a run failed. Every rule of the
// format is the C++'s; this script only shows what it reports.
'use strict';

// Rows are shown in blocks of this many (see renderRows).
const kRowsPerBlock = 32;

// The biggest output whose waveform is drawn: decoding takes all of its sound
// into memory at once.
const kMaxWaveformBytes = 32 * 1024 * 1024;
// Slices in which Save all reads the outputs into the zip.
const kZipSliceBytes = 8 * 1024 * 1024;
// The zip is gathered into Blobs of about this many bytes.
const kZipPartBytes = 16 * 1024 * 1024;
// A zip without its 64-bit extension holds at most this many bytes.
const kMaxZipBytes = 0xffffffff - 64 * 1024 * 1024;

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
  setSummary('', false);
}

function start(file) {
  if (current && current.worker) current.worker.terminate();
  reset();
  const worker = new Worker(workerUrl);
  current = {file, worker, urls: [], outputs: [], ended: false};
  const run = current;
  elements.run.hidden = false;
  // The run reads the file once, extracting and surveying it as it goes.
  elements.progress.max = Math.max(file.size, 1);
  showProgress(0);
  setState('running');
  setSummary(`Reading ${file.name}…`, false);
  worker.onmessage = (event) => {
    if (run !== current) return;
    const message = event.data;
    switch (message.type) {
      case 'line':
      case 'error':  // the extractor prints nothing there but that its console was lost
        printLine(message.line);
        break;
      case 'progress':
        showProgress(message.offset);
        break;
      case 'done':
        finish(run, message);
        break;
      case 'failed':
        end(run);
        setSummary(`The extractor stopped unexpectedly: ${message.message}`, true);
        break;
    }
  };
  worker.onerror = (event) => {
    if (run !== current) return;
    end(run);
    setSummary(`The extractor stopped unexpectedly: ${event.message}`, true);
  };
  worker.postMessage({file});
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
  if (!current || current.ended) return;
  end(current);
  setSummary(`Cancelled: nothing of ${current.file.name} was kept.`, true);
  // The button that had the focus is gone: the focus goes back to where a
  // new run begins.
  elements.file.focus();
}

// How many of each output's bytes, and of each Blob behind them, are read
// back at once while checking them.
const kChecksAtOnce = 64;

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
  for (let i = 0; i < checks.length; i += kChecksAtOnce) {
    await Promise.all(checks.slice(i, i + kChecksAtOnce).map((check) => check()));
  }
  for (const output of outputs) {
    if (output.parts.some((part) => !readable.get(part.blob))) failed.add(output.name);
  }
  return outputs.filter((output) => failed.has(output.name)).map((output) => output.name);
}

async function finish(run, message) {
  stopWorker(run);
  const report = message.report;
  const outputs = message.outputs;
  run.outputs = outputs;
  run.memoryBytes = message.memoryBytes;
  // Before the page says what it offers, every output must read back: a
  // browser may drop Blobs it said it made.
  elements.progress.removeAttribute('value');
  elements.progressLabel.textContent = 'Checking the extracted files';
  setSummary(`Checking the files extracted from ${run.file.name}…`, false);
  const unreadable = await unreadableOutputs(outputs);
  if (run !== current || run.ended) return;
  end(run);
  if (unreadable.length > 0) {
    run.outputs = [];
    setSummary(
        `The browser did not keep the extracted files: ` +
            `${unreadable.length} of ${plural(outputs.length, 'file')} ` +
            'can no longer be read, so none is offered.',
        true,
        'This happens in a private window, which holds only so much, after a large ' +
            'container. Open this page in a normal window (not a private one) and ' +
            'extract the container again.');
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
    setSummary(`Done: ${plural(outputs.length, 'stream')} extracted from ${name}.`, false);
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
            'the stop.',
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
  const message = outcome.message;
  const stream = outcome.streamId !== null ? `stream ${hex(outcome.streamId)}` : 'a stream';
  const Stream = stream[0].toUpperCase() + stream.slice(1);
  const at = outcome.recordOffset !== null ?
      `extraction stopped at byte ${readableNumber(outcome.recordOffset)}` :
      `extraction stopped at the end of the file, byte ${readableNumber(report.inputBytes)}`;
  if (outcome.expectedSequence !== null) {
    const expected = outcome.expectedSequence;
    const found = outcome.foundSequence;
    if (found === expected + 1) return `${Stream} is missing record ${expected}; ${at}.`;
    if (found > expected) {
      return `${Stream} is missing records ${expected} to ${found - 1}; ${at}.`;
    }
    return `${Stream} has record ${found} again where record ${expected} was due; ${at}.`;
  }
  if (message === 'Payload after end of stream!') {
    return `${Stream} has a record after its last one; ${at}.`;
  }
  if (message === 'First flag set but seqno > 0') {
    return `A record in the middle of ${stream} is marked as its first; ${at}.`;
  }
  if (message === 'First flag not set on seqno == 0') {
    return `The first record of ${stream} is not marked as its first; ${at}.`;
  }
  if (message.startsWith('Payload too large')) {
    return `A record of ${stream} is too large for an Ogg page; ${at}.`;
  }
  if (/^Stream 0x[0-9a-f]+ not known$/.test(message)) {
    return `A record belongs to ${stream}, which never began; ${at}.`;
  }
  if (/^Stream 0x[0-9a-f]+ already known$/.test(message)) {
    return `A new stream has the id of the earlier ${stream}; ${at}.`;
  }
  if (message === 'Stream ended unidentified') {
    return `The file ends before its last stream could be identified; ${at}.`;
  }
  if (/^Stream 0x[0-9a-f]+ incomplete!$/.test(message)) {
    return `The file ends before ${stream} is complete; ${at}.`;
  }
  return `The extractor stopped: ${message}`;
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
  link.textContent = output.name;
  link.addEventListener('click', () => {
    link.href = urlOf(run, output);
  });
  const outputCell = cell(row, 'Output', undefined);
  outputCell.append(link);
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

// Takes the rows of `block` out, leaving an empty row of their height
// (`height`, or as they stand), unless one of them has the focus.
function emptyBlock(block, height) {
  if (!block.filled || block.contains(document.activeElement)) return;
  const standing = height === undefined ? block.getBoundingClientRect().height : height;
  if (height === undefined && block.entries.length > 0) rowHeight = standing / block.entries.length;
  block.filled = false;
  const cell = document.createElement('td');
  cell.colSpan = 10;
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
      /already known$/.test(outcome.message)) {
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
// that, otherwise as one zip of them all.
async function saveAll() {
  const run = current;
  if (!run || run.outputs.length === 0) return;
  elements.saveAll.disabled = true;
  try {
    if (window.showDirectoryPicker) {
      await saveIntoFolder(run.outputs);
    } else {
      await saveAsZip(run);
    }
  } catch (error) {
    if (error.name !== 'AbortError') setSummary(`Saving failed: ${error.message}`, true);
  } finally {
    elements.saveAll.disabled = false;
  }
}

async function saveIntoFolder(outputs) {
  const folder = await window.showDirectoryPicker({mode: 'readwrite'});
  for (const output of outputs) {
    const handle = await folder.getFileHandle(output.name, {create: true});
    const writable = await handle.createWritable();
    await writable.write(blobOf(output));
    await writable.close();
  }
  setSummary(`Saved ${plural(outputs.length, 'file')} into ${folder.name}.`, false);
}

async function saveAsZip(run) {
  const total = run.outputs.reduce((bytes, output) => bytes + output.size, 0);
  if (total > kMaxZipBytes) {
    throw new Error('the streams are too large for one zip; save them one by one');
  }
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
    for (let offset = 0; offset < blob.size; offset += kZipSliceBytes) {
      const slice = blob.slice(offset, offset + kZipSliceBytes);
      entry.push(new Uint8Array(await slice.arrayBuffer()), offset + kZipSliceBytes >= blob.size);
    }
  }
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
}

elements.file.addEventListener('change', () => {
  if (elements.file.files.length > 0) start(elements.file.files[0]);
  elements.file.value = '';
});
elements.cancel.addEventListener('click', cancel);
elements.saveAll.addEventListener('click', saveAll);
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
