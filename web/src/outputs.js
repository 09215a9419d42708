// The outputs of a run as the page holds them: each a range of the Blobs
// the worker made (see blob_fs.js), or the file it was written to in a
// folder; made into one Blob and a blob: URL when needed, and checked to
// read back before the page offers them.
import {formatBytes, plural} from './format.js';

// How many of the browser's file operations (reading back an output, writing
// or closing a file in a folder) the page has under way at once: each waits
// on the browser, and thousands of outputs one after the other take long.
const kAtOnce = 64;

// Runs `tasks`, functions that return a promise, kAtOnce at a time.
export async function atOnce(tasks) {
  let next = 0;
  const runner = async () => {
    while (next < tasks.length) await tasks[next++]();
  };
  await Promise.all(Array.from({length: Math.min(kAtOnce, tasks.length)}, runner));
}

// Whether the browser can still give back `length` bytes of `blob` ending at
// `end`, and they are `expected` when that is given.
export async function readsBack(blob, end, length, expected) {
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
// `checked(bytes)` is told the bytes of the outputs checked so far.
async function unreadableOutputs(outputs, checked) {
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
  let checkedBytes = 0;
  for (const output of outputs) {
    checks.push(async () => {
      const length = output.parts.reduce((bytes, part) => bytes + part.end - part.start, 0);
      const last = output.parts[output.parts.length - 1];
      const kept = last ? Math.min(last.end - last.start, output.tail ? output.tail.length : 8) : 0;
      // Read from the Blob the page offers, not from the worker's: a private
      // window may hold the worker's Blobs and still not make one of their
      // slices.
      if (length !== output.size ||
          (kept > 0 && !await readsBack(blobOf(output), output.size, kept, output.tail))) {
        failed.add(output.name);
      }
      checkedBytes += output.size;
      checked(checkedBytes);
    });
  }
  await atOnce(checks);
  for (const output of outputs) {
    if (output.parts.some((part) => !readable.get(part.blob))) failed.add(output.name);
  }
  return outputs.filter((output) => failed.has(output.name)).map((output) => output.name);
}

// The bytes of the outputs kept in Blobs since the page opened: a private
// window holds only so much, however many runs it came from.
let heldSinceOpened = 0;

// Why the browser no longer holds `outputs`, kept in Blobs, as a headline
// and a sentence of advice; null when every one reads back. `checked` is
// told how far the check has come (see unreadableOutputs).
export async function blobTrouble(outputs, checked = () => {}) {
  heldSinceOpened += outputs.reduce((bytes, output) => bytes + output.size, 0);
  const unreadable = await unreadableOutputs(outputs, checked);
  if (unreadable.length === 0) return null;
  return {
    text: `The browser did not keep the extracted files: ` +
        `${unreadable.length} of ${plural(outputs.length, 'file')} ` +
        'can no longer be read, so none is offered.',
    detail: droppedText(),
  };
}

// What the page says when the browser dropped the extracted files it held,
// with what was measured and what to do. Chromium holds about 500 MB of
// Blobs in a private window, and as much in a normal one in the first
// seconds after it starts (it keeps more on disk only after that), so the
// page does not guess which this window is.
export function droppedText() {
  return `The browser dropped the files it was holding after about ` +
      `${formatBytes(heldSinceOpened)} of them, held since the page opened. A private window ` +
      'holds about 500 MB, even after the page lets files go; a normal window holds as much ' +
      'in the first seconds after the browser starts, and far more after that. Extract the ' +
      'container again in a normal window' +
      (window.showDirectoryPicker ?
           ', or choose Extract into a folder, which writes the files into a folder as the ' +
               'run goes and holds none in the browser.' :
           '.');
}

// One Blob of `output`, made from its parts (ranges of the Blobs the worker
// made, see blob_fs.js) when first needed: making thousands at once would
// keep the page busy for seconds.
export function blobOf(output) {
  if (!output.blob) {
    const slices = output.parts.map(
        (part) => part.start === 0 && part.end === part.blob.size ?
            part.blob :
            part.blob.slice(part.start, part.end));
    output.blob = slices.length === 1 ? slices[0] : new Blob(slices);
  }
  return output.blob;
}

// The blob: URL of `output`, kept until the next run.
export function urlOf(run, output) {
  if (!output.url) {
    output.url = URL.createObjectURL(blobOf(output));
    run.urls.push(output.url);
  }
  return output.url;
}
