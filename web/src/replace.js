// Replace…: swapping the sound of a stream for an Ogg Vorbis or Opus file
// the user chooses, and saving the container with it. The container is
// made by marrowgate-pack itself, in a worker of its own (pack_worker.js),
// exactly as `marrowgate-pack --like CONTAINER --replace N=FILE` makes it:
// every stream replaced at once, each by its --replace, so one changed
// container holds them all. What pack refuses it says itself, beside the
// row; the row keeps its original then.
import {$} from './elements.js';
import {canPlay, playButton, queueWaveform} from './player.js';
import {currentBatch, isManyContainers, isShown} from './state.js';

// The codecs pack takes; a stream of another cannot be replaced.
const kReplaceableCodecs = new Set(['vorbis', 'opus']);
// What the file picker offers: Ogg files.
const kAcceptedFiles = '.ogg,.oga,.opus,audio/ogg';

// The pack worker's script, made into a URL when Replace is first used.
let packWorkerUrl = null;

export function canReplace(codec) {
  return kReplaceableCodecs.has(codec) && canPlay(codec);
}

// The lines under the section's heading that hold "Save the changed
// container", one for each container with a replacement standing.
function changedLine() {
  return $('changed-container');
}

// The replacements of `run` and the changed container made of them: the
// replacements by output number, each {file, output, row}, the one pack
// run under way, after which the next waits, and whether the changed
// container is being made again.
function replacementsOf(run) {
  if (!run.replace) {
    run.replace =
        {byOutput: new Map(), packing: Promise.resolve(), made: null, url: null, making: false};
  }
  return run.replace;
}

// Adds "Replace…" to the row `row`, which shows `output`, the output
// numbered `number` (the N of --replace N=FILE): its button in the cell
// `cells.listen`, what it says and the new sound under the output's name in
// `cells.name`, the new sound's picture in `cells.picture`.
export function addReplaceControl(run, row, cells, output, number) {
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
  input.setAttribute('aria-label', `Replace ${output.name} with an Ogg Vorbis or Opus file`);
  label.append(input);
  const said = document.createElement('p');
  said.className = 'replace-said';
  said.setAttribute('role', 'status');
  box.append(label);
  cells.listen.append(box);
  cells.name.append(said);
  row.replaceParts = {input, said, details: cells.name, picture: cells.picture, original: null};
  input.addEventListener('change', () => {
    const file = input.files[0];
    input.value = '';
    if (file) replace(run, row, output, number, file);
  });
}

// Puts `file` in place of output `number`, shown in `row`.
function replace(run, row, original, number, file) {
  const {byOutput} = replacementsOf(run);
  const before = byOutput.get(number);
  const output = {name: file.name, size: file.size, blob: file, parts: []};
  byOutput.set(number, {file, output, row, original});
  row.replaceParts.said.classList.remove('bad');
  row.replaceParts.said.setAttribute('role', 'status');
  row.replaceParts.said.textContent = `Putting ${file.name} in its place…`;
  repack(
      run,
      () => {
        showReplaced(run, row, output, original, number);
      },
      (lines) => {
        // Refused: the replacement before, if any, stands.
        if (before) {
          byOutput.set(number, before);
        } else {
          byOutput.delete(number);
        }
        const said = row.replaceParts.said;
        said.setAttribute('role', 'alert');
        said.classList.add('bad');
        // Pack names the file it refuses first; the line already does.
        const words = lines.join(' ').replace(`${file.name}: `, '');
        said.textContent = `${file.name} cannot replace this stream: ${words}`;
      });
}

// Makes the changed container again from every replacement of `run`, after
// any pack run under way; then calls `made`, or `refused` with pack's lines.
function repack(run, made, refused) {
  const state = replacementsOf(run);
  state.making = true;
  showChanged();
  state.packing = state.packing.then(async () => {
    if (!isShown(run)) return;
    if (state.byOutput.size > 0) {
      const result =
          await runPack(run.file, [...state.byOutput].map(([output, {file}]) => ({output, file})));
      if (!isShown(run)) return;
      if (result.type === 'done') {
        offer(run, result.blob);
        made();
      } else {
        refused(
            result.type === 'refused' ? result.lines :
                                        [`the page could not run the packer: ${result.message}`]);
      }
    } else {
      offer(run, null);
      made();
    }
    state.making = false;
    showChanged();
  });
}

