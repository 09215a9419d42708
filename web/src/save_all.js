// Save all: every output of every container of the batch shown, into a
// folder the user picks where the browser offers that, otherwise as one
// zip, with its progress and a Cancel. Of many containers, each one's
// files go into a folder of its own, a later one of a name taken before
// into "NAME (2)"; beside the files of a failed run goes a note of what
// broke, and its folder or zip says so in its name. What Save all came to
// is said in a line of its own: the run's outcome stays.
import {crc32} from './crc32.js';
import {elements} from './elements.js';
import {discardInFolder, folderName, folderTroubleText, kFolderPickerId, namesIn, openInFolder} from './folder.js';
import {formatBytes, plural} from './format.js';
import {brokenNote, containerFolderName, containerPlaces, joined, kBrokenNoteName, sameNameLine} from './outcome_text.js';
import {atOnce, blobOf, droppedText, readsBack} from './outputs.js';
import {beginSave, currentBatch, endSave, hasEnded, isManyContainers, saveUnderWay} from './state.js';
import {zipOf, zipTrouble} from './zip.js';

// Slices in which Save all reads the outputs, into a folder or for their
// CRC: how often its progress moves and a Cancel is heard.
const kSaveSliceBytes = 8 * 1024 * 1024;

// What Save all saves of `batch`: a group of files per container (its
// outputs, each with its CRC-32 when the worker worked it out, and the note
// of what broke when its run failed), each group in the folder `dir` of the
// zip or of the folder chosen, '' for none; `name` and `place` as
// sameNameLine takes them. Of one container, its files are not put in a
// folder of their own.
function savedGroups(batch) {
  const many = isManyContainers(batch);
  const groups = [];
  for (const run of batch.runs) {
    const bad = Boolean(run.said && run.said.bad);
    // The files offered: those of a run that accepted no record are not.
    const outputs = (run.rows || []).map((entry) => entry.output);
    if (outputs.length === 0 && !(many && bad)) continue;
    const files =
        outputs.map((output) => ({name: output.name, blob: () => blobOf(output), crc: output.crc}));
    if (bad) {
      const note =
          new Blob([brokenNote(run.file.name, run.said, run.rows || [])], {type: 'text/plain'});
      files.push({name: kBrokenNoteName, blob: () => note, crc: null});
    }
    groups.push({name: run.file.name, bad, files});
  }
  // No two groups in one folder: a later container of a name taken before
  // has a folder of its own. The second pass keeps a failed one's folder
  // apart from a container named like it.
  const places = containerPlaces(groups.map((group) => group.name));
  const dirs =
      containerPlaces(groups.map((group, index) => containerFolderName(places[index], group.bad)));
  for (const [index, group] of groups.entries()) {
    group.dir = many ? dirs[index] : '';
    group.place = group.dir;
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
    said = error.name === 'NotReadableError' ?
        {
          text: `Saving failed: the browser can no longer read a file. ${droppedText()}`,
          bad: true
        } :
        {
          text: `Saving failed: ${
              error instanceof DOMException ? folderTroubleText(error) : error.message}.`,
          bad: true,
        };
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
// what the save's line says, which counts the files put in place, not those
// meant to be.
async function saveIntoFolder(groups, save, folder) {
  const count = groups.reduce((files, group) => files + group.files.length, 0);
  const written = new Set();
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
        written.add(`${group.dir}/${output.name}`);
      } catch (error) {
        if (file) await discardInFolder(place.handle, file);
        if (!save.cancelled) {
          // NotReadableError: the browser no longer gives back the page's file.
          failed = error.name === 'NotReadableError' ?
              droppedSave(group.dir ? `${group.dir}/${output.name}` : output.name) :
              {
                text: `${output.name} could not be saved into ${folderName(folder.name)}: ` +
                    `${folderTroubleText(error)}. ${savedOf(written.size, count)} before it; it ` +
                    'was not kept.',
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
  if (save.cancelled && written.size < count) {
    return {
      text: `Saving cancelled: ${savedOf(written.size, count)} into ` +
          `${folderName(folder.name)}; the one being written was dropped unfinished.`,
      bad: true,
    };
  }
  return {
    text: joined(
        `Saved ${plural(written.size, 'file')} (${formatBytes(save.total)}) into ` +
            `${folderName(folder.name)}` +
            (groups.length > 1 ? `, a folder for each of ${plural(groups.length, 'container')}.` :
                                 '.'),
        sameNameLine(groups)),
    bad: false,
  };
}

// "1 of 3 files was saved", "2 of 3 files were saved".
function savedOf(saved, count) {
  return `${saved} of ${plural(count, 'file')} ${saved === 1 ? 'was' : 'were'} saved`;
}

// Offers every output as one zip, a download, made of the outputs' own
// Blobs (see zip.js); a cancelled one is dropped unmade. Before, each file
// is checked to read back, and one whose CRC-32 the worker did not work out
// (a file cut back, the note of what broke) is read for it. Returns what
// the save's line says.
async function saveAsZip(batch, groups, save) {
  const cancelled = {text: 'Saving cancelled: no zip was made.', bad: true};
  const entries = groups.flatMap(
      (group) => group.files.map((file) => ({
                                   path: group.dir ? `${group.dir}/${file.name}` : file.name,
                                   blob: file.blob(),
                                   crc: file.crc,
                                 })));
  const trouble = zipTrouble(entries);
  if (trouble) return {text: `Saving failed: ${trouble}; save them one by one.`, bad: true};
  let unreadable = null;
  // A byte of each file with its CRC, many at once; the others are read
  // whole for theirs, one after the other, so as to hold one slice at most.
  const known = entries.filter((entry) => typeof entry.crc === 'number');
  await atOnce(known.map((entry) => async () => {
    if (save.cancelled || unreadable) return;
    if (entry.blob.size > 0 && !await readsBack(entry.blob, entry.blob.size, 1, null)) {
      unreadable = unreadable || entry.path;
    }
    savedBytes(save, entry.blob.size);
  }));
  for (const entry of entries.filter((entry) => typeof entry.crc !== 'number')) {
    if (save.cancelled || unreadable) break;
    entry.crc = await crcOf(entry.blob, save);
    if (entry.crc === null && !save.cancelled) unreadable = entry.path;
  }
  if (save.cancelled) return cancelled;
  if (unreadable) return droppedSave(unreadable);
  const zip = zipOf(entries);
  const url = URL.createObjectURL(zip);
  batch.urls.push(url);
  const link = document.createElement('a');
  link.href = url;
  link.download = zipName(batch, groups);
  document.body.append(link);
  link.click();
  link.remove();
  // The page cannot know whether the browser saved it: it only offers it.
  return {
    text: joined(
        `Offered ${plural(entries.length, 'file')} (${formatBytes(save.total)}) in one zip, ` +
            `${link.download}, as a download.`,
        sameNameLine(groups)),
    bad: false,
  };
}

// The CRC-32 of `blob`, read in slices, each counted as saved; null when
// the browser no longer gives it back whole, or `save` was cancelled.
async function crcOf(blob, save) {
  let crc = 0;
  for (let offset = 0; offset < blob.size; offset += kSaveSliceBytes) {
    let bytes;
    try {
      bytes = new Uint8Array(await blob.slice(offset, offset + kSaveSliceBytes).arrayBuffer());
    } catch (error) {
      return null;
    }
    if (save.cancelled || bytes.length !== Math.min(kSaveSliceBytes, blob.size - offset)) {
      return null;
    }
    crc = crc32(crc, bytes);
    savedBytes(save, bytes.length);
  }
  return crc;
}

// What the save's line says when the browser no longer reads the file at
// `path`, one it held: in the page's words, not the browser's.
function droppedSave(path) {
  return {
    text: `Saving failed: the browser can no longer read ${path}. ${droppedText()}`,
    bad: true
  };
}

// Cancels the Save all of the batch shown, if one is under way.
export function cancelShownSave() {
  const batch = currentBatch();
  if (batch && saveUnderWay(batch)) cancelSave(saveUnderWay(batch));
}
