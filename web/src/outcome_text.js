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
