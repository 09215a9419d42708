// The stream table's rows as data: one entry per stream with an output,
// what the search looks in, what each column sorts by, and which entries
// the search, the filter and the sort order show.
import {hex} from './format.js';
import {rowState} from './outcome_text.js';

// An entry per stream of `report` that has its output in `outputs`; `failed`
// when the run stopped short. Each entry's `element`, its <tr>, is made
// when first shown.
export function rowEntries(report, outputs, failed) {
  const entries = [];
  report.streams.forEach((stream, index) => {
    const output = outputs[index];
    if (!output) return;
    const streamId = stream.streamId === null ? '' : hex(stream.streamId);
    entries.push({
      index,
      stream,
      output,
      state: rowState(report, stream, failed),
      element: null,
      // What the search looks in, and what each column sorts by; a value
      // the stream lacks sorts first.
      text: `${output.name} ${streamId} ${stream.codec}`.toLowerCase(),
      keys: {
        name: index,
        streamId: stream.streamId === null ? -1 : stream.streamId,
        codec: stream.codec,
        sampleRate: stream.sampleRate === null ? -1 : stream.sampleRate,
        channels: stream.channels === null ? -1 : stream.channels,
        records: stream.records,
        duration: stream.durationSeconds === null ? -1 : stream.durationSeconds,
        size: output.size,
      },
    });
  });
  return entries;
}

// The order before any column is chosen: the streams' own.
export const kNoSort = {
  key: null,
  ascending: true
};

// The order after the column `key` is chosen under `sort`: ascending first,
// then the other way.
export function nextSort(sort, key) {
  return {key, ascending: sort.key === key ? !sort.ascending : true};
}

// The entries whose text holds every word of `search`, only those not
// complete when `brokenOnly`, in the order `sort`; entries of equal keys
// in the streams' own order, or its reverse when descending.
export function shownEntries(entries, search, brokenOnly, sort) {
  const words = search.trim().toLowerCase().split(/\s+/).filter(Boolean);
  const shown = entries.filter(
      (entry) => (!brokenOnly || entry.state !== 'complete') &&
          words.every((word) => entry.text.includes(word)));
  const {key, ascending} = sort;
  if (key) {
    shown.sort((a, b) => {
      const x = a.keys[key];
      const y = b.keys[key];
      const order = x < y ? -1 : x > y ? 1 : a.index - b.index;
      return ascending ? order : -order;
    });
  }
  return shown;
}

// The line the table shows in place of its rows when `search` and
// `brokenOnly` leave none of them.
export function noMatchText(search, brokenOnly) {
  const query = search.trim();
  if (!query) return 'No stream is broken or incomplete.';
  return brokenOnly ? `No broken or incomplete stream matches “${query}”.` :
                      `No stream matches “${query}”.`;
}
