// What a run came to, in words: the summary of its report, what stopped it,
// and how it left each stream. The page words an outcome by its kind, never
// by the extractor's message, which it only quotes.
import {hex, plural, readableNumber} from './format.js';

// The summary of a run of the container `name` that ended with `report`
// (null when the survey made none) and made `outputs`, written into the
// folder `folderLabel` names (null when kept in the page): a headline
// `text`, whether it is `bad`, a sentence of `detail` and the extractor's
// own `line`, either of them empty.
export function reportSummary(report, outputs, name, folderLabel) {
  if (!report) return {text: `${name} could not be read.`, bad: true, detail: '', line: ''};
  const outcome = report.outcome;
  // Kept in the page, the empty file the extractor began is not offered: it
  // is not named. In a folder it is there to be seen.
  const began = outputs.length > 0 && folderLabel ?
      `The ${outputs[0].name} the extractor began in ${folderLabel} stays empty.` :
      '';
  if (outcome.exitStatus === 0) {
    return {
      text: `Done: ${plural(outputs.length, 'stream')} extracted from ${name}` +
          (folderLabel ? ` into ${folderLabel}.` : '.'),
      bad: false,
      detail: '',
      line: '',
    };
  }
  if (report.inputBytes === 0) {
    return {
      text: `${name} is empty: it holds no stream, so no file is offered.`,
      bad: true,
      detail: began,
      line: outcome.message,
    };
  }
  if (acceptedRecords(report) === 0) {
    return {
      text: `${name} is not a media stream container: the extractor accepts none of its ` +
          'records, so no file is offered.',
      bad: true,
      detail: began,
      line: outcome.message,
    };
  }
  return {
    text: whatBroke(report),
    bad: true,
    detail: 'The stream the run stopped on is marked broken; the others it cut off before ' +
        'their end are marked incomplete. Each keeps the records accepted before ' +
        'the stop' + (folderLabel ? `, and is in ${folderLabel} as the extractor left it.` : '.'),
    line: outcome.message,
  };
}

// The summary of a run refused before the extractor read the file, whose
// first bytes say it is an Ogg, WAVE or text file: `line`, the words
// marrowgate-info and marrowgate-extract use for it.
export function notAContainerSummary(line) {
  return {
    text: `${line}.`,
    bad: true,
    detail: 'The extractor did not read it, so no file is offered.',
    line: '',
  };
}

// The records of every stream the extractor accepted.
export function acceptedRecords(report) {
  return report.streams.reduce((records, stream) => records + stream.records, 0);
}

// What stopped the run, in plain words, from the survey's outcome: which
// stream, what was wrong with it and where in the file the run stopped.
export function whatBroke(report) {
  const outcome = report.outcome;
  const stream = outcome.streamId !== null ? `stream ${hex(outcome.streamId)}` : 'a stream';
  const Stream = stream[0].toUpperCase() + stream.slice(1);
  const at = outcome.recordOffset !== null ?
      `extraction stopped at byte ${readableNumber(outcome.recordOffset)}` :
      `extraction stopped at the end of the file, byte ${readableNumber(report.inputBytes)}`;
  switch (outcome.kind) {
    case 'badSequence': {
      const expected = outcome.expectedSequence;
      const found = outcome.foundSequence;
      // Only the number read is known: records may be missing, or may come
      // again, or this one's header may be damaged.
      const why = found === expected + 1 ? 'a record is missing' :
          found > expected               ? `${plural(found - expected, 'record')} are missing` :
                                           'a record came again';
      return `${Stream}'s record ${expected} is numbered ${found}: ${why}, or this record's ` +
          `header is damaged; ${at}.`;
    }
    case 'recordAfterLast':
      return `${Stream} has a record after its last one; ${at}.`;
    case 'firstFlagInMiddle':
      return `A record in the middle of ${stream} is marked as its first; ${at}.`;
    case 'firstFlagMissing':
      return `The first record of ${stream} is not marked as its first; ${at}.`;
    case 'payloadTooLarge':
      return `A record of ${stream} is too large for an Ogg page; ${at}.`;
    case 'streamNotKnown':
      return `A record belongs to ${stream}, which never began; ${at}.`;
    case 'streamAlreadyKnown':
      return `A new stream has the id of the earlier ${stream}; ${at}.`;
    case 'endedUnidentified':
      return `The file ends before its last stream could be identified; ${at}.`;
    case 'streamIncomplete':
      return `The file ends before ${stream} is complete; ${at}.`;
    default:
      return `The extractor stopped: ${outcome.message}`;
  }
}

// 'broken' for the stream the run stopped on, 'incomplete' for the others
// it left without their last page, 'complete' for the rest.
export function rowState(report, stream, failed) {
  if (!failed) return 'complete';
  const outcome = report.outcome;
  if (stream.streamId !== null && stream.streamId === outcome.streamId) return 'broken';
  return stream.complete ? 'complete' : 'incomplete';
}

// What a row in `state` says of its stream beside the name.
export function rowStateText(state) {
  return state === 'broken' ? 'broken: the run stopped here' : 'incomplete: cut off by the stop';
}

