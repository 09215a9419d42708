// Save all: every output of the run shown, into a folder the user picks
// where the browser offers that, otherwise as one zip, with its progress
// and a Cancel.
import {elements} from './elements.js';
import {discardInFolder, folderName, folderTroubleText, kFolderPickerId, namesIn, openInFolder} from './folder.js';
import {formatBytes, plural} from './format.js';
import {blobOf} from './outputs.js';
import {beginSave, currentRun, endSave, hasEnded, saveUnderWay} from './state.js';
import {setSummary} from './summary.js';

// Slices in which Save all reads the outputs, into the zip or a folder: how
// often its progress moves and a Cancel is heard.
const kSaveSliceBytes = 8 * 1024 * 1024;
// The zip is gathered into Blobs of about this many bytes.
const kZipPartBytes = 16 * 1024 * 1024;
// A zip without its 64-bit extension holds at most this many bytes.
const kMaxZipBytes = 0xffffffff - 64 * 1024 * 1024;

// Saves every output: into a folder the user picks where the browser offers
// that, otherwise as one zip of them all, with its progress and a Cancel.
export async function saveAll() {
  const run = currentRun();
  if (!run || !hasEnded(run) || run.outputs.length === 0 || saveUnderWay(run)) return;
  let folder = null;
  if (window.showDirectoryPicker) {
    try {
      folder = await window.showDirectoryPicker({id: kFolderPickerId, mode: 'readwrite'});
    } catch (error) {
      // AbortError: the picker was closed without a choice.
      if (error.name !== 'AbortError' && run === currentRun()) {
        setSummary(`Saving failed: ${folderTroubleText(error)}.`, true);
      }
      return;
    }
    if (run !== currentRun()) return;
  }
  const save = {
    cancelled: false,
    // The file in a folder being written, which a Cancel aborts.
    file: null,
    total: run.outputs.reduce((bytes, output) => bytes + output.size, 0),
    bytes: 0,
  };
  if (!beginSave(run, save)) return;
  showSaving(save, true);
  let said;
  try {
    said = folder ? await saveIntoFolder(run, save, folder) : await saveAsZip(run, save);
  } catch (error) {
    said = {text: `Saving failed: ${error.message}`, bad: true};
  }
  endSave(run);
  if (run !== currentRun()) return;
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

export function cancelSave(save) {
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
  const zip = new window.fflate.Zip((error, chunk) => {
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
    const entry = new window.fflate.ZipPassThrough(output.name);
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


// Cancels the Save all of the run shown, if one is under way.
export function cancelShownSave() {
  const run = currentRun();
  if (run && saveUnderWay(run)) cancelSave(saveUnderWay(run));
}
