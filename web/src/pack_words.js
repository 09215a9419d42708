// What marrowgate-pack prints, read for what the page shows: what became of
// each stream it replaced, and what its refusals leave the user to choose.
// Pure: tests/web/pack_words_test.mjs runs it under node.

// What pack said of each stream it replaced, by output number, from its
// lines on standard output: "output 1: beep.wav, converted from WAV 44,100
// Hz mono, 0.500 s (was 2.980 s)" gives {converted: true, seconds: 0.5,
// words: 'converted from WAV 44,100 Hz mono, 0.500 s (was 2.980 s)'}.
export function packedStreams(lines) {
  const streams = new Map();
  for (const line of lines) {
    const match =
        /^output (\d+): .*?, ((converted from .*|as it is), (?:(\d+\.\d+) s|unknown length).*)$/
            .exec(line);
    if (!match) continue;
    streams.set(Number(match[1]), {
      converted: match[3] !== 'as it is',
      seconds: match[4] === undefined ? null : Number(match[4]),
      words: match[2],
    });
  }
  return streams;
}

// The format pack names in a refusal, "Vorbis 44,100 Hz stereo", as a
// row's facts: {codec: 'vorbis', sampleRate: 44100, channels: 2}; null when
// it is not one.
export function formatFacts(text) {
  const match = /^(\S+) ([\d,]+) Hz (mono|stereo|(\d+) channels)$/.exec(text);
  if (!match) return null;
  const channels = match[3] === 'mono' ? 1 : match[3] === 'stereo' ? 2 : Number(match[4]);
  return {
    codec: match[1].toLowerCase(),
    sampleRate: Number(match[2].replace(/,/g, '')),
    channels,
  };
}

// What pack's refusal of `name` for output `number` offers the page, from
// its `lines`: {kind: 'format', facts, words} when the file's format is not
// its slot's (the two ways out are --convert and --as-is), {kind: 'short',
// words} when an Ogg stream is too short to bind (--convert fits it), or
// null. The words are pack's, without what it says of its options, which
// the page's buttons stand for.
export function refusalWays(lines, name, number) {
  for (const line of lines) {
    const format =
        new RegExp(
            `^${escaped(name)} is (.*); output ${number} is (.*), and a game may not play it: ` +
            '--convert encodes it to fit, --as-is keeps it as it is$')
            .exec(line);
    if (format) {
      return {
        kind: 'format',
        facts: formatFacts(format[1]),
        words: `it is ${format[1]}; output ${number} is ${format[2]}, and a game may not play it.`,
      };
    }
    const short = new RegExp(
                      `^${escaped(name)}: (\\d+ packets?, and output ${
                          number} needs at least \\d+ to bind in ` +
                      'a container): give the sound as WAV, or --convert$')
                      .exec(line);
    if (short) return {kind: 'short', words: `${short[1]}.`};
  }
  return null;
}

function escaped(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
