// The pack worker: runs marrowgate-pack (pack_web.cc) as a command line
// would, `--like CONTAINER -o OUT --replace N=FILE...`, on the container the
// user extracted and the sounds chosen to replace its streams, over PACKFS
// (pack_fs.js), and sends back how far it has come, then the changed
// container as a Blob with the lines pack printed, or pack's own lines
// saying why it refused. Each run of pack has a module of its own, so that
// nothing of one run's files stays in memory after it. It runs after the
// module's own code, which defines createMarrowgatePack.
'use strict';

// The folder of the user's files, read as pack asks for their bytes, and
// the one pack writes the container into, kept in Blobs.
const kInputFolder = '/in';
const kOutputFolder = '/out';
// How often, at most, the page hears how far pack has come.
const kProgressIntervalMs = 100;
// How much of what pack reads stays in memory for its next passes over the
// reference, for each GiB of the device's memory (as Chromium tells it;
// other browsers do not, and are taken to have 4 GiB), and at most 512 MiB:
// on a 1 GiB container, which the extractor's worker took 2.7 s to
// extract, pack's worker took 4.7 s with 256 MiB kept, 3.8 s with 512 MiB.
const kKeptBytesPerGiB = 64 * 1024 * 1024;
const kKeptBytes = kKeptBytesPerGiB * Math.min(8, (self.navigator && navigator.deviceMemory) || 4);

// `name`, or, when `taken` already holds it, a name beside it: pack names
// each file in its words, so each keeps the name the user knows it by.
function freeName(name, taken) {
  let free = name;
  for (let n = 2; taken.has(free); ++n) free = `${n}-${name}`;
  taken.add(free);
  return free;
}

// The runs of pack that make the changed container, each {flag,
// replacements}: pack converts to fit or keeps as it is every stream of a
// run or none, so the replacements without either come first, in a run of
// their own, where pack refuses what does not fit; those to be converted
// to fit and those to be kept as they are each in a run of its own after,
// with the container made before as its reference.
function packRuns(replacements) {
  const runs = [];
  for (const flag of [null, '--convert', '--as-is']) {
    const group = replacements.filter((each) => each.flag === flag);
    if (group.length > 0) runs.push({flag, replacements: group});
  }
  return runs;
}

// Runs pack once on `reference` (a File or a Blob, named `name`) with
// `run`; `tell(progress)` hears how far it has come. Resolves to
// {status, out, err, blob}: pack's exit status and lines, and the container
// written when it succeeded.
async function packOnce(name, reference, run, tell) {
  const out = [];
  const err = [];
  const module = await createMarrowgatePack({
    print: (line) => out.push(line),
    // Pack's lines, without the program's name each begins with: the page
    // says whose words they are.
    printErr: (line) => err.push(line.replace(/^marrowgate-pack: /, '')),
  });
  const {FS, PACKFS} = module;
  const taken = new Set([name]);
  const inputs = [{name, file: reference}];
  const args = ['--like', name, '-o', `${kOutputFolder}/${name}`];
  if (run.flag) args.push(run.flag);
  for (const {output, file} of run.replacements) {
    const free = freeName(file.name, taken);
    inputs.push({name: free, file});
    args.push('--replace', `${output}=${free}`);
  }
  FS.mkdir(kInputFolder);
  FS.mkdir(kOutputFolder);
  FS.mount(PACKFS, {inputs, onProgress: tell, keptBytes: kKeptBytes}, kInputFolder);
  FS.mount(PACKFS, {}, kOutputFolder);
  FS.chdir(kInputFolder);
  const status = module.callMain(args);
  const blob = status === 0 ? PACKFS.blobOf(FS.lookupPath(`${kOutputFolder}/${name}`).node) : null;
  return {status, out, err, blob};
}

self.onmessage = async (event) => {
  // container: a File; replacements: [{output, file, flag}], output the N of
  // --replace N=FILE, flag '--convert', '--as-is' or null.
  const {container, replacements} = event.data;
  try {
    const runs = packRuns(replacements);
    // Each run reads its reference, writes the container and reads that
    // back: until its writing is over, the container is guessed to be as
    // large as the reference, and the runs after it as long as the first.
    let before = 0;
    let told = 0;
    const lines = [];
    let reference = container;
    for (const [index, run] of runs.entries()) {
      const tell = ({read, written, checked}) => {
        const now = Date.now();
        if (now - told < kProgressIntervalMs) return;
        told = now;
        const outputBytes = checked > 0 ? written : Math.max(reference.size, written);
        const total = before + reference.size + 2 * outputBytes +
            3 * container.size * (runs.length - index - 1);
        postMessage({type: 'progress', done: before + read + written + checked, total});
      };
      const result = await packOnce(container.name, reference, run, tell);
      if (result.status !== 0) {
        postMessage({type: 'refused', lines: result.err});
        return;
      }
      lines.push(...result.out);
      before += reference.size + 2 * result.blob.size;
      reference = result.blob;
    }
    postMessage({type: 'done', blob: reference, lines});
  } catch (error) {
    postMessage({type: 'failed', message: String(error && error.message || error)});
  }
};
