// The page's worker. It receives the container the user chose, checks by
// its first bytes that it is not plainly another kind of file, runs the
// extractor on it, which surveys it in the same read as marrowgate-info
// does, and sends back every line the extractor prints, how far the reading
// has come, and at the end the survey and every file the extractor wrote,
// each with its last bytes and, kept in Blobs, its CRC-32, which a worker
// of its own works out from the bytes as the extractor goes on
// (web/src/crc_worker.js). It
// runs after the WebAssembly module's own code, which defines
// createMarrowgate, and after kCrcWorkerSource (see build_page.js).
'use strict';

// How often, at most, the page hears how far the reading has come.
const kProgressIntervalMs = 100;

const crcWorkerUrl = URL.createObjectURL(new Blob([kCrcWorkerSource], {type: 'text/javascript'}));

// A CRC worker, once it runs. It must be running before the extractor
// begins: Chromium starts a worker's worker only once the worker that made
// it is free, which the extractor, running synchronously, is not until it
// ends.
function startCrcWorker() {
  const crcWorker = new Worker(crcWorkerUrl);
  return new Promise((resolve) => {
    crcWorker.onmessage = () => resolve(crcWorker);
    crcWorker.postMessage({start: true});
  });
}

// The CRC-32 of each of `outputs` (see BLOBFS.outputs) from `crcWorker`,
// once it has read every part handed to it: null for one it could not
// work out, 0 for an empty one.
function crcsOf(crcWorker, outputs) {
  return new Promise((resolve) => {
    crcWorker.onmessage = (event) => {
      const crcs = event.data.crcs;
      resolve(outputs.map(
          (output) => crcs.has(output.id) ? crcs.get(output.id) :
              output.size === 0           ? 0 :
                                            null));
    };
    crcWorker.postMessage({done: true});
  });
}

self.onmessage = async (event) => {
  const file = event.data.file;
  let lastProgress = 0;
  const onRead = (offset) => {
    const now = Date.now();
    if (now - lastProgress < kProgressIntervalMs) return;
    lastProgress = now;
    postMessage({type: 'progress', offset});
  };
  try {
    const module = await createMarrowgate({
      print: (line) => postMessage({type: 'line', line}),
      printErr: (line) => postMessage({type: 'error', line}),
    });
    const {FS, BLOBFS} = module;
    // The container lies in the working folder under its own name, so the
    // extractor names its outputs after it and writes them beside it.
    FS.mkdir('/run');
    // Into a folder, the page writes each Blob of the outputs as it comes;
    // kept in Blobs, they are handed to the CRC worker as they are made.
    const intoFolder = event.data.intoFolder;
    const onChunk =
        intoFolder ? (chunk) => postMessage(Object.assign({type: 'chunk'}, chunk)) : null;
    const crcWorker = intoFolder ? null : await startCrcWorker();
    const onParts = crcWorker ?
        (bytes, parts) => crcWorker.postMessage({bytes, parts}, bytes ? [bytes.buffer] : []) :
        null;
    FS.mount(BLOBFS, {input: file, onRead, onChunk, onParts}, '/run');
    FS.chdir('/run');
    // An Ogg, WAVE or text file is refused by its first bytes, as the native
    // programs refuse it, before the extractor reads records of it.
    const notAContainer =
        module.ccall('marrowgateNotAContainer', 'string', ['string'], [file.name]);
    if (notAContainer) {
      if (crcWorker) crcWorker.terminate();
      postMessage({
        type: 'done',
        status: 1,
        notAContainer,
        report: null,
        outputs: [],
        memoryBytes: module.HEAP8.buffer.byteLength,
      });
      return;
    }
    const status =
        module.ccall('marrowgateExtract', 'number', ['string', 'number'], [file.name, file.size]);
    const survey = module.ccall('marrowgateSurvey', 'string', [], []);
    const outputs = BLOBFS.outputs('/run');
    const crcs = crcWorker ? await crcsOf(crcWorker, outputs) : outputs.map(() => null);
    if (crcWorker) crcWorker.terminate();
    postMessage({
      type: 'done',
      status,
      report: survey ? JSON.parse(survey) : null,
      outputs: outputs.map((output, index) => ({
                             name: output.name,
                             size: output.size,
                             parts: output.parts,
                             tail: output.tail,
                             crc: crcs[index],
                           })),
      // WebAssembly memory only grows: its size now is the most the run took.
      memoryBytes: module.HEAP8.buffer.byteLength,
    });
  } catch (error) {
    postMessage({type: 'failed', message: String(error && error.message || error)});
  }
};
