// The page's half of bench/web: node bench/web_page.js PAGE CONTAINER RUNS
// NATIVE_SECONDS. Runs the container through the page RUNS times in
// chromium, from the moment it is given to the page until the run has
// ended, and prints the median against the native time, the WebAssembly
// memory the run took and the page's JavaScript heap at its largest.
'use strict';
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const {chromium} = require(path.join(__dirname, '../web/node_modules/playwright-core'));

const [pagePath, container, runs, nativeSeconds] = process.argv.slice(2);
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
  await browser.close();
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
