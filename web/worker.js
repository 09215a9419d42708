// The page's worker. It receives the container the user chose, runs the
// extractor on it, which surveys it in the same read as marrowgate-info
// does, and sends back every line the extractor prints, how far the reading
// has come, and at the end the survey and every file the extractor wrote,
// each with its last bytes. It runs after the WebAssembly module's
// own code, which defines createMarrowgate.
'use strict';

// How often, at most, the page hears how far the reading has come.
const kProgressIntervalMs = 100;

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
    // Into a folder, the page writes each Blob of the outputs as it comes.
    const onChunk = event.data.intoFolder ?
        (chunk) => postMessage(Object.assign({type: 'chunk'}, chunk)) : null;
    FS.mount(BLOBFS, {input: file, onRead, onChunk}, '/run');
    FS.chdir('/run');
    const status =
        module.ccall('marrowgateExtract', 'number', ['string', 'number'], [file.name, file.size]);
    const survey = module.ccall('marrowgateSurvey', 'string', [], []);
    postMessage({
      type: 'done',
      status,
      report: survey ? JSON.parse(survey) : null,
      outputs: BLOBFS.outputs('/run'),
      // WebAssembly memory only grows: its size now is the most the run took.
      memoryBytes: module.HEAP8.buffer.byteLength,
    });
  } catch (error) {
    postMessage({type: 'failed', message: String(error && error.message || error)});
  }
};
