// The stream table: a row per stream of each container of the batch shown,
// under a heading of the container's name and outcome when the batch holds
// more than one, found by the search and the filter, in the order of the
// column chosen, with its file's link, a Play button and a waveform. Only
// the rows in or near the window are made (see renderRows).
import {elements} from './elements.js';
import {formatBytes, hex, plural, readableNumber} from './format.js';
import {recordsText, rowStateText} from './outcome_text.js';
import {urlOf} from './outputs.js';
import {canPlay, playButton, queueWaveform} from './player.js';
import {addReplaceControl, canReplace, replaceableRun, showReplaceNote} from './replace.js';
import {kNoSort, nextSort, noMatchText, shownEntries} from './rows.js';
import {currentBatch, hasEnded, isManyContainers} from './state.js';

// The column headings stay in view just below the player, which stays in
// view too: they stick as far down as it is tall.
new ResizeObserver(([box]) => {
  elements.streams.style.setProperty('--player-height', `${box.target.offsetHeight}px`);
}).observe(elements.player.parentElement);

// Rows are shown in blocks of this many (see renderRows).
const kRowsPerBlock = 32;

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

// The order of the rows, and the search and filter, as before any choice.
export function resetFilters() {
  sort = kNoSort;
  elements.search.value = '';
  elements.brokenOnly.checked = false;
}

// The order chosen, for every container of the batch.
let sort = kNoSort;

// The runs of `batch` that have ended, whose streams, or outcome, the list
// shows.
function endedRuns(batch) {
  return batch.runs.filter(hasEnded);
}

// Shows a row per stream of every run of `batch` that has ended: the
// entries of each one's `rows` (see rowEntries), each made into a <tr>
// once, are what the search, the filter and the sort order choose from.
// Of many containers, each one's name and outcome is shown above its rows.
export function showStreams(batch) {
  const runs = endedRuns(batch);
  const many = isManyContainers(batch);
  if (!many && !runs.some((run) => run.rows)) return;
  elements.brokenOnly.parentElement.hidden =
      !runs.some((run) => run.rows && run.rows.some((entry) => entry.state !== 'complete'));
  // Shown first: the rows are measured as they are put in.
  elements.streamsSection.hidden = false;
  renderRows(batch);
  showReplaceNote(batch);
  elements.skipLink.hidden = false;
  elements.saveAll.disabled =
      !hasEnded(batch) || !runs.some((run) => run.rows && run.rows.length > 0);
}

