// A folder of the user's (a FileSystemDirectoryHandle): a run's outputs
// written into it as the run goes, each put in place whole or not at all.
import {plural, readableNumber} from './format.js';
import {atOnce, readsBack} from './outputs.js';
import {isRunning} from './state.js';

// The folder pickers remember the folder last chosen under this name.
export const kFolderPickerId = 'marrowgate-outputs';

// The names in `folder` now, so that a file dropped unfinished under a name
// the folder did not hold leaves no empty file behind.
export async function namesIn(folder) {
  const names = new Set();
  for await (const name of folder.keys()) names.add(name);
  return names;
}

// An output's file in `folder`, which held `names` (see namesIn): opened
// with a writable whose bytes the browser keeps aside and puts in place
// only when it is closed, so that a file of that name already there is
// replaced whole or not at all.
export async function openInFolder(folder, names, name) {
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
export async function discardInFolder(folder, file) {
  await file.writable.abort().catch(() => {});
  if (file.created) await folder.removeEntry(file.name).catch(() => {});
}

// How the page names the user's folder at `path` ("out", "out/sfx.ms (2)").
export function folderName(path) {
  return `the folder ${path}`;
}

// Into a folder, the files of `run`'s container go into the folder `parent`
// the user chose, or, when an earlier container of the batch had the same
// name, into the folder `run.place` inside it (see containerPlaces), made
// when not there. Sets `run.folder`, where its files go, and
// `run.folderPath`, how the page names it.
export async function enterPlace(run, parent) {
  run.folderPath = parent.name;
  run.folder = parent;
  if (run.place === run.file.name) return;
  const made = !(await namesIn(parent)).has(run.place);
  run.folder = await parent.getDirectoryHandle(run.place, {create: true});
  run.folderPath = `${parent.name}/${run.place}`;
  // Taken away again when the run keeps nothing in it (see discardFolderFiles).
  if (made) run.madeFolder = parent;
}

// What went wrong with a file in a folder, in plain words.
export function folderTroubleText(error) {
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
// The Blob is let go once written. A write the folder refuses is given to
// `failed` (run, the output's name, the error), once the run is still going.
export async function writeChunk(run, chunk, failed) {
  const steps = new Map();
  for (const step of chunk.cut ? [chunk.cut] : chunk.ranges) {
    if (!steps.has(step.name)) steps.set(step.name, []);
    steps.get(step.name).push(step);
  }
  await atOnce([...steps].map(([name, list]) => async () => {
    for (const step of list) {
      if (!isRunning(run)) return;
      try {
        const file = await folderFileOf(run, name);
        if (chunk.cut) {
          await file.writable.truncate(step.size);
        } else {
          const whole = step.start === 0 && step.end === chunk.blob.size;
          await file.writable.write(whole ? chunk.blob : chunk.blob.slice(step.start, step.end));
        }
      } catch (error) {
        if (isRunning(run)) failed(run, name, error);
        return;
      }
    }
  }));
}

// Drops every file `run` was writing into its folder, once the write in
// hand has ended (never called from within a write).
export async function discardFolderFiles(run) {
  if (!run.folder) return;
  await run.writing;
  const files = [...run.folderFiles.values()];
  run.folderFiles.clear();
  await Promise.all(files.map((file) => discardInFolder(run.folder, file)));
  // Only an empty folder is taken away.
  if (run.madeFolder) await run.madeFolder.removeEntry(run.place).catch(() => {});
}

// At the end of a run into a folder: makes the outputs never written (the
// extractor made them, empty), closes every file, which puts it in place,
// and checks that each holds as many bytes as the extractor wrote, ending
// in its last bytes. Each output is then read from its file. Returns what
// went wrong, as blobTrouble does, or null.
export async function finishInFolder(run, outputs) {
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
        fail(
            output.name,
            `it holds ${plural(written.size, 'byte')} where the extractor wrote ` +
                readableNumber(output.size));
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
    text: `The folder ${run.folderPath} did not take the extracted files whole: ` +
        `${failed.length} of ${plural(outputs.length, 'file')} there ` +
        `${failed.length === 1 ? 'is' : 'are'} not what the extractor wrote, so none is offered.`,
    detail: `${first.name}: ${first.why}. Make room, or choose another folder, and extract ` +
        'the container again.',
  };
}
