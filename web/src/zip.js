// A zip made of Blobs the page already holds: each entry is stored as it
// is (Ogg does not compress), its bytes the very Blob it is given, between
// small Blobs of zip's headers. The browser joins Blobs without a copy, so
// the zip takes no second copy of the files in memory. Without zip's
// 64-bit extension it holds less than 4 GiB and 65,535 entries.

const kMaxBytes = 0xffffffff;
const kMaxEntries = 0xffff;
// Names in UTF-8 (general purpose bit 11).
const kUtf8Names = 0x0800;
// Zip 1.0 stores; 2.0 wrote the central directory as here.
const kVersionNeeded = 10;
const kVersionMadeBy = 20;

// Bytes of little-endian fields: [size in bytes, value] each.
function fields(list, name) {
  const bytes = new Uint8Array(list.reduce((sum, [size]) => sum + size, 0) + name.length);
  const view = new DataView(bytes.buffer);
  let at = 0;
  for (const [size, value] of list) {
    if (size === 2)
      view.setUint16(at, value, true);
    else
      view.setUint32(at, value, true);
    at += size;
  }
  bytes.set(name, at);
  return bytes;
}

// `date` as MS-DOS keeps it, in local time: [time, date].
function dosTime(date) {
  const year = Math.min(Math.max(date.getFullYear(), 1980), 2107);
  return [
    date.getHours() << 11 | date.getMinutes() << 5 | date.getSeconds() >> 1,
    (year - 1980) << 9 | (date.getMonth() + 1) << 5 | date.getDate(),
  ];
}

// Why `entries` make no zip (see zipOf), or null when they do.
export function zipTrouble(entries) {
  if (entries.length > kMaxEntries) return 'there are too many files for one zip';
  const encoder = new TextEncoder();
  const bytes = entries.reduce(
      (sum, entry) => sum + 30 + 46 + 2 * encoder.encode(entry.path).length + entry.blob.size, 22);
  return bytes > kMaxBytes ? 'the files are too large for one zip' : null;
}

// The zip, a Blob, of `entries`, each {path, blob, crc}: `path` its name in
// the zip ("folder/name"), `blob` its bytes and `crc` their CRC-32 (see
// crc32.js); dated `date`. Throws when zipTrouble says why not, or when a
// path comes twice: unzipping would keep only one of them.
export function zipOf(entries, date = new Date()) {
  const trouble = zipTrouble(entries);
  if (trouble) throw new Error(trouble);
  const paths = new Set();
  const [time, day] = dosTime(date);
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const {path, blob, crc} of entries) {
    if (paths.has(path)) throw new Error(`${path} would be in the zip twice`);
    paths.add(path);
    const name = encoder.encode(path);
    const common = [
      [2, kVersionNeeded],
      [2, kUtf8Names],
      [2, 0 /* stored */],
      [2, time],
      [2, day],
      [4, crc],
      [4, blob.size],
      [4, blob.size],
      [2, name.length],
      [2, 0 /* extra */],
    ];
    const local = fields([[4, 0x04034b50], ...common], name);
    central.push(fields(
        [
          [4, 0x02014b50],
          [2, kVersionMadeBy],
          ...common,
          [2, 0 /* comment */],
          [2, 0 /* disk */],
          [2, 0 /* internal attributes */],
          [4, 0 /* external attributes */],
          [4, offset],
        ],
        name));
    parts.push(local, blob);
    offset += local.length + blob.size;
  }
  const centralBytes = central.reduce((sum, header) => sum + header.length, 0);
  const end = fields(
      [
        [4, 0x06054b50],
        [2, 0 /* this disk */],
        [2, 0 /* the central directory's */],
        [2, entries.length],
        [2, entries.length],
        [4, centralBytes],
        [4, offset],
        [2, 0 /* comment */],
      ],
      new Uint8Array(0));
  return new Blob([...parts, ...central, end], {type: 'application/zip'});
}