// The <tr> of `entry`, made when first shown.
export function rowOf(run, entry) {
  if (entry.element) return entry.element;
  const {stream, output, state} = entry;
  const row = document.createElement('tr');
  row.dataset.container = run.file.name;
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
      textContent: rowStateText(state),
    }));
  }
  cell(row, 'Stream', stream.streamId === null ? '-' : hex(stream.streamId));
  // The cells a replaced stream shows its new facts in too.
  const facts = {};
  facts.codec = cell(row, 'Codec', stream.codec);
  facts.rate = cell(
      row, 'Rate', stream.sampleRate === null ? '-' : `${readableNumber(stream.sampleRate)} Hz`,
      'number');
  facts.channels =
      cell(row, 'Channels', stream.channels === null ? '-' : String(stream.channels), 'number');
  cell(row, 'Records', recordsText(run.report, stream, state), 'number');
  facts.duration = cell(
      row, 'Duration',
      stream.durationSeconds === null ? '-' : `${stream.durationSeconds.toFixed(3)} s`, 'number');
  cell(row, 'Size', formatBytes(output.size), 'number');
  const listen = cell(row, 'Listen');
  if (canPlay(stream.codec)) {
    listen.append(playButton(run, output));
  } else {
    listen.append(Object.assign(
        document.createElement('span'), {className: 'note', textContent: 'cannot play'}));
  }
  const picture = cell(row, 'Waveform');
  if (canPlay(stream.codec)) {
    // The picture is drawn when the row is first seen; until then a flat
    // bar stands in its place.
    picture.append(Object.assign(document.createElement('span'), {
      className: 'wave-placeholder',
      textContent: '…',
    }));
    picture.firstChild.setAttribute('role', 'img');
    picture.firstChild.setAttribute('aria-label', `Waveform of ${output.name}, not drawn yet`);
    row.load = () => {
      row.load = null;
      queueWaveform(run, picture, output);
    };
  } else {
    picture.append(Object.assign(
        document.createElement('span'), {className: 'note', textContent: 'no picture'}));
  }
  // The stream's number among the outputs is the N of --replace N=FILE;
  // a container that did not extract whole has no Replace (see
  // showReplaceNote).
  if (canReplace(stream) && replaceableRun(run)) {
    addReplaceControl(
        run, row, {name: outputCell, listen, picture, facts}, output, stream, entry.index);
  }
  entry.element = row;
  return row;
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
function renderRows(batch) {
  clearStreams();
  observer = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (entry.isIntersecting) {
        fillBlock(entry.target);
      } else {
        emptyBlock(entry.target);
      }
    }
  }, {rootMargin: kRowsMargin});
  const many = isManyContainers(batch);
  const blocks = document.createDocumentFragment();
  let all = [];
  let shown = [];
  for (const run of endedRuns(batch)) {
    if (many) blocks.append(containerHeading(run));
    const runRows = run.rows || [];
    const rows = shownEntries(runRows, elements.search.value, elements.brokenOnly.checked, sort);
    all = all.concat(runRows);
    shown = shown.concat(rows);
    for (let first = 0; first < rows.length; first += kRowsPerBlock) {
      const block = document.createElement('tbody');
      block.run = run;
      block.entries = rows.slice(first, first + kRowsPerBlock);
      block.filled = false;
      blocks.append(block);
    }
  }
  elements.streams.append(blocks);
  [...elements.streams.tBodies].filter((block) => block.entries).forEach((block, index) => {
    if (index === 0) {
      // The first block is made at once: it is the one in view, and its
      // rows' height is the others' guess.
      fillBlock(block);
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
  if (shown.length === 0 && all.length > 0) {
    const cell = document.createElement('td');
    cell.colSpan = columnCount();
    cell.textContent = noMatchText(elements.search.value, elements.brokenOnly.checked);
    const row = document.createElement('tr');
    row.className = 'no-match';
    row.append(cell);
    const block = document.createElement('tbody');
    block.append(row);
    elements.streams.append(block);
  }
  for (const th of elements.streams.querySelectorAll('th[data-key]')) {
    if (th.dataset.key === sort.key) {
      th.setAttribute('aria-sort', sort.ascending ? 'ascending' : 'descending');
    } else {
      th.removeAttribute('aria-sort');
    }
  }
  const bytes = (list) => list.reduce((total, entry) => total + entry.output.size, 0);
  const total = `${plural(all.length, 'stream')}, ${formatBytes(bytes(all))}` +
      (many ? ` from ${plural(batch.runs.length, 'container')}` : '');
  elements.totals.textContent = shown.length === all.length ?
      total :
      `Showing ${readableNumber(shown.length)} of ${total} (${formatBytes(bytes(shown))} shown)`;
}

// What watches the blocks of rows come near the window and go.
let observer = null;

// The heading of `run`'s container in the list: its name, and what its run
// came to.
function containerHeading(run) {
  const block = document.createElement('tbody');
  block.className = 'container-head';
  block.dataset.container = run.file.name;
  const cell = document.createElement('td');
  cell.colSpan = columnCount();
  const name = document.createElement('h3');
  name.append(...breakableName(run.file.name));
  const outcome = Object.assign(document.createElement('p'), {
    className: run.said.bad ? 'outcome bad' : 'outcome',
    textContent: run.said.text,
  });
  if (run.said.detail) {
    outcome.append(Object.assign(
        document.createElement('span'), {className: 'where', textContent: run.said.detail}));
  }
  cell.append(name, outcome);
  const row = document.createElement('tr');
  row.append(cell);
  block.append(row);
  return block;
}

// Puts the rows of `block` into it.
function fillBlock(block) {
  if (block.filled) return;
  block.filled = true;
  const rows = block.entries.map((entry) => rowOf(block.run, entry));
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
export function sortBy(key) {
  const batch = currentBatch();
  if (!batch || elements.streamsSection.hidden) return;
  sort = nextSort(sort, key);
  renderRows(batch);
}

// Shows the rows again after the search or the filter changed.
export function searchChanged() {
  const batch = currentBatch();
  if (batch && !elements.streamsSection.hidden) renderRows(batch);
}

// Takes every row out.
export function clearStreams() {
  // The observer holds the blocks, and they the rows and their outputs.
  if (observer) observer.disconnect();
  observer = null;
  for (const block of elements.streams.querySelectorAll('tbody')) block.remove();
}
