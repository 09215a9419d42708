// The page's half of bench/web: node bench/web_page.js PAGE CONTAINER RUNS
// NATIVE_SECONDS [BANK]. Runs the container through the page RUNS times in
// chromium, from the moment it is given to the page until the run has
// ended, and, after each, the browser's floor on the same File: what the
// page's own reading and writing cost with nothing else, in a dedicated
// worker, reading the File front to back in the page's slice size and making
// Blobs of the size of the page's outputs, in its staging size. It prints
// the medians of both and of the native time, their ratios, the WebAssembly
// memory the page's run took, the page's JavaScript heap at its largest and
// the longest the progress label went unchanged while reading and checking.
// Given BANK, a container of thousands of streams, it then scrolls the
// page's list of them from top to bottom, a window at a time, at desktop and
// at phone width, and prints how long that took, its slowest frame and how
// many frames were slow.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const {chromium} = require(path.join(__dirname, '../web/node_modules/playwright-core'));

const [pagePath, container, runs, nativeSeconds, bank] = process.argv.slice(2);
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
// How often the page's heap is looked at during a run.
const kSampleMs = 250;
// A frame this long is a stutter anyone sees.
const kSlowFrameMs = 100;

// A number the page's file system holds (web/blob_fs.js), as the built page
// has it: the floor must follow the page, whatever it is changed to.
function pageNumber(html, name) {
  const match = new RegExp(`\\b${name}\\s*:\\s*(\\d+(?:\\s*\\*\\s*\\d+)*)\\s*,`).exec(html);
  if (!match) throw new Error(`${pagePath} has no ${name}: the floor cannot follow the page`);
  return match[1].split('*').reduce((product, factor) => product * Number(factor), 1);
}
const builtPage = fs.readFileSync(pagePath, 'utf8');
const sliceBytes = pageNumber(builtPage, 'kReadAheadBytes');
const stagingBytes = pageNumber(builtPage, 'kStagingBytes');

// The floor's worker, the page's reading and writing alone: it reads the
// File as the page's file system does, and stages each slice's share of
// `outputBytes` (the outputs are written as the input is read) into one
// buffer that becomes a Blob each time it fills. When the outputs are larger
// than the input, a slice's bytes are staged more than once.
function floorWorker() {
  self.onmessage = (event) => {
    const {file, sliceBytes, stagingBytes, outputBytes} = event.data;
    const reader = new FileReaderSync();
    const staging = new Uint8Array(stagingBytes);
    const blobs = [];
    let used = 0;
    let staged = 0;
    for (let offset = 0; offset < file.size; offset += sliceBytes) {
      const end = Math.min(file.size, offset + sliceBytes);
      const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, end)));
      const share = Math.round(outputBytes * end / file.size) - staged;
      for (let done = 0; done < share;) {
        const from = done % bytes.length;
        const length = Math.min(share - done, stagingBytes - used, bytes.length - from);
        staging.set(bytes.subarray(from, from + length), used);
        used += length;
        done += length;
        if (used === stagingBytes) {
          blobs.push(new Blob([staging]));
          used = 0;
        }
      }
      staged += share;
    }
    if (used > 0) blobs.push(new Blob([staging.subarray(0, used)]));
    // Handed back as the page's worker hands back its outputs.
    postMessage({blobs});
  };
}

// The longest time in `labels` ([time, text] as the progress label changed)
// between two changes of a label that begins with `phase`.
function longestGap(labels, phase) {
  let longest = 0;
  for (let i = 1; i < labels.length; ++i) {
    if (labels[i - 1][1].startsWith(phase) && labels[i][1].startsWith(phase)) {
      longest = Math.max(longest, labels[i][0] - labels[i - 1][0]);
    }
  }
  return longest;
}