// The records of `stream` its output keeps; of the broken stream, also those
// the run read, the one it stopped at among them.
export function recordsText(report, stream, state) {
  const kept = readableNumber(stream.records);
  const outcome = report.outcome;
  // A stream id met again belongs to a new stream: the record read is not this one's.
  if (state !== 'broken' || outcome.recordOffset === null ||
      outcome.kind === 'streamAlreadyKnown') {
    return kept;
  }
  return `${kept} of ${readableNumber(stream.records + 1)} read`;
}

// What a Cancel of the run of the container `name` leaves said: whether the
// extractor had `extracted` everything already, the folder `folderLabel` it
// wrote into (null when kept in the page), and how many containers after it
// were not extracted (`notBegun`).
export function cancelledText(name, extracted, folderLabel, notBegun) {
  return {
    text: `Cancelled: nothing of ${name} was kept` +
        (notBegun > 0 ? `, and ${plural(notBegun, 'container')} after it ` +
                 `${notBegun === 1 ? 'was' : 'were'} not extracted.` :
                        '.'),
    bad: true,
    detail: (extracted ? 'The extractor had finished, as its last line says, but the page had ' +
                     'not yet finished with its files. ' :
                         '') +
        (folderLabel ? `The files it was writing into ${folderLabel} were dropped unfinished; ` +
                 'files of the same names there before are as they were.' :
                       ''),
    line: '',
  };
}

// The summary of a batch of `count` containers whose runs, `ran` (each one's
// container `name`, the `place` of its files, see containerPlaces, and what
// it came to, `said`), have ended, written into the folder `folderLabel`
// names (null when kept in the page).
export function batchSummary(ran, count, folderLabel) {
  const failed = ran.filter((run) => run.said.bad);
  const places = folderLabel ? sameNameLine(ran) : '';
  if (failed.length === 0) {
    return {
      text: `Done: ${plural(count, 'container')} extracted` +
          (folderLabel ? ` into ${folderLabel}.` : '.'),
      bad: false,
      detail: joined('Each container\'s streams are below its name.', places),
    };
  }
  const names = failed.map((run) => run.name).join(', ');
  return {
    text: `${readableNumber(failed.length)} of ${plural(count, 'container')} did not extract ` +
        `whole: ${names}.`,
    bad: true,
    detail: joined(
        'What went wrong is said under the name of each; the streams of the others are whole.',
        places),
  };
}

// Sentences `a` and `b`, either of them empty.
export function joined(a, b) {
  return [a, b].filter(Boolean).join(' ');
}

// Where the files of each of the containers `names` go, in order, in a zip
// or a folder: under the container's name, but for a later one of a name
// taken before (banks of one name from two game folders, or one file chosen
// twice): "NAME (2)", "NAME (3)", the first that no container's place is.
export function containerPlaces(names) {
  const taken = new Set();
  return names.map((name) => {
    let place = name;
    for (let number = 2; taken.has(place); ++number) place = `${name} (${number})`;
    taken.add(place);
    return place;
  });
}

// The line that says where the files of containers of one name went, of
// `containers` ({name, place} each, in order); '' when no two share a name.
export function sameNameLine(containers) {
  const placesOf = new Map();
  for (const {name, place} of containers) {
    if (!placesOf.has(name)) placesOf.set(name, []);
    placesOf.get(name).push(place);
  }
  const lines = [];
  for (const [name, places] of placesOf) {
    if (places.length === 2) {
      lines.push(`Two containers are named ${name}: the second one's files are in ${places[1]}.`);
    } else if (places.length > 2) {
      lines.push(
          `${readableNumber(places.length)} containers are named ${name}: the files of those ` +
          `after the first are in ${places.slice(1).join(', ')}.`);
    }
  }
  return lines.join(' ');
}

// The name of the folder, in a zip or the folder Save all writes into, of
// the files of the container `name`; `bad` when its run failed.
export function containerFolderName(name, bad) {
  return bad ? `${name} (incomplete)` : name;
}

// The name of the text file saved beside the files of a failed run.
export const kBrokenNoteName = 'What broke.txt';

// The text of kBrokenNoteName for the container `name`, whose run came to
// `said` (see reportSummary) and left `entries` (see rowEntries): what the
// page says of it, then each stream not whole and how.
export function brokenNote(name, said, entries) {
  const lines = [`${name} did not extract whole.`, '', said.text];
  if (said.line) lines.push(`The extractor: ${said.line}`);
  if (said.detail) lines.push(said.detail);
  const notWhole = entries.filter((entry) => entry.state !== 'complete');
  if (notWhole.length > 0) {
    lines.push('', 'Streams not whole:');
    for (const {output, stream, state} of notWhole) {
      const id = stream.streamId === null ? '' : ` (stream ${hex(stream.streamId)})`;
      lines.push(`${output.name}${id}: ${rowStateText(state)}`);
    }
  }
  // Windows' own editors read both line ends; older ones only these.
  return lines.join('\r\n') + '\r\n';
}
