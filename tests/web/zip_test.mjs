// The page's zip writer and its CRC-32, judged by others: node's zlib for
// the CRC, python3's zipfile for the zip (names, sizes, CRCs, and the bytes
// it extracts).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {randomBytes} from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import zlib from 'node:zlib';

import {crc32} from '../../web/src/crc32.js';
import {zipOf, zipTrouble} from '../../web/src/zip.js';

test('crc32 is zip\'s CRC-32, whole or in pieces of any length', () => {
  assert.equal(crc32(0, new TextEncoder().encode('123456789')), 0xcbf43926);
  assert.equal(crc32(0, new Uint8Array(0)), 0);
  const bytes = randomBytes(100003);
  assert.equal(crc32(0, bytes), zlib.crc32(bytes));
  // Pieces that end off the eight-byte step, and one of none.
  let crc = 0;
  for (const [start, end] of [[0, 1], [1, 1], [1, 9], [9, 4100], [4100, 100003]]) {
    crc = crc32(crc, bytes.subarray(start, end));
  }
  assert.equal(crc, zlib.crc32(bytes));
});

// What python3's zipfile makes of the zip `file` (see read_zip.py).
function judge(file) {
  const script = new URL('read_zip.py', import.meta.url).pathname;
  const run = spawnSync('python3', [script, file], {encoding: 'utf8', maxBuffer: 1 << 30});
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

const python = spawnSync('python3', ['-c', 'import zipfile'], {stdio: 'ignore'}).status === 0;

test(
    'a zip of Blobs, stored, as python3\'s zipfile reads it', {skip: !python && 'no python3'},
    async () => {
      const files = [
        ['arpeggio.mediastream_s_0.ogg', randomBytes(14227)],
        ['sfx.ms (2)/sfx.ms_0.ogg', randomBytes(1 << 20)],
        ['sfx.ms (2)/empty.ogg', new Uint8Array(0)],
        ['Überraschung/What broke.txt', Buffer.from('Stream 0x10 incomplete!\r\n')],
      ];
      // An entry's Blob may itself be made of other Blobs, as an output's is.
      const entries =
          files.map(([name, bytes]) => ({
                      path: name,
                      blob: new Blob([bytes.subarray(0, 7), new Blob([bytes.subarray(7)])]),
                      crc: crc32(0, bytes),
                    }));
      const zip = zipOf(entries);
      assert.equal(zip.type, 'application/zip');
      const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'marrowgate-zip-')), 'a.zip');
      fs.writeFileSync(file, Buffer.from(await zip.arrayBuffer()));
      const judged = judge(file);
      fs.rmSync(path.dirname(file), {recursive: true});
      assert.equal(judged.bad, null);
      assert.deepEqual(
          judged.entries.map(([name, size, method, crc]) => [name, size, method, crc]),
          files.map(([name, bytes]) => [name, bytes.length, 0, zlib.crc32(bytes)]));
      for (const [index, [name, bytes]] of files.entries()) {
        assert.ok(Buffer.from(judged.entries[index][4], 'base64').equals(Buffer.from(bytes)), name);
      }
    });

test('a zip refuses a name twice, and what zip without its extension cannot hold', () => {
  const blob = new Blob(['x']);
  assert.throws(
      () => zipOf([{path: 'a/b.ogg', blob, crc: 0}, {path: 'a/b.ogg', blob, crc: 0}]),
      /a\/b\.ogg would be in the zip twice/);
  const cases = [
    [[{path: 'a.ogg', size: 100}], null],
    // 30 + 46 bytes of headers and twice the name per entry, 22 of end.
    [[{path: 'a.ogg', size: 0xffffffff - 22 - 76 - 10}], null],
    [[{path: 'a.ogg', size: 0xffffffff - 22 - 76 - 9}], 'the files are too large for one zip'],
    [Array.from({length: 0xffff}, (_, i) => ({path: `${i}`, size: 0})), null],
    [
      Array.from({length: 0x10000}, (_, i) => ({path: `${i}`, size: 0})),
      'there are too many files for one zip'
    ],
  ];
  for (const [files, trouble] of cases) {
    const entries = files.map((file) => ({path: file.path, blob: {size: file.size}, crc: 0}));
    assert.equal(zipTrouble(entries), trouble, `${files.length} files`);
  }
});
