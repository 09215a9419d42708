// The page's half of bench/web: node bench/web_page.js PAGE CONTAINER RUNS
// NATIVE_SECONDS [BANK]. Runs the container through the page RUNS times in
// chromium, from the moment it is given to the page until the run has
// ended, and prints the median against the native time, the WebAssembly
// memory the run took and the page's JavaScript heap at its largest. Given
// BANK, a container of thousands of streams, it then scrolls the page's list
// of them from top to bottom, a window at a time, at desktop and at phone
// width, and prints how long that took and its slowest frame.
'use strict';
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const {chromium} = require(path.join(__dirname, '../web/node_modules/playwright-core'));

const [pagePath, container, runs, nativeSeconds, bank] = process.argv.slice(2);
// How often the page's heap is looked at during a run.
const kSampleMs = 250;

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.MARROWGATE_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const seconds = [];
  let wasmBytes = 0;
  let heapBytes = 0;
  for (let run = 0; run < Number(runs); ++run) {
    const page = await browser.newPage();
    const cdp = await page.context().newCDPSession(page);
    await page.goto(pathToFileURL(path.resolve(pagePath)).href);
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
    await page.waitForFunction(() => document.body.dataset.state === 'done', null,
                               {timeout: 0, polling: 50});
    seconds.push(Number(process.hrtime.bigint() - start) / 1e9);
    sampling = false;
    await sample;
    const outcome = await page.textContent('#summary');
    if (!outcome.startsWith('Done')) throw new Error(`the page did not finish: ${outcome}`);
    wasmBytes = Math.max(wasmBytes, await page.evaluate(() => current.memoryBytes));
    await page.context().close();
  }
  const scrolls = [];
  for (const [width, height] of bank ? [[1440, 900], [390, 844]] : []) {
    const context = await browser.newContext({viewport: {width, height}});
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.resolve(pagePath)).href);
    await page.setInputFiles('#file', bank);
    await page.waitForFunction(
        () => document.body.dataset.state === 'done', null, {timeout: 0, polling: 50});
    const scroll = await page.evaluate(
        () => new Promise((resolve) => {
          const start = performance.now();
          let last = start;
          let frames = 0;
          let worst = 0;
          const step = () => {
            const now = performance.now();
            if (frames > 0) worst = Math.max(worst, now - last);
            last = now;
            ++frames;
            const end = document.documentElement.scrollHeight - innerHeight;
            if (scrollY >= end - 1) {
              resolve({seconds: (now - start) / 1000, frames, worst, rows: current.rows.length});
              return;
            }
            scrollBy(0, innerHeight);
            requestAnimationFrame(step);
          };
          requestAnimationFrame(step);
        }));
    scrolls.push(
        `${width}x${height}: ${scroll.rows} rows scrolled in ` +
        `${scroll.seconds.toFixed(2)} s, ${scroll.frames} frames, the slowest ` +
        `${scroll.worst.toFixed(0)} ms`);
    await context.close();
  }
  await browser.close();
  for (const line of scrolls) console.log(`page list: ${line}`);
  const median = [...seconds].sort((a, b) => a - b)[Math.floor((seconds.length - 1) / 2)];
  const mib = (bytes) => (bytes / 1048576).toFixed(1);
  console.log(`page: median ${median.toFixed(2)} s of ${seconds.map((s) => s.toFixed(2)).join(' ')}` +
              `; ${(median / Number(nativeSeconds)).toFixed(1)}x the native time`);
  console.log(`page memory: WebAssembly ${mib(wasmBytes)} MiB; JavaScript heap at most ` +
              `${mib(heapBytes)} MiB (sampled every ${kSampleMs} ms)`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
