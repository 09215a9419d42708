// The page in a real browser: Debian's chromium driven by playwright-core.
// Each container goes through the page and through the native extractor,
// and the page must show the extractor's console and offer its very files.
//
// node --test tests/web/page_test.js, with
//   MARROWGATE_PAGE     the built index.html
//   MARROWGATE_BINARY   the native marrowgate
//   MARROWGATE_CONTAINER_MAKER  tests/support/make_container, built with the tests
//   MARROWGATE_PACK     the native marrowgate-pack
//   MARROWGATE_INFO     the native marrowgate-info (by default beside MARROWGATE_BINARY)
//   MARROWGATE_SCREENSHOTS  where the screenshots of each state go
// and playwright-core from web/node_modules.
'use strict';

const assert = require('node:assert/strict');
const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const {after, before, describe, test} = require('node:test');
const {pathToFileURL} = require('node:url');
const zlib = require('node:zlib');

const root = path.resolve(__dirname, '../..');
const {chromium} = require(path.join(root, 'web/node_modules/playwright-core'));

const pagePath = path.resolve(process.env.MARROWGATE_PAGE || 'build/web/index.html');
const extractor = path.resolve(process.env.MARROWGATE_BINARY || 'build/test/marrowgate');
const containerMaker =
    path.resolve(process.env.MARROWGATE_CONTAINER_MAKER || 'build/test/tests/make_container');
// The benchmarks' maker of the large workloads (bench/make_workload.cc).
const workloadMaker =
    path.resolve(process.env.MARROWGATE_WORKLOAD_MAKER || 'build/test/bench/make_workload');
const packer = path.resolve(process.env.MARROWGATE_PACK || 'build/test/marrowgate-pack');
const info = path.resolve(
    process.env.MARROWGATE_INFO || path.join(path.dirname(extractor), 'marrowgate-info'));
const screenshots = path.resolve(process.env.MARROWGATE_SCREENSHOTS || 'build/web-test');
const sample = path.join(root, 'samples/arpeggio.mediastream_s');

// Containers made for the tests, by the program that encodes records as the
// extractor reads them (tests/support/make_container.cc): `streams` streams
// one after the other, each of `records` records.
function bank(streams, records) {
  const file = path.join(work, `bank-${streams}-${records}.mediastream_s`);
  execFileSync(containerMaker, [file, 'bank', String(streams), String(records)]);
  const bytes = fs.readFileSync(file);
  fs.rmSync(file);
  return bytes;
}

// The offsets of the records of `bytes`, walking their headers.
function recordOffsets(bytes) {
  const offsets = [];
  for (let offset = 0; offset + 32 <= bytes.length; offset += 32 + bytes.readUInt32LE(offset + 4)) {
    offsets.push(offset);
  }
  return offsets;
}

// The sample without the record of the Opus stream's (0x20) page 40.
function sampleWithoutOpusPage40() {
  const bytes = fs.readFileSync(sample);
  const offset = recordOffsets(bytes).find(
      (at) => (bytes.readUInt16LE(at + 2) & 0xfff8) === 0x20 && bytes.readUInt32LE(at + 24) === 40);
  const end = offset + 32 + bytes.readUInt32LE(offset + 4);
  return Buffer.concat([bytes.subarray(0, offset), bytes.subarray(end)]);
}

// How many Ogg pages `bytes` holds, walking their headers.
function oggPageCount(bytes) {
  let pages = 0;
  for (let offset = 0; offset + 27 <= bytes.length; ++pages) {
    const segments = bytes[offset + 26];
    let body = 0;
    for (let i = 0; i < segments; ++i) body += bytes[offset + 27 + i];
    offset += 27 + segments + body;
  }
  return pages;
}

let work;
let browser;
// The page served over http on this machine's loopback, for the tests that
// need a folder (see pickFolder).
let server;
let servedUrl;

// Writes `bytes` as `name` in a folder of its own; returns its path.
function writeInput(name, bytes) {
  const file = path.join(fs.mkdtempSync(path.join(work, 'input-')), name);
  fs.writeFileSync(file, bytes);
  return file;
}

// Writes `bytes` as `name` in a folder of its own and runs the native
// extractor there: its console and the files it wrote, by name.
function extractNatively(name, bytes) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  const input = path.join(folder, name);
  fs.writeFileSync(input, bytes);
  const run = spawnSync(extractor, [name], {cwd: folder, encoding: 'utf8'});
  const files = {};
  for (const file of fs.readdirSync(folder).sort()) {
    if (file !== name) files[file] = fs.readFileSync(path.join(folder, file));
  }
  return {input, console: run.stdout, status: run.status, files};
}

// Stands in, in the page, for the browser's folder picker, which no test can
// drive: it gives the folder `name` of the page's origin-private file
// system, which Chromium gives a page served over http but not one opened
// from disk. It refuses its first `refusals` calls, as a browser does when
// the click that asked for it is too long ago.
function pickFolder({name, refusals = 0}) {
  window.showDirectoryPicker = async () => {
    if (refusals-- > 0) {
      throw new DOMException('Must be handling a user gesture to show a file picker.',
                             'SecurityError');
    }
    const root = await navigator.storage.getDirectory();
    return root.getDirectoryHandle(name, {create: true});
  };
}

// Opens the page in a new context. Fails on any request that would leave
// the machine. `beforePage`, when given, is a function run in the page
// before its own script; with `picker` (pickFolder's argument) the page is
// served over http and its folder picker is pickFolder's.
async function openPage({beforePage = null, picker = null} = {}) {
  const context = await browser.newContext({acceptDownloads: true});
  const page = await context.newPage();
  if (beforePage) await page.addInitScript(beforePage);
  if (picker) await page.addInitScript(pickFolder, picker);
  const pageUrl = picker ? servedUrl : pathToFileURL(pagePath).href;
  const requests = [];
  page.on('request', (request) => {
    const url = request.url();
    if (url !== pageUrl && !url.startsWith('blob:') && !url.startsWith('data:')) requests.push(url);
  });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(pageUrl);
  return {
    context,
    page,
    check() {
      assert.deepEqual(requests, [], 'the page asked the network');
      assert.deepEqual(problems, [], 'the page threw');
    },
  };
}

// Opens the page, gives it `input` and waits until the run has ended.
// With `intoFolder`, the run is started with "Extract into a folder…" (and
// as many clicks on "Choose the folder…" as the picker refuses). `prepare`
// is run on the page before the run starts, `whileRunning` just after.
async function runPage(
    input, {beforePage = null, picker = null, intoFolder = false, prepare = null,
            whileRunning = null} = {}) {
  const opened = await openPage({beforePage, picker});
  const page = opened.page;
  if (prepare) await prepare(page);
  if (intoFolder) {
    const [chooser] =
        await Promise.all([page.waitForEvent('filechooser'), page.click('#extract-to-folder')]);
    await chooser.setFiles(input);
    for (let i = 0; i < (picker.refusals || 0); ++i) await page.click('#choose-folder');
  } else {
    await page.setInputFiles('#file', input);
  }
  if (whileRunning) await whileRunning(page);
  await page.waitForFunction(() => document.body.dataset.state === 'done', null,
                             {timeout: 120000});
  return opened;
}

// Run in the page before its script: keeps in window.progressSeen every
// label the progress bar gets, with the bar as it then stands and when.
function watchProgress() {
  window.progressSeen = [];
  document.addEventListener('DOMContentLoaded', () => {
    const progress = document.getElementById('progress');
    new MutationObserver(() => window.progressSeen.push({
      label: document.getElementById('progress-label').textContent,
      value: progress.hasAttribute('value') ? progress.value : null,
      max: progress.max,
      at: performance.now(),
    })).observe(document.getElementById('progress-label'), {childList: true});
  });
}

// Screenshots of the page as it stands, on a phone (NAME-phone.png, 390x844)
// and on a desktop (NAME-desktop.png, 1440x900).
async function screenshot(page, name, fullPage = true) {
  fs.mkdirSync(screenshots, {recursive: true});
  const viewport = page.viewportSize();
  for (const [width, height, screen] of [[390, 844, 'phone'], [1440, 900, 'desktop']]) {
    await page.setViewportSize({width, height});
    await page.screenshot({path: path.join(screenshots, `${name}-${screen}.png`), fullPage});
  }
  await page.setViewportSize(viewport);
}

// The bytes of every output the page holds, by name: what its links offer
// (of the batch's `container` when given, by name or by its place in the
// batch, of its last run otherwise); or, given `folder`, of every file in
// that folder of the page's origin-private file system (see pickFolder), a
// file in a folder of it as "FOLDER/NAME".
async function heldOutputs(page, folder = null, container = null) {
  const held = await page.evaluate(async ({folder, container}) => {
    const blobs = [];
    if (folder === null) {
      const {currentBatch, currentRun, blobOf} = window.marrowgateTestHook;
      const runs = currentBatch().runs;
      const run = container === null ? currentRun() :
          typeof container === 'number' ? runs[container] :
                                          runs.find((run) => run.file.name === container);
      for (const output of run.outputs) blobs.push([output.name, blobOf(output)]);
    } else {
      const root = await navigator.storage.getDirectory();
      const walk = async (handle, prefix) => {
        for await (const [name, entry] of handle.entries()) {
          if (entry.kind === 'directory') {
            await walk(entry, `${prefix}${name}/`);
          } else {
            blobs.push([prefix + name, await entry.getFile()]);
          }
        }
      };
      await walk(await root.getDirectoryHandle(folder, {create: true}), '');
    }
    const read = async ([name, blob]) => {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      return [name, btoa(text)];
    };
    return Object.fromEntries(await Promise.all(blobs.map(read)));
  }, {folder, container});
  return Object.fromEntries(
      Object.entries(held).map(([name, base64]) => [name, Buffer.from(base64, 'base64')]));
}

// Puts `files` (name: text) into the page's folder `folder`, as a user's
// folder would hold them before a run.
async function putInFolder(page, folder, files) {
  await page.evaluate(async ({folder, files}) => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getDirectoryHandle(folder, {create: true});
    for (const [name, text] of Object.entries(files)) {
      const writable = await (await handle.getFileHandle(name, {create: true})).createWritable();
      await writable.write(text);
      await writable.close();
    }
  }, {folder, files});
}

// Holds every call in the page of `method` of the class `type` (Save all's
// reads of a Blob, its writes into a folder) until window.release() is
// called; from then on calls go through again.
async function holdCalls(page, type, method) {
  await page.evaluate(({type, method}) => {
    const prototype = window[type].prototype;
    const original = prototype[method];
    const held = new Promise((resolve) => {
      window.release = () => {
        prototype[method] = original;
        resolve();
      };
    });
    prototype[method] = async function(...args) {
      await held;
      return original.apply(this, args);
    };
  }, {type, method});
}

// `files` (name: text) as heldOutputs gives them.
function asBytes(files) {
  return Object.fromEntries(
      Object.entries(files).map(([name, text]) => [name, Buffer.from(text)]));
}

// The bytes of every download link on the page, by the name it saves as.
async function downloads(page, which = (links) => links) {
  const files = {};
  for (const link of which(await page.$$('#streams a[download]'))) {
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    files[download.suggestedFilename()] = fs.readFileSync(await download.path());
  }
  return files;
}

// The entries of the zip `file`, by name, as python3's zipfile reads them
// (tests/web/read_zip.py), an outside judge of the page's zip: every
// entry's CRC must hold, and no name may come twice, since unzipping keeps
// only one of them.
function unzip(file) {
  const run = spawnSync('python3', [path.join(__dirname, 'read_zip.py'), file],
                        {encoding: 'utf8', maxBuffer: 1 << 30});
  assert.equal(run.status, 0, run.stderr);
  const {bad, entries} = JSON.parse(run.stdout);
  assert.equal(bad, null, 'a CRC in the zip does not hold');
  const names = entries.map(([name]) => name);
  assert.deepEqual(names.filter((name, i) => names.indexOf(name) !== i), [],
                   'the zip repeats a name');
  return Object.fromEntries(entries.map(([name, , , , base64]) => [name, Buffer.from(base64, 'base64')]));
}

function assertSameFiles(actual, expected) {
  assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort());
  for (const name of Object.keys(expected)) {
    assert.ok(actual[name].equals(expected[name]), `${name} differs from the extractor's`);
  }
}

// axe-core, pinned in web/package-lock.json, on the page in each state, in
// a default (private) context.
const axeSource =
    fs.readFileSync(path.join(root, 'web/node_modules/axe-core/axe.min.js'), 'utf8');
