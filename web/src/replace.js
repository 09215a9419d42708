// Replace…: swapping the sound of a stream for a sound file the user
// chooses (Ogg Vorbis or Opus, WAV, AIFF or FLAC), and saving the container
// with it. The container is made by marrowgate-pack itself, in a worker of
// its own (pack_run.js), exactly as `marrowgate-pack --like CONTAINER
// --replace N=FILE` makes it: every stream replaced at once, each by its
// --replace, so one changed container holds them all. What pack refuses it
// says itself, beside the row; the row keeps its original then. An Ogg file
// of another format than its stream's is refused until the user says to
// convert it to fit or keep it as it is.
import {$} from './elements.js';
import {formatBytes, plural, readableNumber} from './format.js';
import {readsBack} from './outputs.js';
import {startPack} from './pack_run.js';
import {packedStreams, refusalWays} from './pack_words.js';
import {canPlay, playButton, queueWaveform} from './player.js';
import {packProgressText} from './progress_text.js';
import {currentBatch, isManyContainers, isShown} from './state.js';

// What the file picker offers: the sound files pack reads.
const kAcceptedFiles = '.ogg,.oga,.opus,.wav,.wave,.aif,.aiff,.aifc,.flac,audio/ogg,audio/wav,' +
    'audio/x-wav,audio/aiff,audio/x-aiff,audio/flac';
// How often, at most, the progress of a Replace is written again.
const kProgressRefreshMs = 250;

// Whether the page offers Replace… for `stream`, as the survey reports it:
// one whose codec marrowgate-pack encodes a sound into (its report says so,
// from the one table of codecs), and which the page can play.
export function canReplace(stream) {
  return stream.encodable === true && canPlay(stream.codec);
}

// Whether a changed container can be made of `run`'s: pack makes one only
// like a container marrowgate extracts whole.
export function replaceableRun(run) {
  return Boolean(run.report && run.report.outcome.exitStatus === 0);
}

// The lines under the section's heading that hold "Save the changed
// container", one for each container with a replacement standing.
function changedLine() {
  return $('changed-container');
}

// The replacements of `run` and the changed container made of them: the
// replacements by output number (see replace), the pack runs one after the
// other, the one under way ({cancel, progress}) and whether the changed
// container is being made again, and whether the one made was saved.
function replacementsOf(run) {
  if (!run.replace) {
    run.replace = {
      byOutput: new Map(),
      packing: Promise.resolve(),
      made: null,
      url: null,
      making: false,
      waiting: 0,
      job: null,
      saved: false,
    };
  }
  return run.replace;
}

// For the ids that tie a row's buttons to its words.
let saidCount = 0;

// Adds "Replace…" to the row `row`, which shows `output`, the output
// numbered `number` (the N of --replace N=FILE), of `stream` as the survey
// found it: its button in the cell `cells.listen`, what it says and the new
// sound under the output's name in `cells.name`, the new sound's facts in
// `cells.facts` (codec, rate, channels, duration), its picture in
// `cells.picture`.
export function addReplaceControl(run, row, cells, output, stream, number) {
  const box = document.createElement('div');
  box.className = 'replace';
  const label = document.createElement('label');
  label.className = 'button replace-button';
  label.textContent = 'Replace…';
  const input = document.createElement('input');
  input.type = 'file';
  input.className = 'visually-hidden';
  input.accept = kAcceptedFiles;
  input.dataset.replaceOutput = String(number);
  input.setAttribute('aria-label', `Replace ${output.name} with a sound file`);
  label.append(input);
  const said = document.createElement('p');
  said.className = 'replace-said';
  said.id = `replace-said-${++saidCount}`;
  said.setAttribute('role', 'status');
  const ways = Object.assign(document.createElement('div'), {className: 'replace-ways'});
  ways.hidden = true;
  box.append(label);
  cells.listen.append(box);
  cells.name.append(said, ways);
  row.replaceParts = {
    input,
    said,
    ways,
    details: cells.name,
    picture: cells.picture,
    facts: cells.facts,
    stream,
    original: null,
  };
  input.addEventListener('change', () => {
    const file = input.files[0];
    input.value = '';
    if (file) replace(run, row, output, number, {file, flag: null, facts: null});
  });
}

