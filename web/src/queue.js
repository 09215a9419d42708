// Containers given while a batch runs: the line saying they were added to
// its queue, and the dialog that asks before they replace the batch.
import {elements} from './elements.js';
import {plural} from './format.js';

// The files the line last told of: what "Extract only these instead"
// extracts.
let added = [];

// "a.mediastream_s", "a.mediastream_s and b.mediastream_s", "3 containers".
function namesOf(files) {
  if (files.length === 1) return files[0].name;
  if (files.length === 2) return `${files[0].name} and ${files[1].name}`;
  return plural(files.length, 'container');
}

// Says that `files` were added to the queue of `batch`.
export function showQueued(batch, files) {
  added = [...files];
  const waiting = batch.files.length - batch.runs.length;
  elements.queuedText.textContent =
      `Added ${namesOf(files)} to the queue: ${plural(waiting, 'container')} still to extract ` +
      'after the one under way.';
  elements.queued.hidden = false;
}

export function hideQueued() {
  elements.queued.hidden = true;
  if (elements.confirmReplace.open) elements.confirmReplace.close();
  added = [];
}

// Asks whether the files last added replace the batch under way.
export function askReplace() {
  elements.confirmText.textContent =
      `Stop the containers under way and in the queue, keep nothing of them, and extract only ` +
      `${namesOf(added)}?`;
  elements.confirmReplace.showModal();
  elements.confirmKeep.focus();
}

// The files to extract in place of the batch, once the user said so.
export function filesToReplaceWith() {
  elements.confirmReplace.close();
  return added;
}

export function keepQueue() {
  elements.confirmReplace.close();
  elements.replaceBatch.focus();
}