async function axeViolations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(
      async () => (await axe.run(document))
                      .violations.map(
                          (violation) => `${violation.id}: ${
                              violation.nodes.map((node) => node.target).join(' ')}`));
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'marrowgate-web-'));
  server = http.createServer((request, response) => {
    if (request.url !== '/index.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'content-type': 'text/html; charset=utf-8'})
        .end(fs.readFileSync(pagePath));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  servedUrl = `http://127.0.0.1:${server.address().port}/index.html`;
  browser = await chromium.launch({
    executablePath: process.env.MARROWGATE_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--autoplay-policy=no-user-gesture-required'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(work, {recursive: true, force: true});
});

describe('the page', () => {
  test('the bundled sample: console, files, players and waveforms', async () => {
    const native = extractNatively('arpeggio.mediastream_s', fs.readFileSync(sample));
    assert.equal(native.status, 0);
    const {context, page, check} = await runPage(native.input);
    assert.equal(await page.textContent('#console'), native.console);
    assert.equal(await page.isVisible('#console-empty'), false);
    assert.match(await page.textContent('#summary'), /^Done: 2 streams/);
    assertSameFiles(await downloads(page), native.files);

    // One player for the page: each row's Play button loads that stream into
    // it and reads Pause while it plays. (The player loops here, so that no
    // sound ends before the test looks.)
    await page.waitForFunction(
        () => document.querySelectorAll('#streams canvas[data-drawn]').length === 2, null,
        {timeout: 30000});
    assert.equal(await page.locator('audio').count(), 1);
    await page.$eval('#player', (player) => player.loop = true);
    const names = ['arpeggio.mediastream_s_0.ogg', 'arpeggio.mediastream_s_1.ogg'];
    const buttons = () => page.$$eval(
        '#streams button.play', (all) => all.map((button) => button.getAttribute('aria-label')));
    for (const name of names) {
      await page.click(`button[aria-label="Play ${name}"]`);
      await page.waitForFunction((name) => {
        const player = document.getElementById('player');
        const output =
            marrowgateTestHook.currentRun().outputs.find((output) => output.name === name);
        return player.duration > 0 && player.src === output.url;
      }, name, {timeout: 30000});
      assert.equal(await page.textContent('#now-playing'), `Playing ${name}`);
      const duration = await page.$eval('#player', (player) => player.duration);
      assert.ok(Math.abs(duration - 3.0) <= 0.05, `${name}: ${duration} s`);
      await page.waitForSelector(`button[aria-label="Pause ${name}"]`);
      assert.deepEqual(
          await buttons(), names.map((each) => `${each === name ? 'Pause' : 'Play'} ${each}`));
    }
    // Pause pauses, and the button reads Play again.
    await page.click(`button[aria-label="Pause ${names[1]}"]`);
    await page.waitForSelector(`button[aria-label="Play ${names[1]}"]`);
    assert.equal(await page.$eval('#player', (player) => player.paused), true);
    assert.equal(await page.textContent('#now-playing'), `Paused ${names[1]}`);
    assert.deepEqual(await buttons(), names.map((each) => `Play ${each}`));
    const rows = await page.$$eval(
        '#streams tbody tr',
        (all) => all.map(
            (row) =>
                [row.dataset.streamId, row.dataset.state,
                 ...[...row.cells].slice(0, 8).map((cell) => cell.textContent)]));
    assert.deepEqual(rows, [
      [
        '0x10', 'complete', 'arpeggio.mediastream_s_0.ogg', '0x10', 'vorbis', '22,050 Hz', '1',
        '134', '3.000 s', '14.2 KB'
      ],
      [
        '0x20', 'complete', 'arpeggio.mediastream_s_1.ogg', '0x20', 'opus', '48,000 Hz', '1', '153',
        '3.000 s', '15.1 KB'
      ],
    ]);
    assert.equal(await page.textContent('#totals'), '2 streams, 29.3 KB');
    await screenshot(page, 'done');
    // The keyboard: the skip link comes first and leads to the streams; each
    // row takes two stops, its link and its Play button.
    const focused = () => page.evaluate(() => {
      const active = document.activeElement;
      return active.id || active.getAttribute('download') || active.getAttribute('aria-label');
    });
    await page.evaluate(() => {
      const heading = document.querySelector('h1');
      heading.tabIndex = -1;
      heading.focus();
    });
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'skip-link');
    await page.keyboard.press('Enter');
    assert.equal(await focused(), 'streams-heading');
    await page.focus('#streams a[download]');
    const stops = [await focused()];
    for (let i = 0; i < 5; ++i) {
      await page.keyboard.press('Tab');
      stops.push(await focused());
    }
    assert.deepEqual(stops, [
      'arpeggio.mediastream_s_0.ogg', 'Play arpeggio.mediastream_s_0.ogg',
      'Replace arpeggio.mediastream_s_0.ogg with a sound file',
      'arpeggio.mediastream_s_1.ogg', 'Play arpeggio.mediastream_s_1.ogg',
      'Replace arpeggio.mediastream_s_1.ogg with a sound file'
    ]);

    // Save all, where the browser offers no folder: one zip of the same
    // files. Cancelled while it reads them, it makes no zip.
    await page.evaluate(() => delete window.showDirectoryPicker);
    await holdCalls(page, 'Blob', 'arrayBuffer');
    await page.evaluate(() => {
      window.zipsMade = 0;
      const createObjectURL = URL.createObjectURL;
      URL.createObjectURL = (blob) => {
        if (blob.type === 'application/zip') ++window.zipsMade;
        return createObjectURL(blob);
      };
    });
    await page.click('#save-all');
    assert.equal(await page.textContent('#save-label'), 'Saving: 0 bytes of 29.3 KB');
    // The focus moves from Save all, now disabled, to the Cancel that stands for it.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'save-cancel');
    await screenshot(page, 'saving', false);
    await page.click('#save-cancel');
    await page.evaluate(() => window.release());
    await page.waitForSelector('#saving', {state: 'hidden'});
    // Save all says what it came to in its own line: the run's outcome stays.
    assert.equal(await page.textContent('#save-status'), 'Saving cancelled: no zip was made.');
    assert.match(await page.textContent('#summary'), /^Done: 2 streams/);
    assert.equal(await page.evaluate(() => window.zipsMade), 0);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'save-all');
    // The zip is made of the outputs' own Blobs, with the CRC-32s the
    // worker worked out: the page reads nothing of them but a byte each,
    // to see that the browser still holds them.
    assert.deepEqual(
        await page.evaluate(
            () => window.marrowgateTestHook.currentRun().outputs.map((o) => [o.name, o.crc])),
        Object.entries(native.files).map(([name, bytes]) => [name, zlib.crc32(bytes)]));
    await page.evaluate(() => {
      window.bytesRead = 0;
      const arrayBuffer = Blob.prototype.arrayBuffer;
      Blob.prototype.arrayBuffer = function() {
        window.bytesRead += this.size;
        return arrayBuffer.call(this);
      };
    });
    const [zip] = await Promise.all([page.waitForEvent('download'), page.click('#save-all')]);
    assert.equal(zip.suggestedFilename(), 'arpeggio.mediastream_s.zip');
    assertSameFiles(unzip(await zip.path()), native.files);
    assert.equal(await page.evaluate(() => window.bytesRead), 2);
    assert.equal(await page.evaluate(() => window.zipsMade), 1);
    assert.equal(
        await page.textContent('#save-status'),
        'Offered 2 files (29.3 KB) in one zip, arpeggio.mediastream_s.zip, as a download.');
    assert.equal(await page.textContent('#save-label'), 'Saving: 29.3 KB of 29.3 KB');
    check();
    await context.close();
  });

  test('a broken container: the first error, where it is, and the partial streams', async () => {
    const native = extractNatively('arpeggio.mediastream_s', sampleWithoutOpusPage40());
    assert.equal(native.status, 1);
    const {context, page, check} = await runPage(native.input);
    assert.equal(await page.textContent('#console'), native.console);
    const summary = await page.textContent('#summary');
    // What broke, in plain words, with the extractor's own line beside it.
    assert.match(
        summary,
        /^Stream 0x20's record 40 is numbered 41: a record is missing, or this record's header is damaged; extraction stopped at byte 11,563\. The extractor: Bad seqno!/);
    assertSameFiles(await downloads(page), native.files);
    // The stream the run stopped on is the broken one; the other was cut off.
    const rows = await page.$$eval(
        '#streams tbody tr',
        (all) =>
            all.map((row) => [row.dataset.streamId, row.dataset.state, row.cells[5].textContent]));
    // Each record kept is one page of the stream's file; the broken stream's
    // run also read the record it stopped at.
    const pages = Object.keys(native.files).sort().map((name) => oggPageCount(native.files[name]));
    assert.deepEqual(rows, [
      ['0x10', 'incomplete', `${pages[0]}`],
      ['0x20', 'broken', `${pages[1]} of ${pages[1] + 1} read`]
    ]);
    assert.equal(pages[1], 40);
    await screenshot(page, 'broken');
    check();
    await context.close();
  });

  test('search and sort', async () => {
    const native = extractNatively('arpeggio.mediastream_s', sampleWithoutOpusPage40());
    const {context, page, check} = await runPage(native.input);
    const shown = () =>
        page.$$eval(
            '#streams tbody tr:not(.no-match)', (all) => all.map((row) => row.dataset.streamId));
    const search = async (text) => {
      await page.fill('#search', text);
      return shown();
    };
    // The search looks in the name, the stream id and the codec.
    assert.deepEqual(await search('opus'), ['0x20']);
    assert.deepEqual(await search('0x10'), ['0x10']);
    assert.deepEqual(await search('MEDIASTREAM_S_1'), ['0x20']);
    assert.deepEqual(await search('vorbis 0x20'), []);
    assert.match(await page.textContent('#totals'), /^Showing 0 of 2 streams/);
    assert.equal(await page.textContent('#streams tr.no-match'), 'No stream matches “vorbis 0x20”.');
    await screenshot(page, 'no-match');
    assert.deepEqual(await search(''), ['0x10', '0x20']);
    assert.equal(await page.locator('#streams tr.no-match').count(), 0);
    const bytes = Object.values(native.files).reduce((total, file) => total + file.length, 0);
    assert.equal(await page.textContent('#totals'), `2 streams, ${(bytes / 1000).toFixed(1)} KB`);
    // Sorting: the first choice of a column sorts up, the next down.
    await page.click('th[data-key="records"] button');
    assert.deepEqual(await shown(), ['0x20', '0x10']);
    assert.equal(await page.getAttribute('th[data-key="records"]', 'aria-sort'), 'ascending');
    await page.click('th[data-key="records"] button');
    assert.deepEqual(await shown(), ['0x10', '0x20']);
    assert.equal(await page.getAttribute('th[data-key="records"]', 'aria-sort'), 'descending');
    await page.click('th[data-key="codec"] button');
    assert.deepEqual(await shown(), ['0x20', '0x10']);
    assert.equal(await page.getAttribute('th[data-key="records"]', 'aria-sort'), null);
    check();
    await context.close();
  });

  test('the broken-only filter', async () => {
    // Three streams, the last without its last record.
    const whole = bank(3, 14);
    const cut = whole.subarray(0, recordOffsets(whole).pop());
    const {context, page, check} = await runPage(writeInput('three.mediastream_s', cut));
    const shown = () =>
        page.$$eval(
            '#streams tbody tr:not(.no-match)', (all) => all.map((row) => row.dataset.streamId));
    assert.deepEqual(await shown(), ['0x8', '0x10', '0x18']);
    await page.check('#broken-only');
    assert.deepEqual(await shown(), ['0x18']);
    assert.match(await page.textContent('#totals'), /^Showing 1 of 3 streams/);
    await page.uncheck('#broken-only');
    assert.deepEqual(await shown(), ['0x8', '0x10', '0x18']);
    check();
    await context.close();
  });

  // A file that is plainly something else is refused by its first bytes, in
  // marrowgate-info's own words, before the extractor reads a record of it.
  // A WAVE file's header and a few samples.
  const wave = () => {
    const header = Buffer.alloc(44);
    header.write('RIFF', 0);
    header.writeUInt32LE(36 + 8, 4);
    header.write('WAVEfmt ', 8);
    header.writeUInt32LE(16, 16);
    header.writeUInt16LE(1, 20);
    header.writeUInt16LE(1, 22);
    header.writeUInt32LE(44100, 24);
    header.writeUInt32LE(88200, 28);
    header.writeUInt16LE(2, 32);
    header.writeUInt16LE(16, 34);
    header.write('data', 36);
    header.writeUInt32LE(8, 40);
    return Buffer.concat([header, Buffer.from([1, 2, 3, 4, 5, 6, 7, 8])]);
  };
  const notContainers = [
    {name: 'a WAVE file', file: 'beep.wav', bytes: wave, shot: 'not-a-container-wave'},
    {name: 'a WAVE file, into a folder', file: 'beep.wav', bytes: wave, intoFolder: true},
    {
      name: 'an Ogg file',
      file: 'song.ogg',
      bytes: () => Buffer.concat([Buffer.from('OggS\0\x02'), Buffer.alloc(60, 7)]),
    },
    {
      name: 'a text file',
      file: 'readme.txt',
      bytes: () => Buffer.from('These are not the records you are looking for.\n'),
    },
  ];
  for (const kind of notContainers) {
    test(`refused by its first bytes, in marrowgate-info's words: ${kind.name}`, async () => {
      const input = writeInput(kind.file, kind.bytes());
      const native = spawnSync(info, [kind.file], {cwd: path.dirname(input), encoding: 'utf8'});
      assert.equal(native.status, 2, native.stderr);
      const line = native.stderr.trimEnd();
      assert.match(
          line,
          new RegExp(`^${kind.file.replace('.', '\\.')} is an? \\S+ file, not a container; `));
      const {context, page, check} =
          await runPage(input, kind.intoFolder ? {picker: {name: 'out'}, intoFolder: true} : {});
      if (kind.shot) await screenshot(page, kind.shot);
      const summary = page.locator('#summary');
      assert.equal(await summary.evaluate((element) => element.firstChild.textContent), `${line}.`);
      assert.ok(await summary.evaluate((element) => element.classList.contains('bad')));
      assert.equal(await page.textContent('#console'), '');
      assert.deepEqual(await heldOutputs(page, kind.intoFolder ? 'out' : null), {});
      assert.equal(await page.locator('#streams a[download]').count(), 0);
      assert.deepEqual(await axeViolations(page), []);
      check();
      await context.close();
    });
  }

  const containers = [
    {
      name: '1,000 streams',
      file: 'thousand.mediastream_s',
      bytes: () => bank(1000, 14),
      summary: /^Done: 1,000 streams/,
      rows: 1000,
    },
    {
      name: '8,191 streams, every stream id there is',
      file: 'every-id.mediastream_s',
      bytes: () => bank(8191, 13),
      summary: /^Done: 8,191 streams/,
      rows: 8191,
    },
    {
      // Not text, Ogg or WAVE (a NUL begins it), so the extractor reads it.
      name: 'a file that is not a container',
      file: 'notes.bin',
      bytes: () => Buffer.from('\0These are not the records you are looking for.\n'.repeat(40)),
      summary:
          /^notes\.bin is not a media stream container: the extractor accepts none of its records, so no file is offered\. The extractor: Bad seqno!$/,
      rows: 0,
    },
    {
      name: 'an empty file',
      file: 'empty.mediastream_s',
      bytes: () => Buffer.alloc(0),
      summary: /^empty\.mediastream_s is empty: it holds no stream, so no file is offered\./,
      rows: 0,
    },
    {
      name: 'a file that ends inside a record',
      file: 'cut.mediastream_s',
      bytes: () => fs.readFileSync(sample).subarray(0, 20000),
      summary:
          /^The file ends before stream 0x10 is complete; extraction stopped at the end of the file, byte 20,000\. The extractor: Stream 0x10 incomplete!/,
      streamIds: ['0x10', '0x20'],
      states: ['broken', 'incomplete'],
      rows: 2,
    },
  ];
  for (const container of containers) {
    test(container.name, async () => {
      const native = extractNatively(container.file, container.bytes());
      const {context, page, check} = await runPage(native.input);
      assert.equal(await page.textContent('#console'), native.console);
      assert.match(await page.textContent('#summary'), container.summary);
      // Rows are made only near the window: every row the page would make
      // says its stream and how the run left it.
      const rows = await page.evaluate(() => {
        const {currentRun, rowOf} = window.marrowgateTestHook;
        return (currentRun().rows || [])
            .map((entry) => rowOf(currentRun(), entry))
            .map((row) => [row.dataset.streamId, row.dataset.state]);
      });
      assert.equal(rows.length, container.rows);
      rows.forEach(([streamId, state], index) => {
        // A bank's streams have the ids 0x8, 0x10, 0x18, ...
        assert.equal(
            streamId,
            container.streamIds ? container.streamIds[index] :
                                  `0x${(8 * (index + 1)).toString(16)}`);
        assert.equal(state, container.states ? container.states[index] : 'complete');
      });
      if (container.rows > 0) {
        // Every output holds the extractor's file, and the first and last
        // links download it; the last is made once the list is scrolled to it.
        assertSameFiles(await heldOutputs(page), native.files);
        const names = Object.keys(native.files)
                          .sort(
                              (a, b) => Number(a.match(/_(\d+)\.ogg$/)[1]) -
                                  Number(b.match(/_(\d+)\.ogg$/)[1]));
        const ends = await downloads(page, (links) => [links[0]]);
        const last = names[names.length - 1];
        await page.evaluate(() => document.activeElement.blur());
        await page.waitForFunction((last) => {
          window.scrollTo(0, document.documentElement.scrollHeight);
          return document.querySelector(`#streams a[download="${last}"]`) !== null;
        }, last, {polling: 100});
        const [download] = await Promise.all([
          page.waitForEvent('download'), page.locator(`#streams a[download="${last}"]`).click()
        ]);
        ends[download.suggestedFilename()] = fs.readFileSync(await download.path());
        assert.deepEqual(Object.keys(ends), [names[0], last]);
        for (const [name, bytes] of Object.entries(ends)) {
          assert.ok(bytes.equals(native.files[name]), `${name} differs from the extractor's`);
        }
        // Far from the window, rows are not made, and those made before are
        // taken out again.
        if (container.rows > 1000) {
          assert.ok(await page.locator('#streams tbody tr:not(.pending)').count() < 500);
          assert.equal(await page.locator(`#streams a[download="${names[0]}"]`).count(), 0);
        }
        await page.evaluate(() => window.scrollTo(0, 0));
      }
      await screenshot(page, container.file.replace(/\..*$/, ''), container.rows <= 2);
      check();
      await context.close();
    });
  }

  // What a browser does when it drops the Blobs it made, as a private window
  // does after a large run: each way replaces how the page reads a Blob.
  const droppedBlobs = [
    {
      name: 'every read fails with NotReadableError',
      beforePage: () => {
        Blob.prototype.arrayBuffer = function() {
          return Promise.reject(new DOMException('The blob was dropped', 'NotReadableError'));
        };
      },
    },
    {
      name: 'a read gives back fewer bytes than asked for',
      beforePage: () => {
        const slice = Blob.prototype.slice;
        Blob.prototype.slice = function(start, end) {
          const whole = slice.call(this, start, end);
          return slice.call(whole, 0, Math.max(0, whole.size - 1));
        };
      },
    },
    {
      name: 'a read gives back other bytes',
      beforePage: () => {
        const arrayBuffer = Blob.prototype.arrayBuffer;
        Blob.prototype.arrayBuffer = async function() {
          const bytes = new Uint8Array(await arrayBuffer.call(this));
          return bytes.map((byte) => byte ^ 0xff).buffer;
        };
      },
    },
  ];
  for (const dropped of droppedBlobs) {
    test(`outputs the browser no longer holds are never Done: ${dropped.name}`, async () => {
      const {context, page, check} = await runPage(sample, {beforePage: dropped.beforePage});
      const summary = await page.textContent('#summary');
      assert.doesNotMatch(summary, /Done/);
      assert.match(
          summary,
          /^The browser did not keep the extracted files: 2 of 2 files can no longer be read/);
      // What is known: how much this window has held, what a private window
      // holds as measured, and no blame on the container nor guess that this
      // window is a private one.
      const native = extractNatively('arpeggio.mediastream_s', fs.readFileSync(sample));
      const held = Object.values(native.files).reduce((bytes, file) => bytes + file.length, 0);
      assert.match(
          summary,
          new RegExp(`dropped the files it was holding after about ${(held / 1e3).toFixed(1)} KB`));
      assert.match(summary, /A private window holds about 500 MB, .*; a normal window holds as much in the first seconds after the browser starts, and far more after that\./);
      assert.doesNotMatch(summary, /large container|this private window/);
      // Where the browser has a folder picker, the way that needs no Blobs.
      assert.match(summary, /or choose Extract into a folder, which writes the files/);
      assert.equal(await page.locator('#streams a[download]').count(), 0);
      assert.equal(await page.isVisible('#streams-section'), false);
      if (dropped === droppedBlobs[0]) await screenshot(page, 'dropped');
      check();
      await context.close();
    });
  }

  // The browser drops the files after the run, before Save all reads them,
  // as a private window may: the save says so in the page's own words, not
  // the browser's, and neither offers a zip nor leaves a file in the folder.
  const browserWords = 'The requested file could not be read, typically due to permission ' +
      'problems that have occurred after a reference to a file was acquired.';
  for (const way of [{name: 'as a zip'}, {name: 'into a folder', picker: {name: 'saved'}}]) {
    test(`Save all of files the browser dropped since the run: ${way.name}`, async () => {
      const {context, page, check} = await runPage(sample, {picker: way.picker});
      let offered = 0;
      page.on('download', () => ++offered);
      await page.evaluate((words) => {
        const dropped = () => Promise.reject(new DOMException(words, 'NotReadableError'));
        Blob.prototype.arrayBuffer = dropped;
        FileSystemWritableFileStream.prototype.write = dropped;
        if (!document.location.protocol.startsWith('http')) delete window.showDirectoryPicker;
      }, browserWords);
      await page.click('#save-all');
      await page.waitForFunction(() => document.getElementById('save-status').textContent !== '');
      const status = await page.textContent('#save-status');
      assert.match(
          status,
          /^Saving failed: the browser can no longer read arpeggio\.mediastream_s_\d\.ogg\. The browser dropped the files it was holding after about [\d.]+ KB of them, held since the page opened\. A private window holds about 500 MB/);
      assert.doesNotMatch(status, /requested file|Offered|Saved/);
      assert.equal(await page.evaluate(() => document.getElementById('save-status').classList.contains('bad')), true);
      if (way.picker) assertSameFiles(await heldOutputs(page, 'saved'), {});
      assert.equal(offered, 0);
      if (!way.picker) await screenshot(page, 'save-dropped', false);
      check();
      await context.close();
    });
  }

  test('one progress bar for the whole run, never past the file', async () => {
    const big = path.join(work, 'long.mediastream_s');
    fs.writeFileSync(big, bank(4, 100000));
    const size = fs.statSync(big).size;
    const {context, page, check} = await runPage(big, {beforePage: watchProgress});
    assert.match(await page.textContent('#summary'), /^Done: 4 streams/);
    const seen = await page.evaluate(() => window.progressSeen);
    const labels = seen.map((step) => step.label);
    assert.ok(labels.some((label) => label.startsWith('Extracting: ')), labels.join('\n'));
    // The last steps: the outputs are checked, all of them in the end.
    const reading = seen.filter((step) => step.label.startsWith('Extracting: '));
    const checking = seen.slice(reading.length);
    assert.ok(checking.length > 0, labels.join('\n'));
    for (const step of checking) assert.match(step.label, /^Checking the extracted files: \d+%/);
    assert.match(checking[checking.length - 1].label, /^Checking the extracted files: 100% · /);
    const bytes = (text) => {
      const [, number, unit] = text.match(/^([\d.]+) (bytes|KB|MB)$/);
      return Number(number) * {bytes: 1, KB: 1e3, MB: 1e6}[unit];
    };
    // The file is read once: the bar never goes back.
    let last = 0;
    for (const step of reading) {
      const [, read, of] = step.label.match(/read (.*) of (.*?)(?: · |$)/);
      assert.equal(of, `${(size / 1e6).toFixed(1)} MB`);
      // Both figures are rounded alike: at the end they read the same.
      assert.ok(bytes(read) <= bytes(of), step.label);
      assert.ok(step.value >= last && step.value <= step.max, JSON.stringify(step));
      last = step.value;
    }
    check();
    await context.close();
  });

  const axeStates = [
    {name: 'idle', input: null},
    {name: 'sample', input: () => sample},
    {
      name: 'damaged',
      input: () => writeInput('arpeggio.mediastream_s', sampleWithoutOpusPage40()),
    },
    {name: 'bank', input: () => writeInput('bank.mediastream_s', bank(300, 14))},
    {
      name: 'error',
      input: () => writeInput('notes.txt', Buffer.from('Not a container at all.\n'.repeat(40))),
    },
    {
      name: 'extracted into a folder',
      open: () => runPage(sample, {picker: {name: 'out'}, intoFolder: true}),
    },
    {
      name: 'the folder still to choose',
      open: async () => {
        const opened = await openPage({picker: {name: 'out', refusals: 1}});
        const [chooser] = await Promise.all(
            [opened.page.waitForEvent('filechooser'), opened.page.click('#extract-to-folder')]);
        await chooser.setFiles(sample);
        await opened.page.waitForSelector('#choose-folder');
        assert.equal(await opened.page.evaluate(() => document.activeElement.id), 'choose-folder');
        assert.equal(
            await opened.page.textContent('#folder-step-text'),
            'Now choose the folder for the files of arpeggio.mediastream_s.');
        await screenshot(opened.page, 'folder-step');
        return opened;
      },
    },
    {
      name: 'saving',
      open: async () => {
        const opened = await runPage(sample);
        await opened.page.evaluate(() => delete window.showDirectoryPicker);
        await holdCalls(opened.page, 'Blob', 'arrayBuffer');
        await opened.page.click('#save-all');
        await opened.page.waitForSelector('#save-cancel');
        return opened;
      },
    },
  ];
  for (const state of axeStates) {
    test(`axe-core finds no violation: ${state.name}`, async () => {
      let context;
      let page;
      let check = () => {};
      if (state.open) {
        ({context, page, check} = await state.open());
      } else if (state.input) {
        ({context, page, check} = await runPage(state.input()));
      } else {
        context = await browser.newContext();
        page = await context.newPage();
        await page.goto(pathToFileURL(pagePath).href);
        // No empty console: a sentence in its place, outside it.
        assert.equal(await page.isVisible('#console'), false);
        assert.equal(await page.isVisible('#console-empty'), true);
        assert.equal(await page.textContent('#console'), '');
        // Chromium offers a folder picker: the page offers to extract into a folder.
        assert.equal(await page.isVisible('#extract-to-folder'), true);
        await screenshot(page, 'idle');
      }
      assert.deepEqual(await axeViolations(page), []);
      check();
      await context.close();
    });
  }

  test('Cancel ends the run at once and keeps nothing', async () => {
    const big = path.join(work, 'big.mediastream_s');
    fs.writeFileSync(big, bank(8191, 40));
    const {context, page, check} =
        await runPage(big, {whileRunning: (page) => page.click('#cancel')});
    assert.match(await page.textContent('#summary'), /^Cancelled/);
    assert.equal(await page.locator('#streams tbody tr').count(), 0);
    // The Cancel button is hidden with the run: the focus goes where a new run begins.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'file');
    await screenshot(page, 'cancelled');
    check();
    await context.close();
  });

  test('lines printed before a Cancel stay in the console', async () => {
    const native = extractNatively('big.mediastream_s', bank(8191, 40));
    // Once the worker prints, the page is kept busy, so that the lines it
    // prints meanwhile wait in the page's queue when Cancel is chosen.
    let before;
    const cancelWhileBusy = async (page) => {
      await page.waitForFunction(() => document.getElementById('console').textContent !== '');
      before = await page.evaluate(() => {
        window.marrowgateTestHook.flushConsole();
        const shown = document.getElementById('console').textContent;
        for (const until = Date.now() + 2000; Date.now() < until;);
        document.getElementById('cancel').click();
        return shown;
      });
    };
    const {context, page, check} = await runPage(native.input, {whileRunning: cancelWhileBusy});
    assert.match(await page.textContent('#summary'), /^Cancelled/);
    const shown = await page.textContent('#console');
    assert.ok(native.console.startsWith(shown) && shown.endsWith('\n'), shown);
    const writing = (text) => text.split('\n').filter((line) => line.startsWith('Writing')).length;
    assert.ok(writing(shown) > writing(before), `${writing(before)}, then ${writing(shown)}`);
    check();
    await context.close();
  });

  test('a long output name wraps after its "_" and ".", and shows whole', async () => {
    const name = 'field_recording_2024_11_03_ensembleRehearsalInTheLargeHallTakeFour.mediastream_s';
    const {context, page, check} = await runPage(writeInput(name, fs.readFileSync(sample)));
    for (const [width, height, screen] of [[390, 844, 'phone'], [1440, 900, 'desktop']]) {
      await page.setViewportSize({width, height});
      // How many lines each part of the name takes, and the name.
      const lines = await page.$eval('#streams a[download]', (link) => {
        const partLines = [...link.childNodes]
                              .filter((node) => node.nodeType === Node.TEXT_NODE)
                              .map((node) => {
                                const range = document.createRange();
                                range.selectNodeContents(node);
                                return {
                                  text: node.textContent,
                                  tops: new Set([...range.getClientRects()].map((rect) => rect.top)),
                                };
                              });
        return {
          parts: partLines.map(({text, tops}) => ({text, lines: tops.size})),
          name: new Set(partLines.flatMap(({tops}) => [...tops])).size,
        };
      });
      // Every part that fits the cell stays on one line; only the one wider
      // than any cell, "ensembleRehearsalInTheLargeHallTakeFour.", breaks
      // where it must.
      for (const part of lines.parts) {
        if (part.text.length < 20) assert.equal(part.lines, 1, `${screen}: ${part.text}`);
      }
      assert.ok(lines.name > 1, `${screen}: the name is on one line`);
      // Nothing of the name is hidden, nothing is wider than the row, and
      // nothing makes the page wider than the window.
      const hidden = await page.$eval('#streams a[download]', (link) => {
        const cell = link.closest('td');
        return cell.scrollWidth > cell.clientWidth || link.parentElement.scrollWidth >
            link.parentElement.clientWidth;
      });
      assert.equal(hidden, false, `${screen}: part of the name is hidden`);
      const row = await page.$eval('#streams tbody tr', (row) => row.scrollWidth <= row.clientWidth);
      assert.ok(row, `${screen}: the row is wider than the table`);
      const pageWidth = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(pageWidth <= width, `${screen}: the page is ${pageWidth} px wide`);
    }
    await screenshot(page, 'long-name');
    check();
    await context.close();
  });

  test('where the browser has no folder picker, the page offers no folder', async () => {
    const {context, page, check} =
        await openPage({beforePage: () => delete window.showDirectoryPicker});
    assert.equal(await page.isVisible('#choose-folder'), false);
    assert.equal(await page.isVisible('#extract-to-folder'), false);
    assert.equal(await page.isVisible('#folder-note'), false);
    assert.equal(await page.isVisible('label[for="file"]'), true);
    check();
    await context.close();
  });

  test('the page\'s script gives the window one name, its test hook', async () => {
    const {context, page, check} = await runPage(sample, {
      beforePage: () => {
        window.namesBeforePage = new Set(Object.getOwnPropertyNames(window));
      },
    });
    const added = await page.evaluate(
        () => Object.getOwnPropertyNames(window).filter((name) => !namesBeforePage.has(name)));
    // namesBeforePage is this test's.
    assert.deepEqual(added.sort(), ['marrowgateTestHook', 'namesBeforePage']);
    check();
    await context.close();
  });

  // Extract into a folder: the page writes each output into the folder the
  // user picks as the run goes. The folder holds the extractor's files and
  // whatever it held before, and a file of an output's name is replaced.
  const intoFolder = [
    {
      name: 'the bundled sample, over a file of the same name',
      file: 'arpeggio.mediastream_s',
      bytes: () => fs.readFileSync(sample),
      summary: /^Done: 2 streams extracted from arpeggio\.mediastream_s into the folder out\.$/,
      before: {
        'arpeggio.mediastream_s_0.ogg': 'An older, longer file of the same name.\n'.repeat(1000),
        'notes.txt': 'Not an output: left as it is.\n',
      },
      screenshot: 'folder-done',
    },
    {
      name: 'a damaged sample, the folder chosen with one more click',
      file: 'arpeggio.mediastream_s',
      bytes: sampleWithoutOpusPage40,
      summary: /^Stream 0x20's record 40 is numbered 41: a record is missing, or this record's header is damaged; extraction stopped at byte 11,563\. .*is in the folder out as the extractor left it\.$/,
      refusals: 1,
    },
    {
      name: 'a bank of 1,000 streams',
      file: 'thousand.mediastream_s',
      bytes: () => bank(1000, 14),
      summary: /^Done: 1,000 streams extracted from thousand\.mediastream_s into the folder out\.$/,
    },
    {
      name: 'four long streams, written while the extractor reads',
      file: 'long.mediastream_s',
      bytes: () => bank(4, 100000),
      summary: /^Done: 4 streams extracted from long\.mediastream_s into the folder out\.$/,
      duringRun: true,
    },
  ];
  // How many Blobs of the outputs the worker hands the page.
  const countChunks = () => {
    window.chunksSeen = 0;
    window.Worker = class extends window.Worker {
      constructor(...args) {
        super(...args);
        this.addEventListener('message', (event) => {
          if (event.data.type === 'chunk') ++window.chunksSeen;
        });
      }
    };
  };
  for (const run of intoFolder) {
    test(`extract into a folder: ${run.name}`, async () => {
      const native = extractNatively(run.file, run.bytes());
      const before = run.before || {};
      const {context, page, check} = await runPage(native.input, {
        beforePage: countChunks,
        picker: {name: 'out', refusals: run.refusals || 0},
        intoFolder: true,
        prepare: (page) => putInFolder(page, 'out', before),
      });
      assert.equal(await page.textContent('#console'), native.console);
      assert.match(await page.textContent('#summary'), run.summary);
      if (run.refusals) {
        // The focus stays on the page's controls once the folder's step goes.
        assert.equal(await page.evaluate(() => document.activeElement.id), 'extract-to-folder');
      }
      // Nothing but the extractor's files is written, each replacing what
      // the folder held under its name.
      const expected = {...asBytes(before), ...native.files};
      assertSameFiles(await heldOutputs(page, 'out'), expected);
      // The page offers the files it wrote, read from the folder.
      assertSameFiles(await heldOutputs(page), native.files);
      const rows = await page.evaluate(() => marrowgateTestHook.currentRun().rows.length);
      assert.equal(rows, Object.keys(native.files).length);
      // The worker keeps no part of them: each Blob it makes goes to the
      // page, as soon as made, the first of a run longer than one of them
      // before the run ends.
      assert.equal(
          await page.evaluate(
              () => marrowgateTestHook.currentRun().outputs.every((o) => o.parts.length === 0)),
          true);
      const chunks = await page.evaluate(() => window.chunksSeen);
      assert.ok(chunks >= (run.duringRun ? 2 : 1), `${chunks} chunks`);
      if (run.screenshot) await screenshot(page, run.screenshot);
      check();
      await context.close();
    });
  }

  // A folder that does not take the files: never Done, always why, and
  // nothing offered. Each way replaces what the browser does at one step.
  const folderFailures = [
    {
      name: 'a write fails',
      beforePage: () => {
        FileSystemWritableFileStream.prototype.write = () =>
            Promise.reject(new DOMException('The disk is full.', 'QuotaExceededError'));
      },
      summary: /^arpeggio\.mediastream_s_0\.ogg could not be written into the folder out: the disk, or the browser's share of it, is full\.The extraction was stopped, and none of its files was kept in the folder out; files of the same names there before are as they were\.$/,
      folderLeft: {},
      screenshot: 'folder-failed',
    },
    {
      name: 'putting a file in place fails',
      beforePage: () => {
        const close = FileSystemWritableFileStream.prototype.close;
        let closes = 0;
        FileSystemWritableFileStream.prototype.close = function() {
          if (++closes === 2) {
            return Promise.reject(new DOMException('Locked.', 'NoModificationAllowedError'));
          }
          return close.call(this);
        };
      },
      summary: /^The folder out did not take the extracted files whole: 1 of 2 files there is not what the extractor wrote, so none is offered\.arpeggio\.mediastream_s_\d\.ogg: another program holds the file\. Make room, or choose another folder, and extract the container again\.$/,
      // The other file was put in place whole before.
      folderLeft: null,
    },
    {
      name: 'a file reads back shorter',
      beforePage: () => {
        const getFile = FileSystemFileHandle.prototype.getFile;
        FileSystemFileHandle.prototype.getFile = async function() {
          const file = await getFile.call(this);
          return new File([file.slice(0, file.size - 1)], file.name);
        };
      },
      summary: /^The folder out did not take the extracted files whole: 2 of 2 files there are not what the extractor wrote, so none is offered\.arpeggio\.mediastream_s_0\.ogg: it holds 14,226 bytes where the extractor wrote 14,227\./,
      folderLeft: null,
    },
    {
      name: 'a file ends in other bytes',
      beforePage: () => {
        const getFile = FileSystemFileHandle.prototype.getFile;
        FileSystemFileHandle.prototype.getFile = async function() {
          const bytes = new Uint8Array(await (await getFile.call(this)).arrayBuffer());
          bytes[bytes.length - 1] ^= 0xff;
          return new File([bytes], this.name);
        };
      },
      summary: /^The folder out did not take the extracted files whole: 2 of 2 files there are not what the extractor wrote, so none is offered\.arpeggio\.mediastream_s_0\.ogg: its last bytes are not the ones the extractor wrote\./,
      folderLeft: null,
    },
  ];
  for (const failure of folderFailures) {
    test(`extract into a folder, never Done: ${failure.name}`, async () => {
      const {context, page, check} = await runPage(
          sample, {beforePage: failure.beforePage, picker: {name: 'out'}, intoFolder: true});
      const summary = await page.textContent('#summary');
      assert.doesNotMatch(summary, /Done/);
      assert.match(summary, failure.summary);
      assert.equal(await page.isVisible('#streams-section'), false);
      assert.equal(await page.evaluate(() => marrowgateTestHook.currentRun().outputs.length), 0);
      if (failure.folderLeft) assertSameFiles(await heldOutputs(page, 'out'), failure.folderLeft);
      if (failure.screenshot) await screenshot(page, failure.screenshot);
      check();
      await context.close();
    });
  }

  test('Cancel while writing into a folder leaves the folder as it was', async () => {
    const big = writeInput('big.mediastream_s', bank(8191, 40));
    const before = {'big.mediastream_s_0.ogg': 'An older file.\n', 'notes.txt': 'Not an output.\n'};
    const {context, page, check} = await runPage(big, {
      picker: {name: 'out'},
      intoFolder: true,
      prepare: (page) => putInFolder(page, 'out', before),
      whileRunning: async (page) => {
        // Cancelled once the page has files open in the folder.
        await page.waitForFunction(
            () => marrowgateTestHook.currentRun()?.folderFiles.size > 0, null, {polling: 20});
        await page.click('#cancel');
      },
    });
    const summary = await page.textContent('#summary');
    assert.match(
        summary,
        /^Cancelled: nothing of big\.mediastream_s was kept\.(The extractor had finished, as its last line says, but the page had not yet finished with its files\. )?The files it was writing into the folder out were dropped unfinished; files of the same names there before are as they were\.$/);
    // The extractor's "Done!", when the Cancel came after it, is explained.
    const lastLine = (await page.textContent('#console')).trimEnd().split('\n').pop();
    assert.equal(summary.includes('The extractor had finished'), lastLine === 'Done!', lastLine);
    // No file of the run, whole, half or empty, and no file the browser
    // writes aside.
    assertSameFiles(await heldOutputs(page, 'out'), asBytes(before));
    await screenshot(page, 'folder-cancelled');
    check();
    await context.close();
  });

  test('Save all into a folder: a Cancel leaves no half file, then every file', async () => {
    const native = extractNatively('arpeggio.mediastream_s', fs.readFileSync(sample));
    const {context, page, check} = await runPage(native.input, {picker: {name: 'saved'}});
    // Held before its first write, the save is cancelled.
    await holdCalls(page, 'FileSystemWritableFileStream', 'write');
    await page.click('#save-all');
    await page.waitForSelector('#save-cancel');
    assert.equal(await page.textContent('#save-label'), 'Saving: 0 bytes of 29.3 KB');
    await page.click('#save-cancel');
    await page.evaluate(() => window.release());
    await page.waitForSelector('#saving', {state: 'hidden'});
    assert.equal(
        await page.textContent('#save-status'),
        'Saving cancelled: 0 of 2 files were saved into the folder saved; the one being written was ' +
            'dropped unfinished.');
    assertSameFiles(await heldOutputs(page, 'saved'), {});
    await screenshot(page, 'save-cancelled', false);
    const cancelled = await page.textContent('#save-status');
    await page.click('#save-all');
    // The line is cleared while the save goes on, and then says how it went.
    await page.waitForFunction(
        (cancelled) => !['', cancelled].includes(document.getElementById('save-status').textContent),
        cancelled);
    assert.equal(await page.textContent('#save-status'), 'Saved 2 files (29.3 KB) into the folder saved.');
    assert.equal(await page.textContent('#save-label'), 'Saving: 29.3 KB of 29.3 KB');
    assertSameFiles(await heldOutputs(page, 'saved'), native.files);
    check();
    await context.close();
  });

  // Several containers at once: extracted one after the other into one
  // list, each under its name and outcome. Inside 'the page' for its axe.
  describe('many containers', () => {
    // The sample cut inside a record: stream 0x10 is broken.
    const cut = () => fs.readFileSync(sample).subarray(0, 20000);
    const cutOutcome = /^The file ends before stream 0x10 is complete; extraction stopped/;

    // What the page shows of each container of the batch: its heading's
    // outcome, and each row as [data-container, data-stream-id, data-state].
    async function shownContainers(page) {
      return page.evaluate(() => {
        const {currentBatch, rowOf} = window.marrowgateTestHook;
        return currentBatch().runs.map((run) => {
          const heading = [...document.querySelectorAll('#streams tbody.container-head')].find(
              (block) => block.dataset.container === run.file.name);
          return {
            name: run.file.name,
            heading: heading ? heading.querySelector('.outcome').textContent : null,
            rows: (run.rows || [])
                      .map((entry) => rowOf(run, entry))
                      .map((row) => [row.dataset.container, row.dataset.streamId, row.dataset.state]),
          };
        });
      });
    }

    // Checks that the page shows each of `natives` (extractNatively's, each
    // with `name` and its `outcome` heading) under its heading, with rows
    // of its name and the extractor's very files.
    async function assertBatch(page, natives) {
      const shown = await shownContainers(page);
      assert.deepEqual(shown.map((container) => container.name), natives.map((native) => native.name));
      for (const [index, native] of natives.entries()) {
        const container = shown[index];
        assert.match(container.heading, native.outcome, native.name);
        assert.equal(container.rows.length, Object.keys(native.files).length, native.name);
        for (const [name] of container.rows) assert.equal(name, native.name);
        if (container.rows.length > 0) {
          assertSameFiles(await heldOutputs(page, null, native.name), native.files);
        }
      }
      return shown;
    }

    function nativeOf(name, bytes, outcome) {
      return {...extractNatively(name, bytes), name, outcome};
    }

    test('two containers, a broken one among them, then Save all of both', async () => {
      const natives = [
        nativeOf('cut.mediastream_s', cut(), cutOutcome),
        nativeOf('arpeggio.mediastream_s', fs.readFileSync(sample), /^Done: 2 streams extracted/),
      ];
      const {context, page, check} = await runPage(natives.map((native) => native.input));
      const summary = await page.textContent('#summary');
      assert.doesNotMatch(summary, /Done/);
      assert.match(summary, /^1 of 2 containers did not extract whole: cut\.mediastream_s\./);
      const shown = await assertBatch(page, natives);
      assert.deepEqual(shown[0].rows.map((row) => row.slice(1)), [['0x10', 'broken'], ['0x20', 'incomplete']]);
      // Every link downloads the extractor's file.
      const all = Object.assign({}, ...natives.map((native) => native.files));
      assertSameFiles(await downloads(page), all);
      assert.match(await page.textContent('#totals'), /^4 streams, .* from 2 containers$/);
      await screenshot(page, 'batch-done');
      assert.deepEqual(await axeViolations(page), []);
      // One zip, a folder a container, the broken one's marked and with its note.
      await page.evaluate(() => delete window.showDirectoryPicker);
      const [zip] = await Promise.all([page.waitForEvent('download'), page.click('#save-all')]);
      assert.equal(zip.suggestedFilename(), '2 containers (some incomplete).zip');
      const unzipped = unzip(await zip.path());
      const folderOf = {'cut.mediastream_s': 'cut.mediastream_s (incomplete)',
                        'arpeggio.mediastream_s': 'arpeggio.mediastream_s'};
      const expected = {};
      for (const native of natives) {
        for (const [name, bytes] of Object.entries(native.files)) {
          expected[`${folderOf[native.name]}/${name}`] = bytes;
        }
      }
      const note = unzipped['cut.mediastream_s (incomplete)/What broke.txt'].toString();
      delete unzipped['cut.mediastream_s (incomplete)/What broke.txt'];
      assertSameFiles(unzipped, expected);
      assert.match(note, /^cut\.mediastream_s did not extract whole\.\r\n\r\nThe file ends before stream 0x10 is complete/);
      assert.match(note, /cut\.mediastream_s_0\.ogg \(stream 0x10\): broken: the run stopped here/);
      assert.equal(await page.textContent('#summary'), summary);
      check();
      await context.close();
    });

    test('twenty containers, one of them not a container', async () => {
      const natives = [];
      for (let i = 1; i <= 20; ++i) {
        const name = `bank-${String(i).padStart(2, '0')}.mediastream_s`;
        if (i === 7) {
          natives.push(nativeOf('notes.txt', Buffer.from('Not a container at all.\n'.repeat(40)),
                                /^notes\.txt is a text file, not a container; /));
        } else {
          natives.push(nativeOf(name, bank(1 + i % 4, 12 + i), /^Done: \d streams? extracted/));
        }
      }
      // Nothing is offered of a file refused as text.
      natives[6].files = {};
      const {context, page, check} = await runPage(natives.map((native) => native.input));
      assert.match(
          await page.textContent('#summary'), /^1 of 20 containers did not extract whole: notes\.txt\./);
      await assertBatch(page, natives);
      check();
      await context.close();
    });

    // A container long enough to extract that a test acts while it runs.
    const longInput = () => writeInput('long.mediastream_s', bank(8191, 40));

    // Drops `name` holding `bytes` on the page, as a file from the desktop.
    async function dropFile(page, name, bytes) {
      const dataTransfer = await page.evaluateHandle(({name, base64}) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
        return transfer;
      }, {name, base64: bytes.toString('base64')});
      await page.dispatchEvent('body', 'drop', {dataTransfer});
    }

    test('a file dropped during a run is queued, and extracted after', async () => {
      const natives = [
        nativeOf('arpeggio.mediastream_s', fs.readFileSync(sample), /^Done: 2 streams/),
        nativeOf('cut.mediastream_s', cut(), cutOutcome),
      ];
      const {context, page, check} = await runPage([longInput(), natives[0].input], {
        whileRunning: async (page) => {
          await page.waitForFunction(
              () => /^Extracting container 1 of 2, long\.mediastream_s: \d+% · read /.test(
                  document.getElementById('progress-label').textContent));
          await screenshot(page, 'batch-running', false);
          assert.deepEqual(await axeViolations(page), []);
          await dropFile(page, 'cut.mediastream_s', cut());
          assert.equal(
              await page.textContent('#queued-text'),
              'Added cut.mediastream_s to the queue: 2 containers still to extract after the one ' +
                  'under way.');
          // The first container is still under way, reading or, on a fast
          // machine, already checking its files.
          assert.match(await page.textContent('#progress-label'),
                       /^(Extracting|Checking the files of) container 1 of 3,/);
          await screenshot(page, 'queued-during-run', false);
          assert.deepEqual(await axeViolations(page), []);
        },
      });
      assert.equal(await page.isVisible('#queued'), false);
      const shown = await shownContainers(page);
      assert.deepEqual(shown.map((container) => container.name),
                       ['long.mediastream_s', 'arpeggio.mediastream_s', 'cut.mediastream_s']);
      assert.match(shown[0].heading, /^Done: 8,191 streams/);
      for (const native of natives) {
        const container = shown.find((container) => container.name === native.name);
        assert.match(container.heading, native.outcome);
        assertSameFiles(await heldOutputs(page, null, native.name), native.files);
      }
      assert.match(await page.textContent('#summary'), /^1 of 3 containers did not extract whole/);
      check();
      await context.close();
    });

    test('Cancel during a batch keeps the containers done, and begins no more', async () => {
      const native = extractNatively('arpeggio.mediastream_s', fs.readFileSync(sample));
      const {context, page, check} =
          await runPage([sample, longInput(), writeInput('cut.mediastream_s', cut())], {
            whileRunning: async (page) => {
              await page.waitForFunction(
                  () => /^Extracting container 2 of 3, long\.mediastream_s: /.test(
                      document.getElementById('progress-label').textContent));
              await page.click('#cancel');
            },
          });
      assert.equal(
          await page.textContent('#summary'),
          'Cancelled: nothing of long.mediastream_s was kept, and 1 container after it was not ' +
              'extracted.');
      const shown = await shownContainers(page);
      assert.deepEqual(shown.map((container) => container.name),
                       ['arpeggio.mediastream_s', 'long.mediastream_s']);
      assert.match(shown[0].heading, /^Done: 2 streams/);
      assert.equal(await page.locator('#streams tr[data-container="long.mediastream_s"]').count(), 0);
      assertSameFiles(await heldOutputs(page, null, 'arpeggio.mediastream_s'), native.files);
      check();
      await context.close();
    });

    test('a file chosen during a run replaces the batch only once confirmed', async () => {
      const native = extractNatively('arpeggio.mediastream_s', fs.readFileSync(sample));
      const {context, page, check} = await runPage(longInput(), {
        whileRunning: async (page) => {
          await page.setInputFiles('#file', native.input);
          await page.click('#replace-batch');
          assert.equal(await page.isVisible('#confirm-replace'), true);
          assert.equal(await page.evaluate(() => document.activeElement.id), 'confirm-keep');
          await screenshot(page, 'confirm-replace', false);
          assert.deepEqual(await axeViolations(page), []);
          // Kept: both still go.
          await page.click('#confirm-keep');
          assert.equal(await page.isVisible('#confirm-replace'), false);
          assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
          assert.equal(await page.evaluate(() => window.marrowgateTestHook.currentBatch().files.length), 2);
          await page.click('#replace-batch');
          await page.click('#confirm-yes');
        },
      });
      // Only the file chosen, as one container is shown.
      assert.match(await page.textContent('#summary'), /^Done: 2 streams extracted from arpeggio/);
      assert.equal(await page.locator('#streams tbody.container-head').count(), 0);
      assert.deepEqual(
          await page.evaluate(() => window.marrowgateTestHook.currentBatch().files.map((file) => file.name)),
          ['arpeggio.mediastream_s']);
      assertSameFiles(await heldOutputs(page), native.files);
      check();
      await context.close();
    });

    test('Save all after a failure: the outcome stays, the zip says incomplete', async () => {
      const native = extractNatively('cut.mediastream_s', cut());
      const {context, page, check} = await runPage(native.input);
      await page.evaluate(() => delete window.showDirectoryPicker);
      const [zip] = await Promise.all([page.waitForEvent('download'), page.click('#save-all')]);
      assert.equal(zip.suggestedFilename(), 'cut.mediastream_s (incomplete).zip');
      const unzipped = unzip(await zip.path());
      const note = unzipped['What broke.txt'].toString();
      delete unzipped['What broke.txt'];
      assertSameFiles(unzipped, native.files);
      assert.match(note, /Stream 0x10 incomplete!/);
      assert.match(note, /cut\.mediastream_s_1\.ogg \(stream 0x20\): incomplete: cut off by the stop/);
      await page.waitForSelector('#saving', {state: 'hidden'});
      assert.match(await page.textContent('#save-status'),
                   /^Offered 3 files \(.*\) in one zip, cut\.mediastream_s \(incomplete\)\.zip/);
      // Through the save, a sort, a search and a play the explanation stays.
      await page.click('#streams th[data-key="size"] button');
      await page.fill('#search', '0x20');
      await page.click('#streams button.play');
      assert.match(await page.textContent('#summary'), cutOutcome);
      assert.match(await page.textContent('#summary'), /The extractor: Stream 0x10 incomplete!/);
      await screenshot(page, 'saved-after-failure');
      assert.deepEqual(await axeViolations(page), []);
      check();
      await context.close();
    });

    test('Extract into a folder takes the whole batch', async () => {
      const natives = [
        nativeOf('arpeggio.mediastream_s', fs.readFileSync(sample), /^Done: 2 streams/),
        nativeOf('bank.mediastream_s', bank(3, 14), /^Done: 3 streams/),
      ];
      const {context, page, check} = await runPage(natives.map((native) => native.input),
                                                   {picker: {name: 'batch'}, intoFolder: true});
      assert.equal(await page.textContent('#summary'),
                   'Done: 2 containers extracted into the folder batch.Each container\'s streams are below its name.');
      await assertBatch(page, natives);
      assertSameFiles(await heldOutputs(page, 'batch'),
                      Object.assign({}, ...natives.map((native) => native.files)));
      check();
      await context.close();
    });

    // Two containers of one name, as banks of one name from two game folders
    // are: the second one's files go into a folder of their own in each way
    // of saving, one line says so, and the page counts the files it wrote.
    // In the zip and Save all every container has a folder; Extract into a
    // folder puts the first one's files in the folder chosen, as ever.
    const sameNameLine = 'Two containers are named sfx.ms: the second one\'s files are in sfx.ms (2).';
    const sameNamed = [
      {way: 'Save all as a zip', status: /^Offered 5 files \(.*\) in one zip, 2 containers\.zip, as a download\. /, firstDir: 'sfx.ms/'},
      {way: 'Save all into a folder', picker: {name: 'saved'}, status: /^Saved 5 files \(.*\) into the folder saved, a folder for each of 2 containers\. /, firstDir: 'sfx.ms/'},
      {way: 'Extract into a folder', picker: {name: 'out'}, intoFolder: true, firstDir: ''},
    ];
    for (const way of sameNamed) {
      test(`two containers of one name: ${way.way}`, async () => {
        const natives = [
          nativeOf('sfx.ms', bank(3, 14), /^Done: 3 streams/),
          nativeOf('sfx.ms', bank(2, 20), /^Done: 2 streams/),
        ];
        const {context, page, check} = await runPage(
            natives.map((native) => native.input), {picker: way.picker, intoFolder: way.intoFolder});
        const expected = {};
        for (const [index, dir] of [way.firstDir, 'sfx.ms (2)/'].entries()) {
          for (const [name, bytes] of Object.entries(natives[index].files)) {
            expected[dir + name] = bytes;
          }
        }
        const saved = () => page.waitForFunction(
            () => document.getElementById('save-status').textContent !== '');
        if (way.intoFolder) {
          await screenshot(page, 'same-name-folder');
          const summary = await page.textContent('#summary');
          assert.ok(summary.startsWith('Done: 2 containers extracted into the folder out.'), summary);
          assert.ok(summary.endsWith(sameNameLine), summary);
          assertSameFiles(await heldOutputs(page, 'out'), expected);
        } else if (way.picker) {
          await page.click('#save-all');
          await saved();
          await screenshot(page, 'same-name-saved');
          assertSameFiles(await heldOutputs(page, 'saved'), expected);
        } else {
          await page.evaluate(() => delete window.showDirectoryPicker);
          const [zip] = await Promise.all([page.waitForEvent('download'), page.click('#save-all')]);
          await saved();
          await screenshot(page, 'same-name-zip');
          assert.equal(zip.suggestedFilename(), '2 containers.zip');
          assertSameFiles(unzip(await zip.path()), expected);
        }
        if (way.status) {
          const status = await page.textContent('#save-status');
          assert.match(status, way.status);
          assert.ok(status.endsWith(sameNameLine), status);
        }
        // The links of both stay live: neither container's files took the
        // other's place.
        for (const [index, native] of natives.entries()) {
          assertSameFiles(await heldOutputs(page, null, index), native.files);
        }
        check();
        await context.close();
      });
    }
  });

  describe('progress, private windows and long lists', () => {
    test('three 1 GiB runs in one private window: readable progress, never a false Done',
         async (t) => {
           // Made once, in memory where there is room, and deleted after.
           const parent = fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir();
           const folder = fs.mkdtempSync(path.join(parent, 'marrowgate-w1-'));
           try {
             const w1 = path.join(folder, 'W1.mediastream_s');
             execFileSync(workloadMaker, ['W1', w1]);
             const {context, page, check} = await openPage({beforePage: watchProgress});
             for (let run = 0; run < 3; ++run) {
               let revoked = null;
               if (run > 0) {
                 // A URL of the run before, made as its first link is used: the next
                 // run lets go of it, and of every output of that run.
                 revoked = await page.evaluate(() => {
                   window.previousRun = window.marrowgateTestHook.currentRun();
                   const link = document.querySelector('#streams a[download]');
                   if (!link) return null;
                   link.addEventListener('click', (event) => event.preventDefault());
                   link.click();
                   return link.href;
                 });
               }
               await page.evaluate(() => window.progressSeen = []);
               await page.setInputFiles('#file', w1);
               if (run > 0) {
                 assert.deepEqual(
                     await page.evaluate(async (url) => {
                       const previous = window.previousRun;
                       let fetched = false;
                       if (url) {
                         try {
                           await fetch(url);
                           fetched = true;
                         } catch (error) {
                         }
                       }
                       return {
                         outputs: previous.outputs.length,
                         urls: previous.urls.length,
                         fetched,
                       };
                     }, revoked),
                     {outputs: 0, urls: 0, fetched: false});
               }
               if (run === 0) {
                 await page.waitForFunction(
                     () => /^Extracting: ([2-9]\d)% .* MB\/s · .* left$/.test(
                         document.getElementById('progress-label').textContent),
                     null, {timeout: 120000});
                 await screenshot(page, 'progress-reading', false);
                 assert.deepEqual(await axeViolations(page), []);
               }
               await page.waitForFunction(
                   () => document.body.dataset.state === 'done', null, {timeout: 300000});
               const summary = await page.textContent('#summary');
               if (summary.startsWith('Done: ')) {
                 // A Done is a promise: every byte of every output reads back,
                 // streamed front to back as a download reads it. (Slices of it
                 // would not do: the browser copies the bytes of each slice of a
                 // Blob it holds in memory, which a full window may not hold.)
                 const sizes = await page.evaluate(async () => {
                   const {currentRun, blobOf} = window.marrowgateTestHook;
                   const sizes = [];
                   for (const output of currentRun().outputs) {
                     const reader = blobOf(output).stream().getReader();
                     let read = 0;
                     for (let chunk = await reader.read(); !chunk.done; chunk = await reader.read()) {
                       read += chunk.value.length;
                     }
                     sizes.push([output.size, read]);
                   }
                   return sizes;
                 });
                 assert.equal(sizes.length, 2, summary);
                 for (const [size, read] of sizes) assert.equal(read, size, summary);
               } else {
                 assert.match(
                     summary,
                     /^The browser did not keep the extracted files: .*dropped the files it was holding after about [\d.]+ GB/);
               }
               // The progress: percents that only rise, never past 100, with a speed and
               // the time left, written again at least every half second or so.
               const seen = await page.evaluate(() => window.progressSeen);
               const labels = seen.map((step) => step.label).join('\n');
               let percent = 0;
               let phase = 'Extracting';
               for (const step of seen) {
                 const [, stepPhase, number] = step.label.match(/^(.*): (\d+)% · /);
                 if (stepPhase !== phase) {
                   assert.equal(stepPhase, 'Checking the extracted files', labels);
                   phase = stepPhase;
                   percent = 0;
                 }
                 assert.ok(Number(number) >= percent && Number(number) <= 100, labels);
                 percent = Number(number);
               }
               assert.equal(phase, 'Checking the extracted files', labels);
               assert.equal(percent, 100, labels);
               assert.match(labels, /^Extracting: \d+% · read .* · [\d.]+ MB\/s · about \d+ s left$/m);
               // How often the label moves is a matter of time, which bench/web
               // measures; here, that it moves as the reading goes.
               const reads = new Set(seen.filter((step) => step.label.startsWith('Extracting: '))
                                         .map((step) => step.label));
               assert.ok(reads.size >= 5, labels);
               t.diagnostic(summary);
             }
             check();
             await context.close();
           } finally {
             fs.rmSync(folder, {recursive: true, force: true});
           }
         });

    test('a long list: headings in view mid-list, waveform placeholders, phones see streams',
         async () => {
           const input = writeInput('long.mediastream_s', bank(2000, 14));
           const {context, page, check} = await runPage(input);
           // On a phone, after Done, the first stream shows without scrolling.
           await page.setViewportSize({width: 390, height: 844});
           await page.evaluate(() => window.scrollTo(0, 0));
           const first = await page.locator('#streams tbody tr[data-stream-id]').first().boundingBox();
           assert.ok(first && first.y < 844, JSON.stringify(first));
           await screenshot(page, 'phone-done', false);
           // Mid-list, at both widths: the headings stay in view, and rows not yet
           // drawn show a placeholder with a name.
           for (const [width, height, screen] of [[1440, 900, 'desktop'], [390, 844, 'phone']]) {
             await page.setViewportSize({width, height});
             await page.evaluate(() => {
               const table = document.getElementById('streams');
               window.scrollTo(0, table.offsetTop + table.offsetHeight / 2);
             });
             await page.waitForTimeout(200);
             const heading =
                 await page.locator('#streams thead th[data-key="streamId"]').boundingBox();
             assert.ok(heading.y >= -1 && heading.y + heading.height <= height,
                       `${screen}: ${JSON.stringify(heading)}`);
             await page.screenshot({path: path.join(screenshots, `mid-list-${screen}.png`)});
           }
           assert.deepEqual(await axeViolations(page), []);
           check();
           await context.close();
         });

    test('a waveform not yet drawn shows a placeholder with a name', async () => {
      // No waveform is ever drawn: the placeholders stay.
      const {context, page, check} = await runPage(sample, {
        beforePage: () => {
          OfflineAudioContext.prototype.decodeAudioData = () => new Promise(() => {});
        },
      });
      const placeholders = page.locator('#streams .wave-placeholder[role="img"]');
      assert.equal(await placeholders.count(), 2);
      assert.equal(
          await placeholders.first().getAttribute('aria-label'),
          'Waveform of arpeggio.mediastream_s_0.ogg, not drawn yet');
      await screenshot(page, 'waveform-placeholder', false);
      assert.deepEqual(await axeViolations(page), []);
      check();
      await context.close();
    });
  });
});

