// Replace… timed in the page (bench/web_replace runs it): node
// bench/web_replace.js PAGE CONTAINER SOUND
// RUNS. Each run opens the page in a fresh browser, extracts
// CONTAINER, then replaces its output 0 with SOUND (a WAV, or an Ogg file
// that fits the slot) and waits until the changed container is offered. It
// prints the median time of each, their ratio (the goal: Replace within 1.5
// times the extraction), and the longest the Replace's progress label went
// unchanged.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const {chromium} = require(path.join(__dirname, '../web/node_modules/playwright-core'));

const [pagePath, container, sound, runs] = process.argv.slice(2);
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;

// One run, in a normal window of a profile of its own, which keeps large
// Blobs on disk (a private window holds only so much: 1 GiB of outputs
// may be more): the extraction's time and the Replace's, and the longest
// gap between two changes of the Replace's progress label.
async function run() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowgate-replace-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.MARROWGATE_CHROMIUM || '/usr/bin/chromium',
    acceptDownloads: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'
    ],
  });
  try {
    return await timed(context);
  } finally {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

async function timed(context) {
  const page = await context.newPage();
  await page.goto(pageUrl);
  let start = process.hrtime.bigint();
  await page.setInputFiles('#file', container);
  await page.waitForFunction(
      () => document.body.dataset.state === 'done', null, {timeout: 0, polling: 50});
  const extractSeconds = Number(process.hrtime.bigint() - start) / 1e9;
  const summary = await page.textContent('#summary');
  if (!summary.startsWith('Done')) throw new Error(`the page did not extract: ${summary}`);
  // The labels of the Replace's progress, with when each was shown.
  await page.evaluate(() => {
    window.replaceLabels = [];
    new MutationObserver(() => {
      const label = document.querySelector('.replace-progress-label');
      if (label) window.replaceLabels.push([performance.now(), label.textContent]);
    }).observe(document.body, {childList: true, characterData: true, subtree: true});
  });
  start = process.hrtime.bigint();
  await page.setInputFiles('input[data-replace-output="0"]', sound);
  await page.waitForFunction(() => {
    const said = document.querySelector('tr:has(input[data-replace-output="0"]) .replace-said');
    return document.querySelector('a[download][data-changed-container]') !== null ||
        (said && said.getAttribute('role') === 'alert');
  }, null, {timeout: 0, polling: 50});
  const replaceSeconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (await page.locator('a[download][data-changed-container]').count() === 0) {
    throw new Error(`the page did not replace: ${
        await page.textContent('tr:has(input[data-replace-output="0"]) .replace-said')}`);
  }
  const labels = await page.evaluate(() => window.replaceLabels);
  let gap = 0;
  for (let i = 1; i < labels.length; ++i) gap = Math.max(gap, labels[i][0] - labels[i - 1][0]);
  return {extractSeconds, replaceSeconds, gap, labels: labels.length};
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const list = (values) => values.map((value) => value.toFixed(2)).join(' ');

(async () => {
  const extracts = [];
  const replaces = [];
  let gap = 0;
  let labels = 0;
  for (let i = 0; i < Number(runs); ++i) {
    const one = await run();
    extracts.push(one.extractSeconds);
    replaces.push(one.replaceSeconds);
    gap = Math.max(gap, one.gap);
    labels = Math.max(labels, one.labels);
  }
  const extract = median(extracts);
  const replace = median(replaces);
  console.log(`page extraction: median ${extract.toFixed(2)} s of ${list(extracts)}`);
  console.log(`page Replace: median ${replace.toFixed(2)} s of ${list(replaces)}`);
  console.log(
      `Replace/extraction: ${(replace / extract).toFixed(2)} (the goal: 1.5 at most); run by ` +
      `run ${list(replaces.map((seconds, i) => seconds / extracts[i]))}`);
  console.log(
      `Replace progress: ${labels} labels, unchanged at most ${gap.toFixed(0)} ms ` +
      '(the goal: 500 ms)');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
