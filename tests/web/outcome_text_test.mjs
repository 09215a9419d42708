// The words the page gives a run's outcome, by its kind, without a browser.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {recordsText, reportSummary, rowState, whatBroke} from '../../web/src/outcome_text.js';

// A report as the survey gives it: two streams of 5 and 7 records, the
// second cut off, and `outcome` over a run that failed at byte 12,345.
function report(outcome, streams = null) {
  return {
    inputBytes: 20000,
    streams: streams ||
        [
          {streamId: 8, records: 5, complete: true},
          {streamId: 16, records: 7, complete: false},
        ],
    outcome: {
      exitStatus: 1,
      kind: 'badSequence',
      message: 'the extractor\'s own words',
      streamId: 16,
      recordOffset: 12345,
      expectedSequence: 7,
      foundSequence: 8,
      ...outcome,
    },
  };
}

test('whatBroke words each kind of outcome, naming the stream and the byte', () => {
  const at = 'extraction stopped at byte 12,345.';
  const cases = [
    // Only the number read is known, not whether records are missing.
    [
      {},
      `Stream 0x10's record 7 is numbered 8: a record is missing, or this record's header ` +
          `is damaged; ${at}`
    ],
    [
      {expectedSequence: 71, foundSequence: 183},
      `Stream 0x10's record 71 is numbered 183: 112 records are missing, or this record's ` +
          `header is damaged; ${at}`
    ],
    [
      {foundSequence: 3},
      `Stream 0x10's record 7 is numbered 3: a record came again, or this record's header ` +
          `is damaged; ${at}`
    ],
    [{kind: 'recordAfterLast'}, `Stream 0x10 has a record after its last one; ${at}`],
    [
      {kind: 'firstFlagInMiddle'},
      `A record in the middle of stream 0x10 is marked as its first; ${at}`
    ],
    [
      {kind: 'firstFlagMissing'},
      `The first record of stream 0x10 is not marked as its first; ${at}`
    ],
    [{kind: 'payloadTooLarge'}, `A record of stream 0x10 is too large for an Ogg page; ${at}`],
    [{kind: 'streamNotKnown'}, `A record belongs to stream 0x10, which never began; ${at}`],
    [{kind: 'streamAlreadyKnown'}, `A new stream has the id of the earlier stream 0x10; ${at}`],
    [
      {kind: 'endedUnidentified', streamId: null, recordOffset: null},
      'The file ends before its last stream could be identified; extraction stopped at the ' +
          'end of the file, byte 20,000.'
    ],
    [
      {kind: 'streamIncomplete', recordOffset: null},
      'The file ends before stream 0x10 is complete; extraction stopped at the end of the ' +
          'file, byte 20,000.'
    ],
    [
      {kind: 'streamNotKnown', streamId: null},
      `A record belongs to a stream, which never began; ${at}`
    ],
    // A kind the page does not know yet is told by the extractor's message.
    [{kind: 'somethingNew'}, 'The extractor stopped: the extractor\'s own words'],
  ];
  for (const [outcome, text] of cases) assert.equal(whatBroke(report(outcome)), text);
});

test('reportSummary: Done, empty, not a container, or what broke', () => {
  const outputs = [{name: 'a.ms_0.ogg'}, {name: 'a.ms_1.ogg'}];
  // Named only where the user can see it: in the folder.
  const began = 'The a.ms_0.ogg the extractor began in the folder out stays empty.';
  const done = report({exitStatus: 0});
  const empty = {...report({kind: 'endedUnidentified'}), inputBytes: 0};
  const none = report({kind: 'streamNotKnown'}, [{streamId: 8, records: 0, complete: false}]);
  const cases = [
    [done, outputs, null, {text: 'Done: 2 streams extracted from a.ms.', bad: false}],
    [
      done, outputs.slice(1), 'the folder out',
      {text: 'Done: 1 stream extracted from a.ms into the folder out.', bad: false}
    ],
    [null, [], null, {text: 'a.ms could not be read.', bad: true}],
    [
      empty, outputs, null, {
        text: 'a.ms is empty: it holds no stream, so no file is offered.',
        bad: true,
        line: 'the extractor\'s own words',
      }
    ],
    [
      empty, outputs, 'the folder out', {
        text: 'a.ms is empty: it holds no stream, so no file is offered.',
        bad: true,
        detail: began,
        line: 'the extractor\'s own words',
      }
    ],
    [
      none, [], null, {
        text: 'a.ms is not a media stream container: the extractor accepts none of its ' +
            'records, so no file is offered.',
        bad: true,
        line: 'the extractor\'s own words',
      }
    ],
    [
      report({}), outputs, 'the folder out', {
        text: 'Stream 0x10\'s record 7 is numbered 8: a record is missing, or this record\'s ' +
            'header is damaged; extraction stopped at byte 12,345.',
        bad: true,
        detail: 'The stream the run stopped on is marked broken; the others it cut off before ' +
            'their end are marked incomplete. Each keeps the records accepted before the ' +
            'stop, and is in the folder out as the extractor left it.',
        line: 'the extractor\'s own words',
      }
    ],
  ];
  for (const [given, made, folder, expected] of cases) {
    assert.deepEqual(
        reportSummary(given, made, 'a.ms', folder), {detail: '', line: '', ...expected});
  }
});

test('rowState and recordsText: the broken stream, the ones cut off, the rest', () => {
  const failed = report({});
  const [whole, broken] = failed.streams;
  const cases = [
    // report, stream, failed, state, records
    [failed, whole, true, 'complete', '5'],
    [failed, broken, true, 'broken', '7 of 8 read'],
    [failed, broken, false, 'complete', '7'],
    [report({streamId: 99}), broken, true, 'incomplete', '7'],
    // The record read at a stream id met again is a new stream's.
    [report({kind: 'streamAlreadyKnown'}), broken, true, 'broken', '7'],
    [report({kind: 'streamIncomplete', recordOffset: null}), broken, true, 'broken', '7'],
  ];
  for (const [given, stream, failing, state, records] of cases) {
    assert.equal(rowState(given, stream, failing), state);
    assert.equal(recordsText(given, stream, state), records);
  }
});
