// The worker that works out the CRC-32 of each output, beside the page's
// worker that runs the extractor, so that the extractor need not wait for
// it: it is handed the bytes of each flush of the file system, with which
// of them belong to which output (see onParts in blob_fs.js), in order.
// It answers {start: true} at once, and {done: true} with {crcs}: by output
// id, the CRC-32, or null when it is not known (an output cut back).
import {crc32} from './crc32.js';

const crcs = new Map();

self.onmessage = (event) => {
  const {start, bytes, parts, done} = event.data;
  if (start) postMessage({started: true});
  for (const part of parts || []) {
    const crc = crcs.has(part.id) ? crcs.get(part.id) : 0;
    if (crc === null) continue;
    crcs.set(part.id, part.cut ? null : crc32(crc, bytes.subarray(part.start, part.end)));
  }
  if (done) postMessage({crcs});
};
