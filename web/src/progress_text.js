// What the progress bar's label says of a run's reading or of the check of
// its files: how far it has come, how fast it goes and how long is left.
// It is fed numbers only, so that one run or many read alike.
import {formatBytes} from './format.js';

// Before this much time has gone, a rate says more of the start than of the
// run: no speed or time left is told yet.
const kFirstEstimateMs = 1000;

const kPhaseWords = {
  read: {heading: 'Extracting', headingOf: 'Extracting', done: 'read', all: ' in all'},
  check: {
    heading: 'Checking the extracted files',
    headingOf: 'Checking the files of',
    done: 'checked',
    all: ''
  },
};

// "about 2 h 5 min", "about 3 min 20 s", "about 12 s", "less than a second".
export function timeLeftText(seconds) {
  if (seconds < 1) return 'less than a second';
  const whole = Math.ceil(seconds);
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = whole % 60;
  if (hours > 0) return `about ${hours} h ${minutes} min`;
  if (minutes > 0) return `about ${minutes} min ${rest} s`;
  return `about ${rest} s`;
}

// The whole percent of `total` that `done` is, never past 100, and 100 only
// once all of it is done: a zero-size file has nothing left.
export function percentDone(done, total) {
  if (total <= 0) return 100;
  return Math.min(100, Math.max(0, Math.floor((done / total) * 100)));
}

// What follows how far a run has come, `done` of `total` bytes in
// `elapsedMs`: its speed and the time left, or that they are not known yet;
// nothing once all is done.
function rateParts(done, total, elapsedMs) {
  if (done >= total) return [];
  if (elapsedMs < kFirstEstimateMs || done === 0) return ['estimating the time left'];
  const bytesPerSecond = done / (elapsedMs / 1000);
  return [
    `${formatBytes(bytesPerSecond)}/s`, `${timeLeftText((total - done) / bytesPerSecond)} left`
  ];
}

// The label of a run in `phase` ('read' or 'check') that has done
// `doneBytes` of `totalBytes` in `elapsedMs`:
// "Extracting: 42% · read 451.0 MB of 1.1 GB · 18.3 MB/s · about 34 s left".
// Of a batch of containers, `container` names the one under way ("container
// 2 of 5, a.ms"), and the bytes read are the whole batch's.
export function progressText({phase, doneBytes, totalBytes, elapsedMs, container = null}) {
  const words = kPhaseWords[phase];
  const done = Math.min(Math.max(doneBytes, 0), totalBytes);
  const heading = container ? `${words.headingOf} ${container}` : words.heading;
  const parts = [
    `${heading}: ${percentDone(done, totalBytes)}%`,
    `${words.done} ${formatBytes(done)} of ${formatBytes(totalBytes)}${container ? words.all : ''}`,
  ];
  return parts.concat(rateParts(done, totalBytes, elapsedMs)).join(' · ');
}

// The label of a Replace that has moved `doneBytes` of `totalBytes` in
// `elapsedMs`: pack reads the container, writes the changed one and reads
// that back, so the bytes are those of the three together:
// "Making the changed container: 42% · 1.4 GB of 3.2 GB read, written and
// checked · 650.0 MB/s · about 2 s left".
export function packProgressText({doneBytes, totalBytes, elapsedMs}) {
  const done = Math.min(Math.max(doneBytes, 0), totalBytes);
  const parts = [
    `Making the changed container: ${percentDone(done, totalBytes)}%`,
    `${formatBytes(done)} of ${formatBytes(totalBytes)} read, written and checked`,
  ];
  return parts.concat(rateParts(done, totalBytes, elapsedMs)).join(' · ');
}
