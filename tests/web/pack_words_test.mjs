// What the page reads in marrowgate-pack's lines: each stream replaced, a
// refusal's format and the ways on it leaves.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {formatFacts, packedStreams, refusalWays} from '../../web/src/pack_words.js';

test('packedStreams: each stream replaced, by output number', () => {
  const lines = [
    'output 1: beep.wav, converted from WAV 44,100 Hz mono, 0.500 s (was 2.980 s)',
    'output 0: new, old.ogg, as it is, 1.200 s (was 3.000 s)',
    'output 12: x.wav, converted from WAV 8,000 Hz mono, padded with 0.180 s of silence (a ' +
        'shorter Vorbis stream has too few packets to bind), 0.020 s (was 3.000 s)',
    'output 3: odd.ogg, as it is, unknown length (was 1.000 s)',
    'Wrote /out/a.mediastream_s: 13 streams, 4 replaced, 9 kept as in a.mediastream_s',
  ];
  assert.deepEqual([...packedStreams(lines)], [
    [
      1, {
        converted: true,
        seconds: 0.5,
        words: 'converted from WAV 44,100 Hz mono, 0.500 s (was 2.980 s)'
      }
    ],
    [0, {converted: false, seconds: 1.2, words: 'as it is, 1.200 s (was 3.000 s)'}],
    [
      12, {
        converted: true,
        seconds: 0.02,
        words: 'converted from WAV 8,000 Hz mono, padded with 0.180 s of silence (a shorter ' +
            'Vorbis stream has too few packets to bind), 0.020 s (was 3.000 s)'
      }
    ],
    [3, {converted: false, seconds: null, words: 'as it is, unknown length (was 1.000 s)'}],
  ]);
  assert.equal(packedStreams(['Wrote o.ms: 2 streams, 0 replaced, 2 kept as in r.ms']).size, 0);
});

test('formatFacts: a format as pack names it', () => {
  const cases = [
    ['Vorbis 44,100 Hz stereo', {codec: 'vorbis', sampleRate: 44100, channels: 2}],
    ['Opus 48,000 Hz mono', {codec: 'opus', sampleRate: 48000, channels: 1}],
    ['Vorbis 8,000 Hz 6 channels', {codec: 'vorbis', sampleRate: 8000, channels: 6}],
    ['FLAC 192,000 Hz stereo', {codec: 'flac', sampleRate: 192000, channels: 2}],
    ['Vorbis at 44,100 Hz', null],
    ['', null],
  ];
  for (const [text, facts] of cases) assert.deepEqual(formatFacts(text), facts, text);
});

test('refusalWays: what a refusal of one file leaves the user to choose', () => {
  const other = 'new (1).ogg is Vorbis 44,100 Hz mono; output 3 is Vorbis 48,000 Hz stereo, and ' +
      'a game may not play it: --convert encodes it to fit, --as-is keeps it as it is';
  const short = 'x.ogg: 12 packets, and output 1 needs at least 13 to bind in a container: give ' +
      'the sound as WAV, or --convert';
  const cases = [
    [
      [other], 'new (1).ogg', 3, {
        kind: 'format',
        facts: {codec: 'vorbis', sampleRate: 44100, channels: 1},
        words: 'it is Vorbis 44,100 Hz mono; output 3 is Vorbis 48,000 Hz stereo, and a game may ' +
            'not play it.',
      }
    ],
    // Among the lines of a run that refused another file too.
    [
      ['a.wav: not a sound file pack reads', short], 'x.ogg', 1,
      {kind: 'short', words: '12 packets, and output 1 needs at least 13 to bind in a container.'}
    ],
    // Of another file, or of another output: nothing to choose.
    [[other], 'new.ogg', 3, null],
    [[other], 'new (1).ogg', 4, null],
    [[short], 'x.ogg', 2, null],
    [['notes.ogg: not an Ogg file'], 'notes.ogg', 1, null],
  ];
  for (const [lines, name, number, ways] of cases) {
    assert.deepEqual(refusalWays(lines, name, number), ways, `${name} ${number}`);
  }
});
