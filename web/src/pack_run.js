// One run of the pack worker (pack_worker.js), which makes a changed
// container with marrowgate-pack: its progress and its Cancel.
import {$} from './elements.js';

// The pack worker's script, made into a URL when Replace is first used.
let packWorkerUrl = null;

// Starts marrowgate-pack in a worker of its own on `container` with
// `replacements` ([{output, file, flag}]); `progress(done, total)` hears
// how far it has come. Returns {result, cancel}: result resolves to the
// worker's last message ({type: 'done', blob, lines}, {type: 'refused',
// lines} or {type: 'failed', message}), or to {type: 'cancelled'} once
// cancel() has ended the worker.
export function startPack(container, replacements, progress) {
  if (!packWorkerUrl) {
    packWorkerUrl = URL.createObjectURL(
        new Blob([$('pack-worker-source').textContent], {type: 'text/javascript'}));
  }
  const worker = new Worker(packWorkerUrl);
  let settle;
  const result = new Promise((resolve) => {
    settle = (message) => {
      worker.terminate();
      resolve(message);
      settle = () => {};
    };
  });
  worker.onmessage = (event) => {
    if (event.data.type === 'progress') {
      progress(event.data.done, event.data.total);
    } else {
      settle(event.data);
    }
  };
  worker.onerror = (event) => {
    settle({type: 'failed', message: event.message || 'the worker stopped'});
  };
  worker.postMessage({container, replacements});
  // Pack keeps nothing until the container is whole: ending its worker
  // leaves nothing behind.
  return {result, cancel: () => settle({type: 'cancelled'})};
}
