// The summary above the table: what the last run, or Save all, came to.
import {elements} from './elements.js';

// The headline `text`, then, when given, the extractor's own `line` beside
// it and a sentence of `detail` below.
export function setSummary(text, bad, detail, line) {
  elements.summary.textContent = text;
  elements.summary.classList.toggle('bad', bad);
  if (line) {
    const said = document.createElement('span');
    said.className = 'extractor-line';
    said.append(
        ' The extractor: ', Object.assign(document.createElement('code'), {textContent: line}));
    elements.summary.append(said);
  }
  if (detail) {
    const where = document.createElement('span');
    where.className = 'where';
    where.textContent = detail;
    elements.summary.append(where);
  }
}