// Puts `choice.file` in place of output `number`, shown in `row`: with
// `choice.flag` ('--convert', '--as-is' or null) and, kept as it is,
// `choice.facts`, its own format.
function replace(run, row, original, number, choice) {
  const {byOutput} = replacementsOf(run);
  const before = byOutput.get(number);
  const entry = {...choice, row, original, packed: null};
  byOutput.set(number, entry);
  const parts = row.replaceParts;
  parts.said.classList.remove('bad');
  parts.said.setAttribute('role', 'status');
  parts.said.textContent = `Putting ${choice.file.name} in its place…`;
  hideWays(parts);
  // Whatever stops it, the replacement before, if any, stands.
  const undo = () => {
    if (byOutput.get(number) !== entry) return;
    if (before) {
      byOutput.set(number, before);
    } else {
      byOutput.delete(number);
    }
  };
  // A file chosen since for the same stream says what became of it instead.
  const current = () => byOutput.get(number) === entry;
  repack(run, {
    made: (streams) => {
      entry.packed = streams.get(number) || {converted: false, seconds: null, words: 'as it is'};
      if (current()) showReplaced(run, row, entry, original, number);
    },
    refused: (lines) => {
      if (!current()) return;
      undo();
      showRefusal(run, row, original, number, choice.file, lines);
    },
    cancelled: () => {
      if (!current()) return;
      undo();
      parts.said.textContent = `Cancelled: ${choice.file.name} was not put in its place.`;
    },
  });
}

// Makes the changed container again from every replacement of `run`, after
// any pack run under way; then calls `ends.made` with what pack said of
// each stream, `ends.refused` with pack's lines, or `ends.cancelled`.
function repack(run, ends) {
  const state = replacementsOf(run);
  // Being made until the last pack run asked for has ended.
  ++state.waiting;
  state.making = true;
  showChanged();
  state.packing = state.packing.then(async () => {
    if (!isShown(run)) return;
    if (state.byOutput.size > 0) {
      const replacements =
          [...state.byOutput].map(([output, {file, flag}]) => ({output, file, flag}));
      const job = startPack(run.file, replacements, (done, total) => {
        job.progress = {...job.progress, done, total};
        showProgress(run);
      });
      job.progress = {done: 0, total: 1, startedAt: performance.now(), shownAt: 0};
      state.job = job;
      showChanged();
      const result = await job.result;
      state.job = null;
      if (!isShown(run)) return;
      // Offered only once the browser gives its last bytes back: it may
      // drop the Blobs it made, as a full private window does.
      if (result.type === 'done' &&
          !await readsBack(result.blob, result.blob.size, Math.min(result.blob.size, 8), null)) {
        result.type = 'failed';
        result.message = 'the browser did not keep the container it made';
      }
      if (!isShown(run)) return;
      if (result.type === 'done') {
        offer(run, result.blob);
        ends.made(packedStreams(result.lines));
      } else if (result.type === 'cancelled') {
        ends.cancelled();
      } else {
        ends.refused(
            result.type === 'refused' ? result.lines :
                                        [`the page could not run the packer: ${result.message}`]);
      }
    } else {
      offer(run, null);
      ends.made(new Map());
    }
    state.making = --state.waiting > 0;
    showChanged();
  });
}

// The facts of the new sound of `entry` (see replace), as the row's cells
// show them: its stream's own where pack converted it to fit or it fit as
// it was, its own where it was kept as it is.
function newFacts(entry, stream) {
  const own = entry.flag === '--as-is' && !entry.packed.converted ? entry.facts : null;
  return {
    codec: own ? own.codec : stream.codec,
    sampleRate: own ? own.sampleRate : stream.sampleRate,
    channels: own ? own.channels : stream.channels,
    seconds: entry.packed.seconds,
  };
}

