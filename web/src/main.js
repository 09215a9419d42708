// The page around the extractor: takes a container from the file picker or
// a drop, runs it in a worker (the extractor and marrowgate-info's survey,
// built to WebAssembly), and shows what they found: the console as the
// extractor prints it, one row per stream with a Play button for the page's
// one player, a waveform and a download of the stream's file, and where and
// why a run failed. Where the browser offers a folder picker, a run may
// write its files straight into a folder instead of keeping them. Every rule
// of the format is the C++'s; the page only shows what it reports.
//
// This module wires the page's controls to the others: run.js runs a
// container, state.js holds the page's states, stream_table.js shows the
// streams, save_all.js saves them (see README.md for the rest).
import {flushConsole} from './console_view.js';
import {$, elements} from './elements.js';
import {folderTroubleText, kFolderPickerId} from './folder.js';
import {askBeforeDropping} from './leaving.js';
import {blobOf} from './outputs.js';
import {showPlaying} from './player.js';
import {askReplace, filesToReplaceWith, keepQueue} from './queue.js';
import {cancel, enqueue, start} from './run.js';
import {cancelShownSave, saveAll} from './save_all.js';
import {currentBatch, currentRun} from './state.js';
import {rowOf, searchChanged, sortBy} from './stream_table.js';
import {setSummary} from './summary.js';

// Containers chosen or dropped: added to the queue of the batch under way,
// or else extracted as a new batch, once a changed container not saved
// may be dropped.
function openContainers(files) {
  if (files.length > 0 && !enqueue(files)) askBeforeDropping(() => start(files));
}

// "a.mediastream_s", or "the 3 containers".
function containersName(files) {
  return files.length === 1 ? files[0].name : `the ${files.length} containers`;
}

// Extract into a folder: the containers are chosen, then the folder.
async function chooseFolderFor(files) {
  let folder;
  try {
    folder = await window.showDirectoryPicker({id: kFolderPickerId, mode: 'readwrite'});
  } catch (error) {
    if (error.name === 'SecurityError') {
      // A browser shows a picker only just after a click, and choosing the
      // container may have taken longer: one more click.
      elements.folderStepText.textContent =
          `Now choose the folder for the files of ${containersName(files)}.`;
      elements.folderStep.hidden = false;
      elements.folderStep.files = files;
      elements.chooseFolder.focus();
    } else if (error.name !== 'AbortError') {
      setSummary(`The folder could not be opened: ${folderTroubleText(error)}.`, true);
    }
    return;
  }
  askBeforeDropping(() => start(files, folder));
}

elements.file.addEventListener('change', () => {
  openContainers([...elements.file.files]);
  elements.file.value = '';
});
elements.replaceBatch.addEventListener('click', askReplace);
elements.confirmYes.addEventListener('click', () => {
  const files = filesToReplaceWith();
  askBeforeDropping(() => start(files));
});
elements.confirmKeep.addEventListener('click', keepQueue);
elements.cancel.addEventListener('click', cancel);
elements.saveAll.addEventListener('click', saveAll);
elements.saveCancel.addEventListener('click', cancelShownSave);
// Where the browser offers no folder picker (Firefox, Safari, phones) a run
// keeps its files in the page, as ever.
elements.folderWay.hidden = !window.showDirectoryPicker;
elements.extractToFolder.addEventListener('click', () => elements.folderFile.click());
elements.folderFile.addEventListener('change', () => {
  const files = [...elements.folderFile.files];
  elements.folderFile.value = '';
  if (files.length > 0) chooseFolderFor(files);
});
elements.chooseFolder.addEventListener('click', () => chooseFolderFor(elements.folderStep.files));
elements.search.addEventListener('input', searchChanged);
for (const event of ['play', 'pause', 'ended', 'emptied']) {
  elements.player.addEventListener(event, showPlaying);
}
elements.brokenOnly.addEventListener('change', searchChanged);
for (const th of elements.streams.querySelectorAll('th[data-key]')) {
  th.querySelector('button').addEventListener('click', () => sortBy(th.dataset.key));
}
// The skip link moves the focus to the streams' heading, past the controls.
elements.skipLink.addEventListener('click', (event) => {
  event.preventDefault();
  $('streams-heading').focus();
});

// Containers dropped anywhere on the page are opened.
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
  openContainers([...event.dataTransfer.files]);
});

// The one way the page's tests and bench/web reach into the script, and the
// only name it gives the window: the batch shown and its run last begun
// (see state.js), an output's
// Blob, a stream entry's row (made if it was not yet), and the console's
// lines shown at once. Nothing of the page uses it.
window.marrowgateTestHook = Object.freeze({
  currentBatch,
  currentRun,
  blobOf,
  rowOf,
  flushConsole,
});
