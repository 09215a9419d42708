// The page's one player, and the waveforms of the streams it can play.
import {elements} from './elements.js';
import {blobOf, urlOf} from './outputs.js';
import {isShown} from './state.js';

// The biggest output whose waveform is drawn: decoding takes all of its sound
// into memory at once.
const kMaxWaveformBytes = 32 * 1024 * 1024;

// Codecs the browser's <audio> plays from an Ogg file.
const kPlayableCodecs = new Set(['vorbis', 'opus', 'flac']);

export function canPlay(codec) {
  return kPlayableCodecs.has(codec);
}

// The output in the player, and the Play button of its row, which reads
// Pause while it plays.
let loaded = null;

// Shows on the button of the output loaded, and in the line beside the
// player, whether it plays: what the player's play, pause, ended and
// emptied events call.
export function showPlaying() {
  if (!loaded) return;
  const playing = !elements.player.paused && !elements.player.ended;
  if (playing) {
    elements.nowPlaying.textContent = `Playing ${loaded.output.name}`;
  } else if (elements.player.paused && !elements.player.ended && elements.player.src) {
    elements.nowPlaying.textContent = `Paused ${loaded.output.name}`;
  }
  const action = playing ? 'Pause' : 'Play';
  loaded.button.textContent = action;
  loaded.button.setAttribute('aria-label', `${action} ${loaded.output.name}`);
}

// Loads `output` into the player, `button` its row's, with the button of
// the one before read Play again.
function load(output, button) {
  const before = loaded;
  loaded = {output, button};
  if (before && before.button !== button) {
    before.button.textContent = 'Play';
    before.button.setAttribute('aria-label', `Play ${before.output.name}`);
  }
}

// Stops the player and forgets what it played.
export function clearPlayer() {
  elements.player.pause();
  elements.player.removeAttribute('src');
  loaded = null;
  elements.nowPlaying.textContent = 'Choose Play on a stream to listen to it.';
}

// What the Play button of `output`'s row does: pauses `output` while it
// plays, and otherwise plays it, from where it was paused when it is the
// one loaded.
function togglePlay(run, output, button) {
  if (loaded && loaded.output === output && !elements.player.ended) {
    if (elements.player.paused) {
      elements.player.play().catch(() => {});
    } else {
      elements.player.pause();
    }
    return;
  }
  load(output, button);
  playOutput(run, output);
}

// A Play button for `output`, which plays and pauses it (see togglePlay).
export function playButton(run, output) {
  const play = document.createElement('button');
  play.type = 'button';
  play.className = 'play';
  play.textContent = 'Play';
  play.setAttribute('aria-label', `Play ${output.name}`);
  play.addEventListener('click', () => togglePlay(run, output, play));
  return play;
}

// Plays `output` in the page's one player.
function playOutput(run, output) {
  const url = urlOf(run, output);
  elements.player.src = url;
  elements.nowPlaying.textContent = `Playing ${output.name}`;
  elements.player.play().catch((error) => {
    // Another stream chosen since stops this one with an AbortError.
    if (error.name === 'AbortError' || elements.player.src !== url) return;
    elements.nowPlaying.textContent = `${output.name} cannot be played here.`;
  });
}

// Waveforms waiting to be drawn, one at a time: decoding takes the
// browser's time, and a list scrolled fast must not wait for every row it
// passed.
const waveformQueue = [];
let drawingWaveforms = false;
// `drawn(seconds)`, when given, is told the length of the sound once drawn.
export async function queueWaveform(run, container, output, drawn = () => {}) {
  waveformQueue.push({run, container, output, drawn});
  if (drawingWaveforms) return;
  drawingWaveforms = true;
  while (waveformQueue.length > 0) {
    // The rows in the window first, then the latest made: rows just beyond
    // it are made with the ones in it, and after them.
    const shown = waveformQueue.findLastIndex((waiting) => inWindow(waiting.container));
    const [next] = waveformQueue.splice(shown >= 0 ? shown : waveformQueue.length - 1, 1);
    if (!isShown(next.run)) continue;
    const seconds = await drawWaveform(next.container, next.output);
    if (seconds !== null) next.drawn(seconds);
  }
  drawingWaveforms = false;
}

// Whether `element` is in the page's window, in part at least.
function inWindow(element) {
  const box = element.getBoundingClientRect();
  return box.bottom > 0 && box.top < window.innerHeight && box.height > 0;
}

// Decodes `output` with Web Audio and draws its sound, the loudest and
// softest sample of each column, into a canvas in `container`. The sound's
// length in seconds, or null when it could not be drawn.
async function drawWaveform(container, output) {
  if (output.size > kMaxWaveformBytes) {
    container.innerHTML = '<span class="note">too long to draw</span>';
    return null;
  }
  const canvas = document.createElement('canvas');
  canvas.width = 384;
  canvas.height = 96;
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', `Waveform of ${output.name}`);
  let sound;
  try {
    const context = new OfflineAudioContext(1, 1, 48000);
    sound = await context.decodeAudioData(await blobOf(output).arrayBuffer());
  } catch (error) {
    container.replaceChildren(Object.assign(
        document.createElement('span'), {className: 'note', textContent: 'cannot be decoded'}));
    return null;
  }
  // In place of the placeholder once there is a sound to draw.
  container.replaceChildren(canvas);
  const samples = sound.getChannelData(0);
  const graphics = canvas.getContext('2d');
  const middle = canvas.height / 2;
  graphics.fillStyle = getComputedStyle(document.documentElement).getPropertyValue('--wave');
  const perColumn = Math.max(1, Math.floor(samples.length / canvas.width));
  for (let x = 0; x < canvas.width; ++x) {
    let low = 1;
    let high = -1;
    const first = x * perColumn;
    for (let i = first; i < first + perColumn && i < samples.length; ++i) {
      low = Math.min(low, samples[i]);
      high = Math.max(high, samples[i]);
    }
    if (high < low) break;
    graphics.fillRect(x, middle - high * middle, 1, Math.max(1, (high - low) * middle));
  }
  canvas.dataset.drawn = 'true';
  return sound.duration;
}
