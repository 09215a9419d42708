// The question before a changed container not yet saved is lost: when
// another container is chosen or dropped, which replaces the list, and when
// the tab is closed or reloaded.
import {elements} from './elements.js';
import {unsavedContainers} from './replace.js';

// What the question goes on to once answered yes.
let proceed = null;

// "a.mediastream_s", "a.mediastream_s and b.mediastream_s".
function namesOf(names) {
  return names.length === 1 ? names[0] :
                              `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

// Calls `then` at once when no changed container would be lost, and
// otherwise once the user has said to drop it.
export function askBeforeDropping(then) {
  const unsaved = unsavedContainers();
  if (unsaved.length === 0) {
    then();
    return;
  }
  proceed = then;
  elements.confirmDropText.textContent = `The changed ${namesOf(unsaved)} ` +
      `${unsaved.length === 1 ? 'has' : 'have'} not been saved. Opening another container ` +
      'drops the replaced streams; save with "Save the changed container" first to keep them.';
  elements.confirmDrop.showModal();
  elements.confirmDropKeep.focus();
}

elements.confirmDropYes.addEventListener('click', () => {
  elements.confirmDrop.close();
  const then = proceed;
  proceed = null;
  if (then) then();
});
elements.confirmDropKeep.addEventListener('click', () => {
  elements.confirmDrop.close();
  proceed = null;
});
// The browser asks in its own words; the page only says there is something
// to lose.
window.addEventListener('beforeunload', (event) => {
  if (unsavedContainers().length === 0) return;
  event.preventDefault();
  event.returnValue = '';
});
