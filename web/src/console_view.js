// The console: the extractor's lines as it prints them. They are gathered
// and shown once a frame: a run may print thousands.
import {elements} from './elements.js';

const waiting = [];
let frame = 0;

export function printLine(line) {
  waiting.push(line);
  if (!frame) frame = requestAnimationFrame(flushConsole);
}

// Shows the lines waiting now, at once.
export function flushConsole() {
  frame = 0;
  if (waiting.length === 0) return;
  elements.console.append(waiting.join('\n') + '\n');
  waiting.length = 0;
  elements.console.scrollTop = elements.console.scrollHeight;
}

export function clearConsole() {
  waiting.length = 0;
  elements.console.textContent = '';
}
