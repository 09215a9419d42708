// The progress bar's words: how far, how fast and how long is left.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {packProgressText, percentDone, progressText, timeLeftText} from '../../web/src/progress_text.js';

const GiB = 1024 ** 3;

test('progressText says the percent, the bytes, the speed and the time left', () => {
  const cases = [
    // At the start nothing is known of the speed yet.
    [
      {phase: 'read', doneBytes: 0, totalBytes: GiB, elapsedMs: 0},
      'Extracting: 0% · read 0 bytes of 1.1 GB · estimating the time left'
    ],
    // Bytes read in the first moments say little of the speed.
    [
      {phase: 'read', doneBytes: 5e6, totalBytes: GiB, elapsedMs: 400},
      'Extracting: 0% · read 5.0 MB of 1.1 GB · estimating the time left'
    ],
    [
      {phase: 'read', doneBytes: 451e6, totalBytes: GiB, elapsedMs: 25000},
      'Extracting: 42% · read 451.0 MB of 1.1 GB · 18.0 MB/s · about 35 s left'
    ],
    // Near the end the percent stays below 100 until all is read.
    [
      {phase: 'read', doneBytes: GiB - 1000, totalBytes: GiB, elapsedMs: 40000},
      'Extracting: 99% · read 1.1 GB of 1.1 GB · 26.8 MB/s · less than a second left'
    ],
    [
      {phase: 'read', doneBytes: GiB, totalBytes: GiB, elapsedMs: 40000},
      'Extracting: 100% · read 1.1 GB of 1.1 GB'
    ],
    // A very slow read: hours left.
    [
      {phase: 'read', doneBytes: 1e5, totalBytes: GiB, elapsedMs: 60000},
      'Extracting: 0% · read 100.0 KB of 1.1 GB · 1.7 KB/s · about 178 h 56 min left'
    ],
    // A zero-size file has nothing left to read.
    [
      {phase: 'read', doneBytes: 0, totalBytes: 0, elapsedMs: 5},
      'Extracting: 100% · read 0 bytes of 0 bytes'
    ],
    // An offset past the file (a last read rounded up) is told as the file's end.
    [
      {phase: 'read', doneBytes: 2000, totalBytes: 1500, elapsedMs: 5},
      'Extracting: 100% · read 1.5 KB of 1.5 KB'
    ],
    [
      {phase: 'check', doneBytes: 600e6, totalBytes: 1.2e9, elapsedMs: 2000},
      'Checking the extracted files: 50% · checked 600.0 MB of 1.2 GB · 300.0 MB/s · about 2 s left'
    ],
    // Of a batch, the container under way is named, and the read is the batch's.
    [
      {
        phase: 'read',
        doneBytes: 3e6,
        totalBytes: 12e6,
        elapsedMs: 3000,
        container: 'container 2 of 5, b.ms'
      },
      'Extracting container 2 of 5, b.ms: 25% · read 3.0 MB of 12.0 MB in all · 1.0 MB/s · about 9 s left'
    ],
    [
      {
        phase: 'check',
        doneBytes: 1e6,
        totalBytes: 4e6,
        elapsedMs: 2000,
        container: 'container 2 of 5, b.ms'
      },
      'Checking the files of container 2 of 5, b.ms: 25% · checked 1.0 MB of 4.0 MB · 500.0 KB/s · about 6 s left'
    ],
  ];
  for (const [progress, text] of cases) {
    assert.equal(progressText(progress), text, JSON.stringify(progress));
  }
});

test('percentDone is whole, never past 100, and 100 only when all is done', () => {
  const cases =
      [[0, 10, 0], [1, 3, 33], [999, 1000, 99], [1000, 1000, 100], [1200, 1000, 100], [0, 0, 100]];
  for (const [done, total, percent] of cases) {
    assert.equal(percentDone(done, total), percent, `${done} of ${total}`);
  }
});

test('timeLeftText rounds up to whole seconds and names the larger units', () => {
  const cases = [
    [0.2, 'less than a second'], [1, 'about 1 s'], [12.1, 'about 13 s'], [59.5, 'about 1 min 0 s'],
    [200, 'about 3 min 20 s'], [7500, 'about 2 h 5 min']
  ];
  for (const [seconds, text] of cases) assert.equal(timeLeftText(seconds), text, String(seconds));
});

test('packProgressText says how much of the Replace is done, how fast and how long is left', () => {
  const cases = [
    [
      {doneBytes: 0, totalBytes: 3 * GiB, elapsedMs: 0},
      'Making the changed container: 0% · 0 bytes of 3.2 GB read, written and checked · ' +
          'estimating the time left'
    ],
    [
      {doneBytes: 1.4e9, totalBytes: 3 * GiB, elapsedMs: 2000},
      'Making the changed container: 43% · 1.4 GB of 3.2 GB read, written and checked · ' +
          '700.0 MB/s · about 3 s left'
    ],
    // More than the total, as a guess of the container's size may be
    // short: never past all of it.
    [
      {doneBytes: 4e9, totalBytes: 3 * GiB, elapsedMs: 5000},
      'Making the changed container: 100% · 3.2 GB of 3.2 GB read, written and checked'
    ],
  ];
  for (const [progress, text] of cases) assert.equal(packProgressText(progress), text);
});
