// Save all: every output of every container of the batch shown, into a
// folder the user picks where the browser offers that, otherwise as one
// zip, with its progress and a Cancel. Of many containers, each one's
// files go into a folder of its own; beside the files of a failed run goes
// a note of what broke, and its folder or zip says so in its name. What
// Save all came to is said in a line of its own: the run's outcome stays.
import {elements} from './elements.js';
import {discardInFolder, folderName, folderTroubleText, kFolderPickerId, namesIn, openInFolder} from './folder.js';
import {formatBytes, plural} from './format.js';
import {brokenNote, containerFolderName, kBrokenNoteName} from './outcome_text.js';
import {blobOf} from './outputs.js';
import {beginSave, currentBatch, endSave, hasEnded, isManyContainers, saveUnderWay} from './state.js';

// Slices in which Save all reads the outputs, into the zip or a folder: how
// often its progress moves and a Cancel is heard.
const kSaveSliceBytes = 8 * 1024 * 1024;
// The zip is gathered into Blobs of about this many bytes.
const kZipPartBytes = 16 * 1024 * 1024;
// A zip without its 64-bit extension holds at most this many bytes.
const kMaxZipBytes = 0xffffffff - 64 * 1024 * 1024;

// What Save all saves of `batch`: a group of files per container (its
// outputs, and the note of what broke when its run failed), each group in
// the folder `dir` of the zip or of the folder chosen, '' for none. Of one
// container, its files are not put in a folder of their own.
function savedGroups(batch) {
  const many = isManyContainers(batch);
  const groups = [];
  for (const run of batch.runs) {
    const bad = Boolean(run.said && run.said.bad);
    // The files offered: those of a run that accepted no record are not.
    const outputs = (run.rows || []).map((entry) => entry.output);
    if (outputs.length === 0 && !(many && bad)) continue;
    const files = outputs.map((output) => ({name: output.name, blob: () => blobOf(output)}));
    if (bad) {
      const note =
          new Blob([brokenNote(run.file.name, run.said, run.rows || [])], {type: 'text/plain'});
      files.push({name: kBrokenNoteName, blob: () => note});
    }
    groups.push({dir: many ? containerFolderName(run.file.name, bad) : '', bad, files});
  }
  return groups;
}

// The name of the zip of `batch`, whose `groups` (see savedGroups) it holds.
function zipName(batch, groups) {
  if (isManyContainers(batch)) {
    const count = plural(batch.files.length, 'container');
    return groups.some((group) => group.bad) ? `${count} (some incomplete).zip` : `${count}.zip`;
  }
  return `${containerFolderName(batch.files[0].name, groups[0].bad)}.zip`;
}

// Says what Save all came to, in its own line beside the button.
function setSaveStatus(text, bad) {
  elements.saveStatus.textContent = text;
  elements.saveStatus.classList.toggle('bad', bad);
}

export function clearSaveStatus() {
  setSaveStatus('', false);
}

