// The stream table's search, filter and sort order, without a browser.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {kNoSort, nextSort, noMatchText, rowEntries, shownEntries} from '../../web/src/rows.js';

// Four streams, the second broken and the third cut off by the stop, as
// the survey reports them: id, codec, rate, channels, records, seconds,
// whether complete.
const streams = [
  [0x18, 'vorbis', 44100, 2, 9, 3, true],
  [0x8, 'opus', 48000, 1, 4, 1.5, false],
  [null, 'unknown', null, null, 2, null, false],
  [0x10, 'vorbis', 44100, 2, 9, 3, true],
];
const report = {
  streams: streams.map(
      ([streamId, codec, sampleRate, channels, records, durationSeconds, complete]) =>
          ({streamId, codec, sampleRate, channels, records, durationSeconds, complete})),
  outcome: {streamId: 0x8},
};
const outputs = [
  {name: 'c.ms_0.ogg', size: 3000},
  {name: 'c.ms_1.ogg', size: 100},
  {name: 'c.ms_2.ogg', size: 3000},
  {name: 'c.ms_3.ogg', size: 2000},
];
const entries = rowEntries(report, outputs, true);
const order = (shown) => shown.map((entry) => entry.index);

test('rowEntries: one per stream with an output, with its state', () => {
  assert.deepEqual(
      entries.map((entry) => entry.state), ['complete', 'broken', 'incomplete', 'complete']);
  assert.equal(entries[1].text, 'c.ms_1.ogg 0x8 opus');
  assert.equal(rowEntries(report, outputs.slice(0, 2), false).length, 2);
  assert.ok(rowEntries(report, outputs, false).every((entry) => entry.state === 'complete'));
});

test('shownEntries sorts by a column, equal keys in the streams\' order', () => {
  const up = (key) => ({key, ascending: true});
  const down = (key) => ({key, ascending: false});
  const cases = [
    [kNoSort, [0, 1, 2, 3]],
    [up('name'), [0, 1, 2, 3]],
    [down('name'), [3, 2, 1, 0]],
    // A stream without an id sorts first.
    [up('streamId'), [2, 1, 3, 0]],
    [up('codec'), [1, 2, 0, 3]],
    [up('size'), [1, 3, 0, 2]],
    [down('size'), [2, 0, 3, 1]],
    [up('records'), [2, 1, 0, 3]],
    [up('duration'), [2, 1, 0, 3]],
    [up('sampleRate'), [2, 0, 3, 1]],
    [down('channels'), [3, 0, 1, 2]],
  ];
  for (const [sort, expected] of cases) {
    assert.deepEqual(order(shownEntries(entries, '', false, sort)), expected, JSON.stringify(sort));
  }
});

test('shownEntries keeps rows holding every word searched, and only broken ones when asked', () => {
  const cases = [
    ['', false, [0, 1, 2, 3]],
    ['  ', false, [0, 1, 2, 3]],
    ['VORBIS', false, [0, 3]],
    ['vorbis 0x10', false, [3]],
    ['ms_2', false, [2]],
    ['opus vorbis', false, []],
    ['', true, [1, 2]],
    ['opus', true, [1]],
  ];
  for (const [search, brokenOnly, expected] of cases) {
    assert.deepEqual(
        order(shownEntries(entries, search, brokenOnly, kNoSort)), expected,
        `${search} ${brokenOnly}`);
  }
});

test('nextSort: a new column ascends first, the same one again turns the order', () => {
  let sort = kNoSort;
  const seen = [];
  for (const key of ['size', 'size', 'size', 'codec']) {
    sort = nextSort(sort, key);
    seen.push([sort.key, sort.ascending]);
  }
  assert.deepEqual(seen, [['size', true], ['size', false], ['size', true], ['codec', true]]);
});

test('noMatchText says what found nothing', () => {
  const cases = [
    ['  vorbis 0x20 ', false, 'No stream matches “vorbis 0x20”.'],
    ['opus', true, 'No broken or incomplete stream matches “opus”.'],
    ['', true, 'No stream is broken or incomplete.'],
  ];
  for (const [search, brokenOnly, text] of cases) {
    assert.equal(noMatchText(search, brokenOnly), text);
  }
});
