// The pack worker: runs marrowgate-pack (pack_web.cc) as a command line
// would, `--like CONTAINER -o OUT --replace N=FILE...`, on the container the
// user extracted and the sounds chosen to replace its streams, and sends
// back the changed container as a Blob, or pack's own lines saying why it
// refused. Each run has a module of its own, so that nothing of one run's
// files stays in memory after it. It runs after the module's own code,
// which defines createMarrowgatePack.
'use strict';

// The folder of the user's files, read as pack asks for their bytes; the
// container pack writes goes beside, into memory.
const kInputFolder = '/in';
const kOutputFolder = '/out';

// `name`, or, when `taken` already holds it, a name beside it: pack names
// each file in its words, so each keeps the name the user knows it by.
function freeName(name, taken) {
  let free = name;
  for (let n = 2; taken.has(free); ++n) free = `${n}-${name}`;
  taken.add(free);
  return free;
}

self.onmessage = async (event) => {
  // container: a File; replacements: [{output, file}], output the N of
  // --replace N=FILE.
  const {container, replacements} = event.data;
  const lines = [];
  try {
    const module = await createMarrowgatePack({
      print: () => {},
      // Pack's lines, without the program's name each begins with: the
      // page says whose words they are.
      printErr: (line) => lines.push(line.replace(/^marrowgate-pack: /, '')),
    });
    const {FS, WORKERFS} = module;
    const taken = new Set([container.name]);
    const blobs = [{name: container.name, data: container}];
    const args = ['--like', container.name, '-o', `${kOutputFolder}/${container.name}`];
    for (const {output, file} of replacements) {
      const name = freeName(file.name, taken);
      blobs.push({name, data: file});
      args.push('--replace', `${output}=${name}`);
    }
    FS.mkdir(kInputFolder);
    FS.mkdir(kOutputFolder);
    FS.mount(WORKERFS, {blobs}, kInputFolder);
    FS.chdir(kInputFolder);
    const status = module.callMain(args);
    if (status !== 0) {
      postMessage({type: 'refused', lines});
      return;
    }
    const bytes = FS.readFile(`${kOutputFolder}/${container.name}`);
    postMessage({type: 'done', blob: new Blob([bytes], {type: 'application/octet-stream'})});
  } catch (error) {
    postMessage({type: 'failed', message: String(error && error.message || error)});
  }
};