// Runs marrowgate-pack in a worker of its own on `container` with
// `replacements` ([{output, file}]); resolves to the worker's last message.
function runPack(container, replacements) {
  if (!packWorkerUrl) {
    packWorkerUrl = URL.createObjectURL(
        new Blob([$('pack-worker-source').textContent], {type: 'text/javascript'}));
  }
  return new Promise((resolve) => {
    const worker = new Worker(packWorkerUrl);
    worker.onmessage = (event) => {
      worker.terminate();
      resolve(event.data);
    };
    worker.onerror = (event) => {
      worker.terminate();
      resolve({type: 'failed', message: event.message || 'the worker stopped'});
    };
    worker.postMessage({container, replacements});
  });
}

// Shows `row` with `output`, the new sound, beside a way back to `original`.
function showReplaced(run, row, output, original, number) {
  const parts = row.replaceParts;
  parts.said.textContent = '';
  if (parts.original) parts.original.remove();
  row.dataset.replaced = 'true';
  const box = document.createElement('div');
  box.className = 'replacement';
  const play = playButton(run, output);
  const length = Object.assign(document.createElement('span'), {className: 'note'});
  length.textContent = `New: ${output.name}`;
  const back = document.createElement('button');
  back.type = 'button';
  back.className = 'use-original';
  back.textContent = 'Use the original';
  back.setAttribute('aria-label', `Use the original ${original.name}`);
  back.addEventListener('click', () => useOriginal(run, row, original, number));
  box.append(length, play, back);
  parts.details.append(box);
  parts.original = box;
  // The new sound's picture, in place of the original's, which is kept.
  for (const child of parts.picture.children) child.hidden = true;
  const picture = document.createElement('div');
  picture.className = 'new-waveform';
  parts.picture.append(picture);
  parts.newPicture = picture;
  // Its length is known once its picture is drawn: one decoding serves both.
  queueWaveform(run, picture, output, (seconds) => {
    length.textContent = `New: ${output.name}, ${seconds.toFixed(3)} s`;
  });
}

// Puts `original` back in `row`, and makes the changed container again
// without it, or offers none when no replacement is left.
function useOriginal(run, row, original, number) {
  const state = replacementsOf(run);
  state.byOutput.delete(number);
  const parts = row.replaceParts;
  delete row.dataset.replaced;
  if (parts.original) parts.original.remove();
  parts.original = null;
  if (parts.newPicture) parts.newPicture.remove();
  parts.newPicture = null;
  for (const child of parts.picture.children) child.hidden = false;
  parts.said.textContent = `Back to the original ${original.name}.`;
  parts.input.focus();
  repack(run, () => {}, (lines) => {
    parts.said.textContent = lines.join(' ');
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
}

// Shows, for each container of the batch shown with a replacement standing,
// "Save the changed container", or that it is being made.
function showChanged() {
  const lines = changedLine();
  lines.replaceChildren();
  const batch = currentBatch();
  const changed =
      batch ? batch.runs.filter((run) => run.replace && run.replace.byOutput.size > 0) : [];
  lines.hidden = changed.length === 0;
  for (const run of changed) {
    const state = run.replace;
    const line = document.createElement('p');
    if (state.making || !state.url) {
      line.textContent = isManyContainers(batch) ? `Making the changed ${run.file.name}…` :
                                                   'Making the changed container…';
    } else {
      const link = document.createElement('a');
      link.href = state.url;
      link.download = run.file.name;
      link.dataset.changedContainer = '';
      link.textContent = 'Save the changed container';
      const count = state.byOutput.size;
      line.append(
          link,
          ` (${run.file.name}, with ${count === 1 ? 'one stream' : `${count} streams`} replaced)`);
    }
    lines.append(line);
  }
}

// Takes away what the replacements of the run shown put on the page.
export function clearReplacements() {
  changedLine().replaceChildren();
  changedLine().hidden = true;
}