// One run of the page on the container: its time, the WebAssembly memory and
// the most JavaScript heap it took, the size of all its outputs, and the
// longest its progress stood still while reading and while checking.
async function pageRun(browser) {
  const page = await browser.newPage();
  const cdp = await page.context().newCDPSession(page);
  await page.addInitScript(() => {
    window.progressLabels = [];
    document.addEventListener('DOMContentLoaded', () => {
      const label = document.getElementById('progress-label');
      new MutationObserver(() => window.progressLabels.push([
        performance.now(), label.textContent
      ])).observe(label, {childList: true, characterData: true, subtree: true});
    });
  });
  await page.goto(pageUrl);
  let heapBytes = 0;
  let sampling = true;
  const sample = (async () => {
    while (sampling) {
      const {usedSize} = await cdp.send('Runtime.getHeapUsage');
      heapBytes = Math.max(heapBytes, usedSize);
      await new Promise((resolve) => setTimeout(resolve, kSampleMs));
    }
  })();
  const start = process.hrtime.bigint();
  await page.setInputFiles('#file', container);
  await page.waitForFunction(
      () => document.body.dataset.state === 'done', null, {timeout: 0, polling: 50});
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  sampling = false;
  await sample;
  const outcome = await page.textContent('#summary');
  if (!outcome.startsWith('Done')) throw new Error(`the page did not finish: ${outcome}`);
  const {wasmBytes, outputBytes, labels} = await page.evaluate(() => {
    const run = window.marrowgateTestHook.currentRun();
    return {
      wasmBytes: run.memoryBytes,
      outputBytes: run.outputs.reduce((bytes, output) => bytes + output.size, 0),
      labels: window.progressLabels,
    };
  });
  await page.context().close();
  const gaps = {read: longestGap(labels, 'Extracting'), check: longestGap(labels, 'Checking')};
  return {seconds, wasmBytes, heapBytes, outputBytes, gaps};
}

// One run of the floor on the container, in a fresh private context on the
// page's own URL, as the page runs: from posting the File to the worker
// until its answer.
async function floorRun(browser, outputBytes) {
  const page = await browser.newPage();
  await page.goto(pageUrl);
  // An input of its own: giving the page's the File would start a run.
  await page.evaluate(() => {
    const input = Object.assign(document.createElement('input'), {type: 'file', id: 'floor-file'});
    document.body.append(input);
  });
  await page.setInputFiles('#floor-file', container);
  const floor = await page.evaluate(async (job) => {
    const file = document.getElementById('floor-file').files[0];
    const worker =
        new Worker(URL.createObjectURL(new Blob([job.source], {type: 'text/javascript'})));
    const answer = new Promise((resolve, reject) => {
      worker.onmessage = (event) => resolve(event.data);
      worker.onerror = (event) => reject(new Error(`the floor's worker failed: ${event.message}`));
    });
    const start = performance.now();
    worker.postMessage({file, ...job.sizes});
    const {blobs} = await answer;
    const seconds = (performance.now() - start) / 1000;
    worker.terminate();
    return {seconds, bytes: blobs.reduce((bytes, blob) => bytes + blob.size, 0)};
  }, {source: `(${floorWorker})();`, sizes: {sliceBytes, stagingBytes, outputBytes}});
  await page.context().close();
  if (floor.bytes !== outputBytes) {
    throw new Error(`the floor made ${floor.bytes} bytes of Blobs, not ${outputBytes}`);
  }
  return floor.seconds;
}