// Saves every output: into a folder the user picks where the browser offers
// that, otherwise as one zip of them all, with its progress and a Cancel.
export async function saveAll() {
  const batch = currentBatch();
  if (!batch || !hasEnded(batch) || saveUnderWay(batch)) return;
  const groups = savedGroups(batch);
  if (!groups.some((group) => group.files.length > 0)) return;
  let folder = null;
  if (window.showDirectoryPicker) {
    try {
      folder = await window.showDirectoryPicker({id: kFolderPickerId, mode: 'readwrite'});
    } catch (error) {
      // AbortError: the picker was closed without a choice.
      if (error.name !== 'AbortError' && batch === currentBatch()) {
        setSaveStatus(`Saving failed: ${folderTroubleText(error)}.`, true);
      }
      return;
    }
    if (batch !== currentBatch()) return;
  }
  const files = groups.flatMap((group) => group.files);
  const save = {
    cancelled: false,
    // The file in a folder being written, which a Cancel aborts.
    file: null,
    total: files.reduce((bytes, file) => bytes + file.blob().size, 0),
    bytes: 0,
  };
  if (!beginSave(batch, save)) return;
  clearSaveStatus();
  showSaving(save, true);
  let said;
  try {
    said =
        folder ? await saveIntoFolder(groups, save, folder) : await saveAsZip(batch, groups, save);
  } catch (error) {
    said = {text: `Saving failed: ${error.message}`, bad: true};
  }
  endSave(batch);
  if (batch !== currentBatch()) return;
  showSaving(save, false);
  setSaveStatus(said.text, said.bad);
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

// The folder `dir` in `folder` (`folder` itself for ''), made when it is
// not there, with the names it holds (see namesIn); `made` when it was not.
async function groupFolder(folder, dir) {
  if (!dir) return {handle: folder, names: await namesIn(folder), made: false};
  const there = await namesIn(folder);
  const handle = await folder.getDirectoryHandle(dir, {create: true});
  return {handle, names: await namesIn(handle), made: !there.has(dir)};
}

// Writes each file of `groups` (see savedGroups) into `folder`, each group's
// into its own folder there, one after the other, in slices. A folder made
// for a group is taken away again when nothing was saved into it. Returns
// what the save's line says.
async function saveIntoFolder(groups, save, folder) {
  const count = groups.reduce((files, group) => files + group.files.length, 0);
  let saved = 0;
  let failed = null;
  const made = [];
  for (const group of groups) {
    if (save.cancelled || failed) break;
    const place = await groupFolder(folder, group.dir);
    if (place.made) made.push(group.dir);
    for (const output of group.files) {
      if (save.cancelled) break;
      let file = null;
      try {
        file = await openInFolder(place.handle, place.names, output.name);
        save.file = file;
        const blob = output.blob();
        for (let offset = 0; offset < blob.size && !save.cancelled; offset += kSaveSliceBytes) {
          await file.writable.write(blob.slice(offset, offset + kSaveSliceBytes));
          savedBytes(save, Math.min(kSaveSliceBytes, blob.size - offset));
        }
        if (save.cancelled) {
          await discardInFolder(place.handle, file);
          break;
        }
        await file.writable.close();
        ++saved;
      } catch (error) {
        if (file) await discardInFolder(place.handle, file);
        if (!save.cancelled) {
          failed = {
            text: `${output.name} could not be saved into ${folderName(folder)}: ` +
                `${folderTroubleText(error)}. ${savedOf(saved, count)} before it; it was not ` +
                'kept.',
            bad: true,
          };
          break;
        }
      } finally {
        save.file = null;
      }
    }
  }
  // Only an empty folder is taken away.
  for (const dir of made) await folder.removeEntry(dir).catch(() => {});
  if (failed) return failed;
  if (saved < count) {
    return {
      text: `Saving cancelled: ${savedOf(saved, count)} into ${folderName(folder)}; the ` +
          'one being written was dropped unfinished.',
      bad: true,
    };
  }
  return {
    text: `Saved ${plural(count, 'file')} (${formatBytes(save.total)}) into ` +
        `${folderName(folder)}` +
        (groups.length > 1 ? `, a folder for each of ${plural(groups.length, 'container')}.` : '.'),
    bad: false,
  };
}

// "1 of 3 files was saved", "2 of 3 files were saved".
function savedOf(saved, count) {
  return `${saved} of ${plural(count, 'file')} ${saved === 1 ? 'was' : 'were'} saved`;
}

// Gathers every output into one zip, offered as a download; a cancelled one
// is dropped unmade. Returns what the summary says.
async function saveAsZip(batch, groups, save) {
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
  const files = groups.flatMap(
      (group) => group.files.map(
          (file) => ({...file, path: group.dir ? `${group.dir}/${file.name}` : file.name})));
  for (const file of files) {
    // The streams are compressed already: they are stored as they are.
    const entry = new window.fflate.ZipPassThrough(file.path);
    zip.add(entry);
    const blob = file.blob();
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
  batch.urls.push(url);
  const link = document.createElement('a');
  link.href = url;
  link.download = zipName(batch, groups);
  document.body.append(link);
  link.click();
  link.remove();
  return {
    text: `Saved ${plural(files.length, 'file')} (${formatBytes(save.total)}) ` +
        `in one zip, ${link.download}, as a download.`,
    bad: false,
  };
}

// Cancels the Save all of the batch shown, if one is under way.
export function cancelShownSave() {
  const batch = currentBatch();
  if (batch && saveUnderWay(batch)) cancelSave(saveUnderWay(batch));
}