// Shows `row` with `entry`'s new sound beside a way back to `original`.
function showReplaced(run, row, entry, original, number) {
  const parts = row.replaceParts;
  parts.said.textContent = '';
  hideWays(parts);
  clearReplaced(parts);
  row.dataset.replaced = 'true';
  const box = document.createElement('div');
  box.className = 'replacement';
  const output = {name: entry.file.name, size: entry.file.size, blob: entry.file, parts: []};
  const play = playButton(run, output);
  const words = Object.assign(document.createElement('span'), {className: 'note'});
  words.textContent = `New: ${entry.file.name}, ${entry.packed.words}`;
  const back = document.createElement('button');
  back.type = 'button';
  back.className = 'use-original';
  back.textContent = 'Use the original';
  back.setAttribute('aria-label', `Use the original ${original.name}`);
  back.addEventListener('click', () => useOriginal(run, row, original, number));
  box.append(words, play, back);
  parts.details.append(box);
  parts.original = box;
  // Each fact of the new stream under the original's, in its column.
  const facts = newFacts(entry, parts.stream);
  const texts = {
    codec: facts.codec,
    rate: facts.sampleRate === null ? '-' : `${readableNumber(facts.sampleRate)} Hz`,
    channels: facts.channels === null ? '-' : String(facts.channels),
    duration: facts.seconds === null ? '-' : `${facts.seconds.toFixed(3)} s`,
  };
  parts.newFacts = Object.entries(texts).map(([key, text]) => {
    const fact = Object.assign(document.createElement('span'), {className: 'new-fact'});
    fact.textContent = `new: ${text}`;
    parts.facts[key].append(fact);
    return fact;
  });
  // The new sound's picture, in place of the original's, which is kept.
  for (const child of parts.picture.children) child.hidden = true;
  const picture = document.createElement('div');
  picture.className = 'new-waveform';
  parts.picture.append(picture);
  parts.newPicture = picture;
  queueWaveform(run, picture, output);
}

// Takes away what showReplaced put in the row.
function clearReplaced(parts) {
  if (parts.original) parts.original.remove();
  parts.original = null;
  for (const fact of parts.newFacts || []) fact.remove();
  parts.newFacts = [];
  if (parts.newPicture) parts.newPicture.remove();
  parts.newPicture = null;
  for (const child of parts.picture.children) child.hidden = false;
}

// Says beside `row` why pack refused `file` for output `number`, in pack's
// `lines`; where its format is not the stream's, or it is too short to
// bind, with the buttons that run pack again to convert it to fit or keep
// it as it is.
function showRefusal(run, row, original, number, file, lines) {
  const parts = row.replaceParts;
  const said = parts.said;
  said.setAttribute('role', 'alert');
  said.classList.add('bad');
  const ways = refusalWays(lines, file.name, number);
  if (!ways) {
    // Pack names the file it refuses first; the line already does.
    const words = lines.join(' ').replace(`${file.name}: `, '');
    said.textContent = `${file.name} cannot replace this stream: ${words}`;
    return;
  }
  said.textContent = ways.kind === 'format' ?
      `${file.name} is not of this stream's format: ${ways.words}` :
      `${file.name} cannot replace this stream: ${ways.words}`;
  const button = (text, flag) => {
    const element = document.createElement('button');
    element.type = 'button';
    element.textContent = text;
    element.setAttribute('aria-describedby', said.id);
    element.addEventListener('click', () => {
      replace(run, row, original, number, {file, flag, facts: ways.facts || null});
      row.replaceParts.input.focus();
    });
    return element;
  };
  parts.ways.replaceChildren(button('Convert to fit', '--convert'));
  if (ways.kind === 'format') parts.ways.append(button('Keep as it is', '--as-is'));
  parts.ways.hidden = false;
}

function hideWays(parts) {
  parts.ways.replaceChildren();
  parts.ways.hidden = true;
}

// Puts `original` back in `row`, and makes the changed container again
// without it, or offers none when no replacement is left. Should that be
// refused or cancelled, the replacement stands as it was.
function useOriginal(run, row, original, number) {
  const state = replacementsOf(run);
  const entry = state.byOutput.get(number);
  state.byOutput.delete(number);
  const parts = row.replaceParts;
  delete row.dataset.replaced;
  clearReplaced(parts);
  parts.said.textContent = `Back to the original ${original.name}.`;
  parts.input.focus();
  const restore = (words) => {
    if (!state.byOutput.has(number)) state.byOutput.set(number, entry);
    showReplaced(run, entry.row, entry, original, number);
    entry.row.replaceParts.said.textContent = words;
  };
  repack(run, {
    made: () => {},
    refused: (lines) => restore(lines.join(' ')),
    cancelled: () => restore(`Cancelled: ${entry.file.name} stays in its place.`),
  });
}

// Makes `blob` the changed container of `run` that the page offers, in
// place of the one before; null offers none.
function offer(run, blob) {
  const state = replacementsOf(run);
  if (state.url) URL.revokeObjectURL(state.url);
  state.url = blob ? URL.createObjectURL(blob) : null;
  if (state.url) run.urls.push(state.url);
  state.made = blob;
  state.saved = false;
}

// The runs of the batch shown with a replacement standing.
function changedRuns() {
  const batch = currentBatch();
  return batch ? batch.runs.filter((run) => run.replace && run.replace.byOutput.size > 0) : [];
}

