// The page's formatting of numbers, sizes and counts, without a browser.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {formatBytes, hex, plural, readableNumber} from '../../web/src/format.js';

test('readableNumber groups thousands with commas', () => {
  const cases = [
    [0, '0'],
    [999, '999'],
    [1000, '1,000'],
    [11563, '11,563'],
    [1234567, '1,234,567'],
    [2 ** 53 - 1, '9,007,199,254,740,991'],
  ];
  for (const [number, text] of cases) assert.equal(readableNumber(number), text, String(number));
});

test('formatBytes counts bytes below 1000 and tenths of the largest unit above', () => {
  const cases = [
    [0, '0 bytes'],
    [1, '1 byte'],
    [999, '999 bytes'],
    [1000, '1.0 KB'],
    [14227, '14.2 KB'],
    [29301, '29.3 KB'],
    [999949, '999.9 KB'],
    [1000000, '1.0 MB'],
    [64 * 1024 * 1024, '67.1 MB'],
    [4294967295, '4.3 GB'],
    [1e12, '1.0 TB'],
    // There is no unit past TB.
    [2.5e15, '2500.0 TB'],
  ];
  for (const [bytes, text] of cases) assert.equal(formatBytes(bytes), text, String(bytes));
});

test('plural adds an s to every count but one and separates thousands', () => {
  const cases = [
    [0, 'file', '0 files'],
    [1, 'file', '1 file'],
    [2, 'stream', '2 streams'],
    [1000, 'byte', '1,000 bytes'],
  ];
  for (const [count, noun, text] of cases) assert.equal(plural(count, noun), text);
});

test('hex names a stream id as the extractor does', () => {
  const cases = [[0, '0x0'], [8, '0x8'], [31, '0x1f'], [0xffffffff, '0xffffffff']];
  for (const [id, text] of cases) assert.equal(hex(id), text);
});
