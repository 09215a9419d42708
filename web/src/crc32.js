// The CRC-32 of zip (the reflected polynomial 0xEDB88320), eight bytes a
// step through eight tables: a worker of its own works it out for every
// output as the extractor writes (crc_worker.js), and must keep up with it.
const kTables = (() => {
  const tables = new Int32Array(8 * 256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    tables[n] = c;
  }
  // Table t: a byte followed by t zero bytes.
  for (let t = 1; t < 8; ++t) {
    for (let n = 0; n < 256; ++n) {
      const c = tables[(t - 1) * 256 + n];
      tables[t * 256 + n] = tables[c & 0xff] ^ (c >>> 8);
    }
  }
  return tables;
})();

// The CRC-32 of the bytes before, `crc` (0 for none), followed by `bytes`,
// a Uint8Array.
export function crc32(crc, bytes) {
  const t = kTables;
  let c = ~crc;
  let i = 0;
  for (const end = bytes.length - 8; i <= end; i += 8) {
    c ^= bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24;
    c = t[1792 + (c & 0xff)] ^ t[1536 + (c >>> 8 & 0xff)] ^ t[1280 + (c >>> 16 & 0xff)] ^
        t[1024 + (c >>> 24)] ^ t[768 + bytes[i + 4]] ^ t[512 + bytes[i + 5]] ^
        t[256 + bytes[i + 6]] ^ t[bytes[i + 7]];
  }
  for (; i < bytes.length; ++i) c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}