// Replace…: the page runs marrowgate-pack's own code, and each changed
// container it offers is the very file `marrowgate-pack --like CONTAINER
// --replace N=FILE...` writes.
describe('replacing a stream', () => {
  const sounds = '/usr/share/sounds/freedesktop/stereo';
  // A replacement as a test gives it: a file, or [file, flag] where the
  // page was told to convert it to fit ('--convert') or keep it as it is
  // ('--as-is').
  const fileOf = (replacement) => Array.isArray(replacement) ? replacement[0] : replacement;
  const flagOf = (replacement) => Array.isArray(replacement) ? replacement[1] : null;

  // What marrowgate-pack --like `container` makes with `replacements`
  // ({N: replacement}), or its complaint. As the page does, replacements
  // with no option, those converted and those kept as they are each take a
  // run of their own, each like the container of the one before.
  function packNatively(container, replacements) {
    let reference = container;
    for (const flag of [null, '--convert', '--as-is']) {
      const group = Object.entries(replacements).filter(([, each]) => flagOf(each) === flag);
      if (group.length === 0) continue;
      const out = path.join(fs.mkdtempSync(path.join(work, 'pack-')), path.basename(container));
      const args = ['--like', reference, '-o', out, ...(flag ? [flag] : [])];
      for (const [n, each] of group) args.push('--replace', `${n}=${fileOf(each)}`);
      const run = spawnSync(packer, args, {encoding: 'utf8'});
      if (run.status !== 0) return run.stderr;
      reference = out;
    }
    return fs.readFileSync(reference);
  }

  // Whether `replacement` is encoded by pack: a sound file, or an Ogg file
  // converted to fit.
  const encoded = (replacement) =>
      flagOf(replacement) === '--convert' || !/\.(ogg|oga|opus)$/.test(fileOf(replacement));

  // That `bytes`, a changed container the page made of `input` with
  // `replacements`, is what marrowgate-pack makes of them natively: its
  // very bytes where no sound is encoded. Where one is, libopus, libvorbis
  // and libsoxr built for WebAssembly round otherwise than their native
  // builds, so the sound's bits may differ: then each container extracts
  // whole with the native marrowgate, every stream not replaced to the
  // same file, every one replaced of the same codec, rate, channels and
  // length.
  function assertPackedLike(bytes, input, replacements) {
    const native = packNatively(input, replacements);
    assert.ok(Buffer.isBuffer(native), native);
    if (!Object.values(replacements).some(encoded)) {
      assert.ok(bytes.equals(native), 'the changed container differs from pack\'s');
      return;
    }
    const name = path.basename(input);
    const page = extractNatively(name, bytes);
    const expected = extractNatively(name, native);
    assert.equal(page.status, 0, page.console);
    assert.equal(expected.status, 0, expected.console);
    assert.deepEqual(Object.keys(page.files), Object.keys(expected.files));
    const [pageSurvey, nativeSurvey] = [surveyOf(bytes), surveyOf(native)];
    Object.keys(expected.files).forEach((file, n) => {
      if (n in replacements) {
        const facts = (survey) => {
          const {codec, sampleRate, channels, durationSeconds, complete} = survey.streams[n];
          return {codec, sampleRate, channels, durationSeconds, complete};
        };
        assert.deepEqual(facts(pageSurvey), facts(nativeSurvey), `output ${n}`);
      } else {
        assert.ok(page.files[file].equals(expected.files[file]), `${file} differs`);
      }
    });
  }

  // marrowgate-info --json on the container `bytes`: its survey.
  function surveyOf(bytes) {
    const file = writeInput('surveyed.mediastream_s', bytes);
    const run = spawnSync(info, ['--json', file], {encoding: 'utf8'});
    assert.equal(run.status, 0, run.stderr);
    return JSON.parse(run.stdout);
  }

  // A sound made by sox: `seconds` of a tone at `rate` Hz in `channels`,
  // written as `name` with sox's `options` (sample size and encoding).
  function tone(name, rate, channels, seconds, options = []) {
    const file = path.join(fs.mkdtempSync(path.join(work, 'sound-')), name);
    execFileSync('sox', ['-n', ...options, '-r', String(rate), '-c', String(channels), file,
                         'synth', String(seconds), 'sine', '440', 'vol', '0.5']);
    return file;
  }

  // The sample laid out with what marrowgate does not read: a filler word
  // before every fifth record, words set at offsets 0, 20 and 28 of some
  // records' headers, and stray bytes after the last record.
  function decoratedSample() {
    const bytes = fs.readFileSync(sample);
    const offsets = recordOffsets(bytes);
    const parts = [];
    offsets.forEach((offset, i) => {
      if (i % 5 === 4) parts.push(Buffer.from([0x34, 0x12, 0x05, 0x00]));
      const record =
          Buffer.from(bytes.subarray(offset, offset + 32 + bytes.readUInt32LE(offset + 4)));
      if (i % 3 === 1) record.writeUInt16LE(0xbeef, 0);
      if (i % 4 === 2) record.writeUInt32LE(0xdeadbeef, 20);
      if (i % 7 === 3) record.writeUInt32LE(i, 28);
      parts.push(record);
    });
    parts.push(Buffer.from([1, 2, 3]));
    return Buffer.concat(parts);
  }

  // Debian's sound-theme-freedesktop sounds that pack into a container,
  // packed by the native marrowgate-pack, one stream each.
  function realBank() {
    const bank = path.join(fs.mkdtempSync(path.join(work, 'real-')), 'freedesktop.mediastream_s');
    const names = ['bell', 'complete', 'message', 'service-login', 'trash-empty', 'power-plug'];
    const run = spawnSync(
        packer, ['-o', bank, ...names.map((name) => `${sounds}/${name}.oga`)], {encoding: 'utf8'});
    assert.equal(run.status, 0, run.stderr);
    return bank;
  }

  // Chooses `file` with the Replace… of output `n`.
  async function chooseReplacement(page, n, file) {
    await page.setInputFiles(`input[data-replace-output="${n}"]`, file);
  }

  // Chooses `replacement` for output `n`; given a flag, waits for pack's
  // refusal and chooses the button that stands for the flag.
  async function replaceWith(page, n, replacement) {
    await chooseReplacement(page, n, fileOf(replacement));
    const flag = flagOf(replacement);
    if (!flag) return;
    const name = flag === '--convert' ? 'Convert to fit' : 'Keep as it is';
    await rowOf(page, n).getByRole('button', {name}).click({timeout: 60000});
  }

  // Waits until the page offers its changed container, and downloads it.
  async function changedContainer(page) {
    const link = page.locator('a[download][data-changed-container]');
    await link.waitFor({timeout: 60000});
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    return {name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path())};
  }

  // The row of output `n`.
  const rowOf = (page, n) => page.locator(`tr:has(input[data-replace-output="${n}"])`);

  // The new facts row `n` shows under the original's: codec, rate,
  // channels, duration.
  const newFactsOf = (page, n) => rowOf(page, n).locator('.new-fact').allTextContents();

  // The facts of output `n` of `survey` (marrowgate-info --json) as the
  // row shows new ones.
  function surveyedFacts(survey, n) {
    const stream = survey.streams[n];
    return [
      `new: ${stream.codec}`, `new: ${stream.sampleRate.toLocaleString('en-US')} Hz`,
      `new: ${stream.channels}`, `new: ${stream.durationSeconds.toFixed(3)} s`
    ];
  }

  // axe-core at a phone's width and at a desktop's.
  async function axeAtBothWidths(page) {
    const viewport = page.viewportSize();
    for (const [width, height] of [[390, 844], [1440, 900]]) {
      await page.setViewportSize({width, height});
      assert.deepEqual(await axeViolations(page), [], `${width}x${height}`);
    }
    await page.setViewportSize(viewport);
  }

  const containers = [
    {
      name: 'the bundled sample',
      input: () => sample,
      steps: [
        {0: [`${sounds}/complete.oga`, '--convert']},
        {0: [`${sounds}/complete.oga`, '--convert'], 1: [`${sounds}/bell.oga`, '--as-is']},
      ],
    },
    {
      name: 'a decorated sample',
      input: () => writeInput('decorated.mediastream_s', decoratedSample()),
      steps: [{1: [`${sounds}/camera-shutter.oga`, '--convert']}],
    },
    {
      name: 'a bank of real sounds nobody here encoded',
      input: realBank,
      steps: [
        {4: `${sounds}/dialog-warning.oga`},
        {2: [`${sounds}/message-new-instant.oga`, '--convert'], 4: `${sounds}/dialog-warning.oga`}
      ],
    },
  ];
  for (const container of containers) {
    test(`Replace on ${container.name} gives marrowgate-pack --like's bytes`, async () => {
      const input = container.input();
      const {context, page, check} = await runPage(input);
      let replaced = {};
      for (const step of container.steps) {
        for (const [n, replacement] of Object.entries(step)) {
          if (replaced[n] !== replacement) await replaceWith(page, n, replacement);
        }
        replaced = step;
        // Each row replaced shows its new sound, drawn, and the way back.
        await page.waitForFunction(
            (count) =>
                document.querySelectorAll('tr[data-replaced] .new-waveform canvas[data-drawn]')
                    .length === count &&
                document.querySelector('a[download][data-changed-container]') !== null,
            Object.keys(step).length, {timeout: 60000});
        const changed = await changedContainer(page);
        assert.equal(changed.name, path.basename(input));
        assertPackedLike(changed.bytes, input, step);
        // The row says what its stream now is, as marrowgate-info finds it.
        const survey = surveyOf(changed.bytes);
        for (const [n, replacement] of Object.entries(step)) {
          const row = rowOf(page, n);
          assert.match(
              await row.textContent(),
              new RegExp(`New: ${path.basename(fileOf(replacement))}, ` +
                         '(converted from .*|as it is), \\d+\\.\\d{3} s \\(was \\d+\\.\\d{3} s\\)'));
          assert.deepEqual(await newFactsOf(page, n), surveyedFacts(survey, n));
          assert.equal(await row.locator('button', {hasText: 'Use the original'}).count(), 1);
        }
      }
      // The way back: each row as it was, and the container made without it,
      // until none is left and nothing is offered.
      const left = {...replaced};
      for (const n of Object.keys(replaced)) {
        await rowOf(page, n).locator('button', {hasText: 'Use the original'}).click();
        delete left[n];
        assert.equal(await rowOf(page, n).getAttribute('data-replaced'), null);
        assert.equal(await rowOf(page, n).locator('.new-waveform').count(), 0);
        assert.equal(await rowOf(page, n).locator('.new-fact').count(), 0);
        assert.equal(await rowOf(page, n).locator('canvas[data-drawn]').count(), 1);
        if (Object.keys(left).length > 0) {
          await page.waitForFunction(
              () => document.querySelector('#changed-container .making') === null);
          const changed = await changedContainer(page);
          assertPackedLike(changed.bytes, input, left);
        }
      }
      await page.waitForFunction(
          () => document.querySelector('a[data-changed-container]') === null &&
              document.getElementById('changed-container').hidden);
      check();
      await context.close();
    });
  }

  // Sounds of every kind pack reads, each put in place of a stream of the
  // sample: the changed container extracts whole with the native
  // marrowgate, and its stream is of its slot's codec, rate and channels and
  // as long as the sound.
  const soundFiles = [
    {name: 'a 16-bit WAV, 44,100 Hz stereo, into the Vorbis stream', n: 0,
     file: () => tone('beep.wav', 44100, 2, 1.25, ['-b', '16'])},
    {name: 'a 24-bit WAV, 8,000 Hz mono, into the Opus stream', n: 1,
     file: () => tone('low.wav', 8000, 1, 0.7, ['-b', '24'])},
    {name: 'a 32-bit float WAV, 96,000 Hz in 6 channels, into the Opus stream', n: 1,
     file: () => tone('float.wav', 96000, 6, 0.4, ['-b', '32', '-e', 'floating-point'])},
    {name: 'an AIFF, 22,050 Hz mono, into the Vorbis stream', n: 0,
     file: () => tone('tone.aiff', 22050, 1, 2.0, ['-b', '16'])},
    {name: 'a FLAC, 32,000 Hz stereo, into the Vorbis stream', n: 0,
     file: () => tone('tone.flac', 32000, 2, 0.9, ['-b', '16'])},
  ];
  for (const sound of soundFiles) {
    test(`a sound replaces a stream: ${sound.name}`, async () => {
      const file = sound.file();
      const seconds = Number(execFileSync('soxi', ['-D', file], {encoding: 'utf8'}));
      const {context, page, check} = await runPage(sample);
      const original = surveyOf(fs.readFileSync(sample)).streams[sound.n];
      await chooseReplacement(page, sound.n, file);
      const changed = await changedContainer(page);
      assertPackedLike(changed.bytes, sample, {[sound.n]: file});
      // Saved, it is a container marrowgate extracts whole.
      const native = extractNatively('arpeggio.mediastream_s', changed.bytes);
      assert.equal(native.status, 0, native.console);
      assert.match(native.console, /Done!/);
      assert.equal(Object.keys(native.files).length, 2);
      // The stream fits its slot, and is as long as the sound.
      const survey = surveyOf(changed.bytes);
      const stream = survey.streams[sound.n];
      assert.deepEqual([stream.codec, stream.sampleRate, stream.channels],
                       [original.codec, original.sampleRate, original.channels]);
      assert.equal(stream.durationSeconds.toFixed(3), seconds.toFixed(3));
      assert.deepEqual(await newFactsOf(page, sound.n), surveyedFacts(survey, sound.n));
      assert.match(
          await rowOf(page, sound.n).locator('.replacement').textContent(),
          new RegExp(`^New: ${path.basename(file)}, converted from (WAV|AIFF|FLAC) [\\d,]+ Hz ` +
                     `(mono|stereo|\\d channels), ${seconds.toFixed(3)} s \\(was 3\\.000 s\\)`));
      if (sound === soundFiles[0]) {
        await screenshot(page, 'replaced');
        await axeAtBothWidths(page);
      }
      check();
      await context.close();
    });
  }

  test('in a batch, each container\'s replacements make its own changed container', async () => {
    const bank = realBank();
    const beep = tone('beep.wav', 44100, 1, 0.8, ['-b', '16']);
    const {context, page, check} = await runPage([sample, bank]);
    const row = (container, n) =>
        page.locator(`tr[data-container="${container}"]:has(input[data-replace-output="${n}"])`);
    // The first container's row, though the batch ran the bank last.
    await row('arpeggio.mediastream_s', 1).locator('input[type=file]').setInputFiles(beep);
    await page.waitForSelector('a[download][data-changed-container]', {timeout: 60000});
    await row('freedesktop.mediastream_s', 3).locator('input[type=file]').setInputFiles(
        `${sounds}/bell.oga`);
    await row('freedesktop.mediastream_s', 3).getByRole('button', {name: 'Convert to fit'}).click(
        {timeout: 60000});
    await page.waitForFunction(
        () => document.querySelectorAll('a[download][data-changed-container]').length === 2,
        null, {timeout: 60000});
    const links = page.locator('a[download][data-changed-container]');
    const expected = [[sample, {1: beep}], [bank, {3: [`${sounds}/bell.oga`, '--convert']}]];
    for (const [i, [input, replacements]] of expected.entries()) {
      const [download] = await Promise.all([page.waitForEvent('download'), links.nth(i).click()]);
      assert.equal(download.suggestedFilename(), path.basename(input));
      assertPackedLike(fs.readFileSync(await download.path()), input, replacements);
    }
    check();
    await context.close();
  });

  // An Ogg file of another format than its stream's: pack refuses it, and
  // the page offers both ways on, each running pack again with its option.
  const otherFormats = [
    {button: 'Convert to fit', flag: '--convert', facts: ['opus', '48,000 Hz', '1']},
    {button: 'Keep as it is', flag: '--as-is', facts: ['vorbis', '44,100 Hz', '2']},
  ];
  for (const way of otherFormats) {
    test(`an Ogg file of another format, then ${way.button}`, async () => {
      const file = `${sounds}/bell.oga`;
      const {context, page, check} = await runPage(sample);
      await chooseReplacement(page, 1, file);
      const said = rowOf(page, 1).locator('.replace-said[role="alert"]');
      await said.waitFor({timeout: 60000});
      assert.equal(
          await said.textContent(),
          'bell.oga is not of this stream\'s format: it is Vorbis 44,100 Hz stereo; output 1 is ' +
              'Opus 48,000 Hz mono, and a game may not play it.');
      const buttons = rowOf(page, 1).locator('.replace-ways button');
      assert.deepEqual(await buttons.allTextContents(), ['Convert to fit', 'Keep as it is']);
      assert.equal(await rowOf(page, 1).getAttribute('data-replaced'), null);
      assert.equal(await page.locator('a[data-changed-container]').count(), 0);
      if (way === otherFormats[0]) {
        await screenshot(page, 'replace-other-format');
        await axeAtBothWidths(page);
      }
      await rowOf(page, 1).getByRole('button', {name: way.button}).click();
      const changed = await changedContainer(page);
      assertPackedLike(changed.bytes, sample, {1: [file, way.flag]});
      assert.equal(await buttons.count(), 0);
      assert.equal(await said.count(), 0);
      const survey = surveyOf(changed.bytes);
      const stream = survey.streams[1];
      assert.deepEqual(
          [stream.codec, `${stream.sampleRate.toLocaleString('en-US')} Hz`, `${stream.channels}`],
          way.facts);
      assert.deepEqual(await newFactsOf(page, 1), surveyedFacts(survey, 1));
      check();
      await context.close();
    });
  }

  test('an Ogg file too short to bind, then Convert to fit', async () => {
    // Vorbis of the sample's own format, too short to fill 13 records.
    const wav = tone('short.wav', 22050, 1, 0.05, ['-b', '16']);
    const file = path.join(path.dirname(wav), 'short.ogg');
    execFileSync('oggenc', ['-Q', '-o', file, wav]);
    const {context, page, check} = await runPage(sample);
    await chooseReplacement(page, 0, file);
    const said = rowOf(page, 0).locator('.replace-said[role="alert"]');
    await said.waitFor({timeout: 60000});
    assert.match(
        await said.textContent(),
        /^short\.ogg cannot replace this stream: \d+ packets?, and output 0 needs at least 13 to bind in a container\.$/);
    assert.deepEqual(
        await rowOf(page, 0).locator('.replace-ways button').allTextContents(), ['Convert to fit']);
    await rowOf(page, 0).getByRole('button', {name: 'Convert to fit'}).click();
    const changed = await changedContainer(page);
    assertPackedLike(changed.bytes, sample, {0: [file, '--convert']});
    assert.match(await rowOf(page, 0).locator('.replacement').textContent(),
                 /^New: short\.ogg, converted from Vorbis 22,050 Hz mono, padded with /);
    check();
    await context.close();
  });

  // What pack refuses otherwise is said beside the row in pack's words, the
  // row keeps its original, and no changed container is offered.
  const refusals = [
    {
      name: 'a file that is not Ogg',
      file: () => writeInput('notes.ogg', Buffer.from('Not a sound at all.\n')),
      words: /^notes\.ogg cannot replace this stream: not an Ogg file$/,
    },
    {
      name: 'a file that holds no sound',
      file: () => writeInput('empty.wav', Buffer.alloc(0)),
      words: /^empty\.wav cannot replace this stream: /,
    },
  ];
  for (const refusal of refusals) {
    test(`a refused replacement: ${refusal.name}`, async () => {
      const file = refusal.file();
      const native = packNatively(sample, {1: file});
      assert.ok(typeof native === 'string' && native.length > 0);
      const {context, page, check} = await runPage(sample);
      await chooseReplacement(page, 1, file);
      const said = rowOf(page, 1).locator('.replace-said[role="alert"]');
      await said.waitFor({timeout: 60000});
      assert.match(await said.textContent(), refusal.words);
      assert.equal(await rowOf(page, 1).locator('.replace-ways button').count(), 0);
      assert.equal(await rowOf(page, 1).getAttribute('data-replaced'), null);
      assert.equal(await page.locator('a[data-changed-container]').count(), 0);
      assert.equal(await page.isVisible('#changed-container'), false);
      check();
      await context.close();
    });
  }

  test('a container that did not extract whole offers no Replace, and says why', async () => {
    const native = extractNatively('arpeggio.mediastream_s', sampleWithoutOpusPage40());
    const {context, page, check} = await runPage(native.input);
    assert.equal(await page.locator('#streams tbody tr[data-stream-id]').count(), 2);
    assert.equal(await page.locator('input[data-replace-output]').count(), 0);
    assert.equal(
        await page.textContent('#replace-note'),
        'No Replace… for arpeggio.mediastream_s: it did not extract whole, and marrowgate-pack ' +
            'makes a changed container only like one that does.');
    assert.equal(await page.isVisible('#replace-note'), true);
    // So pack says too.
    assert.match(packNatively(native.input, {0: `${sounds}/bell.oga`}),
                 /would not extract it whole/);
    await screenshot(page, 'no-replace');
    await axeAtBothWidths(page);
    // A container that does extract whole has its Replace and no such line.
    await page.setInputFiles('#file', sample);
    await page.waitForFunction(() => document.querySelector('input[data-replace-output]'));
    assert.equal(await page.isVisible('#replace-note'), false);
    check();
    await context.close();
  });

  // Whether the page would have the browser ask before the tab is closed.
  const asksBeforeUnload = (page) => page.evaluate(() => {
    const event = new Event('beforeunload', {cancelable: true});
    window.dispatchEvent(event);
    return event.defaultPrevented;
  });

  // Drops the file `file` on the page, as from the desktop.
  async function dropOn(page, file) {
    const dataTransfer = await page.evaluateHandle(({name, base64}) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
      return transfer;
    }, {name: path.basename(file), base64: fs.readFileSync(file).toString('base64')});
    await page.dispatchEvent('body', 'drop', {dataTransfer});
  }

  test('a changed container not saved is not dropped without a question', async () => {
    const beep = tone('beep.wav', 22050, 1, 0.6, ['-b', '16']);
    const other = writeInput('copy.mediastream_s', fs.readFileSync(sample));
    const {context, page, check} = await runPage(sample);
    const shownName = () => page.evaluate(() => window.marrowgateTestHook.currentRun().file.name);
    assert.equal(await asksBeforeUnload(page), false);
    await chooseReplacement(page, 0, beep);
    await page.waitForSelector('a[download][data-changed-container]', {timeout: 60000});
    // Closing the tab: the browser asks.
    assert.equal(await asksBeforeUnload(page), true);
    // Another container chosen, or dropped: the page asks first, and kept,
    // nothing changes.
    for (const open of [() => page.setInputFiles('#file', other), () => dropOn(page, other)]) {
      await open();
      await page.waitForSelector('#confirm-drop[open]');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'confirm-drop-keep');
      assert.equal(
          await page.textContent('#confirm-drop-text'),
          'The changed arpeggio.mediastream_s has not been saved. Opening another container ' +
              'drops the replaced streams; save with "Save the changed container" first to keep ' +
              'them.');
      await screenshot(page, 'confirm-drop', false);
      await axeAtBothWidths(page);
      await page.click('#confirm-drop-keep');
      assert.equal(await page.isVisible('#confirm-drop'), false);
      assert.equal(await shownName(), 'arpeggio.mediastream_s');
      assert.equal(await page.locator('a[download][data-changed-container]').count(), 1);
    }
    // Saved, it is not asked about again.
    const changed = await changedContainer(page);
    assertPackedLike(changed.bytes, sample, {0: beep});
    assert.equal(await asksBeforeUnload(page), false);
    await page.setInputFiles('#file', other);
    await page.waitForFunction(
        () => window.marrowgateTestHook.currentRun().file.name === 'copy.mediastream_s' &&
            document.body.dataset.state === 'done');
    assert.equal(await page.isVisible('#confirm-drop'), false);
    // Changed again and not saved, it is dropped once the user says so.
    await chooseReplacement(page, 1, beep);
    await page.waitForSelector('a[download][data-changed-container]', {timeout: 60000});
    await page.setInputFiles('#file', sample);
    await page.waitForSelector('#confirm-drop[open]');
    await page.click('#confirm-drop-yes');
    await page.waitForFunction(
        () => window.marrowgateTestHook.currentRun().file.name === 'arpeggio.mediastream_s' &&
            document.body.dataset.state === 'done');
    assert.equal(await page.locator('a[download][data-changed-container]').count(), 0);
    assert.equal(await asksBeforeUnload(page), false);
    check();
    await context.close();
  });

  test('Replace on W1: progress with speed and time left, and Cancel', async () => {
    // W1 with Opus-shaped streams, at a size a private window holds beside
    // its outputs, in memory where there is room.
    const parent = fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir();
    const folder = fs.mkdtempSync(path.join(parent, 'marrowgate-w1-replace-'));
    try {
      const w1 = path.join(folder, 'W1.mediastream_s');
      execFileSync(workloadMaker, ['W1-opus', w1, String(256 * 1024 * 1024)]);
      const beep = tone('beep.wav', 48000, 1, 1.5, ['-b', '16']);
      const {context, page, check} = await runPage(w1);
      // Each slice pack's worker reads takes a while longer, so that the
      // test sees the Replace under way however fast the machine.
      await page.evaluate(() => {
        const script = document.getElementById('pack-worker-source');
        script.textContent = `{
          const read = FileReaderSync.prototype.readAsArrayBuffer;
          FileReaderSync.prototype.readAsArrayBuffer = function(blob) {
            for (const until = Date.now() + 400; Date.now() < until;);
            return read.call(this, blob);
          };
        }\n${script.textContent}`;
        window.replaceLabels = [];
        new MutationObserver(() => {
          const label = document.querySelector('.replace-progress-label');
          if (label) window.replaceLabels.push(label.textContent);
        }).observe(document.getElementById('changed-container'),
                   {childList: true, characterData: true, subtree: true});
      });
      const label = page.locator('.replace-progress-label');
      const running =
          /^Making the changed container: (\d+)% · [\d.]+ [KMG]B of [\d.]+ [KMG]B read, written and checked · [\d.]+ [KMG]?B\/s · (about \d+ s|less than a second) left$/;
      await chooseReplacement(page, 0, beep);
      await page.waitForFunction(
          (pattern) => new RegExp(pattern).test(
              document.querySelector('.replace-progress-label')?.textContent || ''),
          running.source, {timeout: 60000});
      await screenshot(page, 'replace-running', false);
      await axeAtBothWidths(page);
      // Cancelled: nothing is offered, the row keeps its sound, and the
      // focus goes back to the streams.
      await page.getByRole('button', {name: 'Cancel making the changed W1.mediastream_s'}).click();
      await page.waitForFunction(() => document.getElementById('changed-container').hidden);
      assert.equal(await page.locator('a[data-changed-container]').count(), 0);
      assert.equal(
          await rowOf(page, 0).locator('.replace-said').textContent(),
          'Cancelled: beep.wav was not put in its place.');
      assert.equal(await rowOf(page, 0).getAttribute('data-replaced'), null);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'streams-heading');
      assert.equal(await asksBeforeUnload(page), false);
      // Again, to the end: percents that only rise, to the container pack
      // makes natively.
      await page.evaluate(() => window.replaceLabels = []);
      await chooseReplacement(page, 0, beep);
      const changed = await changedContainer(page);
      assertPackedLike(changed.bytes, w1, {0: beep});
      const labels = await page.evaluate(() => window.replaceLabels);
      let percent = 0;
      for (const text of labels) {
        const [, number] = text.match(/^Making the changed container: (\d+)% · /);
        assert.ok(Number(number) >= percent && Number(number) <= 100, labels.join('\n'));
        percent = Number(number);
      }
      assert.ok(labels.some((text) => running.test(text)), labels.join('\n'));
      check();
      await context.close();
    } finally {
      fs.rmSync(folder, {recursive: true, force: true});
    }
  });

});
