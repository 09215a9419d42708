// The words the page gives a run's outcome, by its kind, without a browser.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {batchSummary, brokenNote, cancelledText, containerFolderName, containerPlaces, recordsText, reportSummary, rowState, sameNameLine, whatBroke,} from '../../web/src/outcome_text.js';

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

test('batchSummary: Done when every container extracted, else which did not', () => {
  const whole = {name: 'a.ms', place: 'a.ms', said: {bad: false}};
  const cut = {name: 'b.ms', place: 'b.ms', said: {bad: true}};
  const odd = {name: 'c.ms', place: 'c.ms', said: {bad: true}};
  const cases = [
    [[whole], 1, null, 'Done: 1 container extracted.', false],
    [
      [whole, {...whole, place: 'a.ms (2)'}], 1000, 'the folder out',
      'Done: 1,000 containers extracted into the folder out.', false
    ],
    [[whole, cut], 2, null, '1 of 2 containers did not extract whole: b.ms.', true],
    [[cut, whole, odd], 3, null, '2 of 3 containers did not extract whole: b.ms, c.ms.', true],
  ];
  for (const [ran, count, folder, text, bad] of cases) {
    const said = batchSummary(ran, count, folder);
    assert.equal(said.text, text);
    assert.equal(said.bad, bad);
  }
});

test('containerPlaces: a later container of a name taken gets the first free number', () => {
  const cases = [
    [[], []],
    [['a.ms', 'b.ms'], ['a.ms', 'b.ms']],
    [['sfx.ms', 'sfx.ms'], ['sfx.ms', 'sfx.ms (2)']],
    [['sfx.ms', 'b.ms', 'sfx.ms', 'sfx.ms'], ['sfx.ms', 'b.ms', 'sfx.ms (2)', 'sfx.ms (3)']],
    // A container named like a place taken before takes the next number too.
    [['sfx.ms (2)', 'sfx.ms', 'sfx.ms'], ['sfx.ms (2)', 'sfx.ms', 'sfx.ms (3)']],
    [['sfx.ms', 'sfx.ms', 'sfx.ms (2)'], ['sfx.ms', 'sfx.ms (2)', 'sfx.ms (2) (2)']],
  ];
  for (const [names, places] of cases) assert.deepEqual(containerPlaces(names), places, names.join());
});

test('sameNameLine says where the later containers of one name went, and nothing else', () => {
  const of = (...pairs) => pairs.map(([name, place]) => ({name, place}));
  const cases = [
    [of(['a.ms', 'a.ms'], ['b.ms', 'b.ms']), ''],
    [
      of(['sfx.ms', 'sfx.ms'], ['sfx.ms', 'sfx.ms (2)']),
      'Two containers are named sfx.ms: the second one\'s files are in sfx.ms (2).'
    ],
    [
      of(['sfx.ms', 'sfx.ms (incomplete)'], ['x.ms', 'x.ms'], ['sfx.ms', 'sfx.ms (2)'],
         ['sfx.ms', 'sfx.ms (3)'], ['x.ms', 'x.ms (2) (incomplete)']),
      '3 containers are named sfx.ms: the files of those after the first are in sfx.ms (2), ' +
          'sfx.ms (3). Two containers are named x.ms: the second one\'s files are in ' +
          'x.ms (2) (incomplete).'
    ],
  ];
  for (const [containers, line] of cases) assert.equal(sameNameLine(containers), line);
  // Into a folder the batch's summary says it; kept in the page, there is no folder.
  const twice = [
    {name: 'sfx.ms', place: 'sfx.ms', said: {bad: false}},
    {name: 'sfx.ms', place: 'sfx.ms (2)', said: {bad: false}},
  ];
  assert.equal(
      batchSummary(twice, 2, 'the folder out').detail,
      'Each container\'s streams are below its name. Two containers are named sfx.ms: the ' +
          'second one\'s files are in sfx.ms (2).');
  assert.equal(batchSummary(twice, 2, null).detail, 'Each container\'s streams are below its name.');
  assert.match(batchSummary([twice[0], {...twice[1], said: {bad: true}}], 2, 'the folder out').detail,
               / Two containers are named sfx\.ms: the second one's files are in sfx\.ms \(2\)\.$/);
});

test('a failed run\'s folder and note say so; a whole one\'s folder keeps its name', () => {
  assert.equal(containerFolderName('cut.ms', true), 'cut.ms (incomplete)');
  assert.equal(containerFolderName('cut.ms', false), 'cut.ms');
  const said = {text: 'What broke.', line: 'the extractor\'s own words', detail: 'What to do.'};
  const entries = [
    {output: {name: 'cut.ms_0.ogg'}, stream: {streamId: 8}, state: 'complete'},
    {output: {name: 'cut.ms_1.ogg'}, stream: {streamId: 16}, state: 'broken'},
    {output: {name: 'cut.ms_2.ogg'}, stream: {streamId: null}, state: 'incomplete'},
  ];
  assert.equal(brokenNote('cut.ms', said, entries), [
    'cut.ms did not extract whole.', '', 'What broke.', 'The extractor: the extractor\'s own words',
    'What to do.', '',
    'Streams not whole:', 'cut.ms_1.ogg (stream 0x10): broken: the run stopped here',
    'cut.ms_2.ogg: incomplete: cut off by the stop', ''
  ].join('\r\n'));
});

test('cancelledText says what was kept, what was never begun and the folder', () => {
  const cases = [
    [false, null, 0, 'Cancelled: nothing of a.ms was kept.', ''],
    [
      false, null, 1,
      'Cancelled: nothing of a.ms was kept, and 1 container after it was not extracted.', ''
    ],
    [
      true, 'the folder out', 3,
      'Cancelled: nothing of a.ms was kept, and 3 containers after it were not extracted.',
      'The extractor had finished, as its last line says, but the page had not yet finished with ' +
          'its files. The files it was writing into the folder out were dropped unfinished; ' +
          'files of the same names there before are as they were.'
    ],
  ];
  for (const [extracted, folder, notBegun, text, detail] of cases) {
    const said = cancelledText('a.ms', extracted, folder, notBegun);
    assert.equal(said.text, text);
    assert.equal(said.detail, detail);
    assert.equal(said.bad, true);
  }
});