// The names of the containers of the batch shown whose changed container
// has not been saved, or is still being made: what choosing another
// container, or leaving the page, would lose.
export function unsavedContainers() {
  return changedRuns()
      .filter((run) => run.replace.making || !run.replace.saved)
      .map((run) => run.file.name);
}

// Shows, for each container of the batch shown with a replacement standing,
// "Save the changed container", or how far its making has come, with a
// Cancel.
function showChanged() {
  const lines = changedLine();
  lines.replaceChildren();
  const batch = currentBatch();
  const changed = changedRuns();
  lines.hidden = changed.length === 0;
  for (const run of changed) {
    const state = run.replace;
    const line = document.createElement('p');
    if (state.job) {
      line.append(progressLine(run, state.job, isManyContainers(batch)));
    } else if (state.making || !state.url) {
      line.textContent = isManyContainers(batch) ? `Making the changed ${run.file.name}…` :
                                                   'Making the changed container…';
    } else {
      const link = document.createElement('a');
      link.href = state.url;
      link.download = run.file.name;
      link.dataset.changedContainer = '';
      link.textContent = 'Save the changed container';
      link.addEventListener('click', () => {
        state.saved = true;
      });
      const count = state.byOutput.size;
      line.append(
          link,
          ` (${run.file.name}, ${formatBytes(state.made.size)}, with ` +
              `${count === 1 ? 'one stream' : plural(count, 'stream')} replaced)`);
    }
    lines.append(line);
  }
}

// The progress of `job`, making `run`'s changed container: a label, a bar
// and a Cancel, kept in the job so that they are written again, not made
// again, as it goes.
function progressLine(run, job, many) {
  if (!job.parts) {
    const box = Object.assign(document.createElement('span'), {className: 'making'});
    // Read when asked for, not at every step: the line around is live.
    box.setAttribute('aria-live', 'off');
    const bar = document.createElement('progress');
    bar.id = `making-${++saidCount}`;
    const label = document.createElement('label');
    label.className = 'replace-progress-label';
    label.htmlFor = bar.id;
    const cancel = document.createElement('button');
    cancel.type = 'button';
    cancel.className = 'cancel-replace';
    cancel.textContent = 'Cancel';
    cancel.setAttribute('aria-label', `Cancel making the changed ${run.file.name}`);
    cancel.addEventListener('click', () => {
      // The button goes with the run: the focus goes back to the rows.
      $('streams-heading').focus();
      job.cancel();
    });
    box.append(label, bar, cancel);
    job.parts = {box, label, bar, many};
  }
  writeProgress(run, job);
  return job.parts.box;
}

// Writes again how far `run`'s Replace under way has come, at most every
// kProgressRefreshMs.
function showProgress(run) {
  const job = run.replace.job;
  if (!job || !job.parts) return;
  const now = performance.now();
  if (now - job.progress.shownAt < kProgressRefreshMs) return;
  job.progress.shownAt = now;
  writeProgress(run, job);
}

function writeProgress(run, job) {
  const {done, total, startedAt} = job.progress;
  const {label, bar, many} = job.parts;
  bar.max = Math.max(total, 1);
  bar.value = Math.min(done, total);
  const text = packProgressText(
      {doneBytes: done, totalBytes: total, elapsedMs: performance.now() - startedAt});
  label.textContent = many ? `${run.file.name}: ${text}` : text;
}

// Says, in one line, why the containers of `batch` that did not extract
// whole offer no Replace; hides the line when every one did.
export function showReplaceNote(batch) {
  const note = $('replace-note');
  const broken = batch.runs.filter((run) => run.rows && run.rows.length > 0 && !replaceableRun(run))
                     .map((run) => run.file.name);
  note.hidden = broken.length === 0;
  if (broken.length === 0) return;
  const names = broken.length === 1 ?
      broken[0] :
      `${broken.slice(0, -1).join(', ')} and ` + broken[broken.length - 1];
  note.textContent = `No Replace… for ${names}: ${broken.length === 1 ? 'it' : 'they'} did not ` +
      'extract whole, and marrowgate-pack makes a changed container only like one that does.';
}

// Takes away what the replacements of the run shown put on the page, and
// stops any Replace under way.
export function clearReplacements() {
  for (const run of changedRuns()) {
    if (run.replace.job) run.replace.job.cancel();
  }
  changedLine().replaceChildren();
  changedLine().hidden = true;
  $('replace-note').hidden = true;
}