// Scrolls the page's list of BANK's streams from top to bottom, a window a
// frame, at `width` x `height`.
async function scrollRun(browser, width, height) {
  const context = await browser.newContext({viewport: {width, height}});
  const page = await context.newPage();
  await page.goto(pageUrl);
  await page.setInputFiles('#file', bank);
  await page.waitForFunction(
      () => document.body.dataset.state === 'done', null, {timeout: 0, polling: 50});
  const scroll = await page.evaluate(
      (slowMs) => new Promise((resolve) => {
        const start = performance.now();
        let last = start;
        let frames = 0;
        let worst = 0;
        let slow = 0;
        const step = () => {
          const now = performance.now();
          if (frames > 0) {
            worst = Math.max(worst, now - last);
            if (now - last > slowMs) ++slow;
          }
          last = now;
          ++frames;
          const end = document.documentElement.scrollHeight - innerHeight;
          if (scrollY >= end - 1) {
            const rows = window.marrowgateTestHook.currentRun().rows.length;
            resolve({seconds: (now - start) / 1000, frames, worst, slow, rows});
            return;
          }
          scrollBy(0, innerHeight);
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
      kSlowFrameMs);
  await context.close();
  return `${width}x${height}: ${scroll.rows} rows scrolled in ` +
      `${scroll.seconds.toFixed(2)} s, ${scroll.frames} frames, the slowest ` +
      `${scroll.worst.toFixed(0)} ms, ${scroll.slow} over ${kSlowFrameMs} ms`;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const list = (values) => values.map((value) => value.toFixed(2)).join(' ');
const mib = (bytes) => (bytes / 1048576).toFixed(1);

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.MARROWGATE_CHROMIUM || '/usr/bin/chromium',
    args: [
      '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'
    ],
  });
  // Page and floor take turns, so that whatever else the machine does
  // slows both alike.
  const pageSeconds = [];
  const floorSeconds = [];
  let wasmBytes = 0;
  let heapBytes = 0;
  let outputBytes = 0;
  const gaps = {read: 0, check: 0};
  for (let run = 0; run < Number(runs); ++run) {
    const page = await pageRun(browser);
    gaps.read = Math.max(gaps.read, page.gaps.read);
    gaps.check = Math.max(gaps.check, page.gaps.check);
    pageSeconds.push(page.seconds);
    wasmBytes = Math.max(wasmBytes, page.wasmBytes);
    heapBytes = Math.max(heapBytes, page.heapBytes);
    outputBytes = page.outputBytes;
    floorSeconds.push(await floorRun(browser, outputBytes));
  }
  const scrolls = [];
  for (const [width, height] of bank ? [[1440, 900], [390, 844]] : []) {
    scrolls.push(await scrollRun(browser, width, height));
  }
  await browser.close();

  for (const line of scrolls) console.log(`page list: ${line}`);
  const page = median(pageSeconds);
  const floor = median(floorSeconds);
  const native = Number(nativeSeconds);
  console.log(
      `page: median ${page.toFixed(2)} s of ${list(pageSeconds)}` +
      `; ${(page / native).toFixed(1)}x the native time`);
  console.log(
      `page memory: WebAssembly ${mib(wasmBytes)} MiB; JavaScript heap at most ` +
      `${mib(heapBytes)} MiB (sampled every ${kSampleMs} ms)`);
  console.log(
      `page progress: unchanged at most ${gaps.read.toFixed(0)} ms while reading, ` +
      `${gaps.check.toFixed(0)} ms while checking (the goal: 500 ms)`);
  console.log(
      `floor: median ${floor.toFixed(2)} s of ${list(floorSeconds)}; the File read in ` +
      `${mib(sliceBytes)} MiB slices, ${mib(outputBytes)} MiB of Blobs made ` +
      `${mib(stagingBytes)} MiB at a time`);
  // Each page run beside the floor run that followed it: the machine's drift
  // shows here, where the medians hide it.
  const pairs = pageSeconds.map((seconds, run) => seconds / floorSeconds[run]);
  console.log(`page/floor run by run: ${list(pairs)}`);
  console.log(`\nmedians of ${runs} runs; the goal is a page/floor of 1.5 at most`);
  console.log(
      '| page | floor | page/floor | native | page/native | WebAssembly memory | ' +
      'JavaScript heap at most |');
  console.log('|---|---|---|---|---|---|---|');
  console.log(
      `| ${page.toFixed(2)} s | ${floor.toFixed(2)} s | ${(page / floor).toFixed(2)} | ` +
      `${native.toFixed(2)} s | ${(page / native).toFixed(1)} | ${mib(wasmBytes)} MiB | ` +
      `${mib(heapBytes)} MiB |`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
