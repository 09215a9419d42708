// Numbers, sizes and counts as the page writes them.

// Counts and offsets as people read them: 11,563. One formatter for all:
// toLocaleString makes one each call, which thousands of rows feel.
const kNumbers = new Intl.NumberFormat('en-US');

export function readableNumber(number) {
  return kNumbers.format(number);
}

// A size in bytes, in the largest unit of 1000 that keeps it at least 1:
// "1 byte", "999 bytes", "1.5 KB", "29.3 MB".
export function formatBytes(bytes) {
  const units = ['bytes', 'KB', 'MB', 'GB', 'TB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    ++unit;
  }
  return unit === 0 ? plural(bytes, 'byte') : `${value.toFixed(1)} ${units[unit]}`;
}

// "1 file", "2 files", "2,000 files".
export function plural(count, noun) {
  return `${readableNumber(count)} ${noun}${count === 1 ? '' : 's'}`;
}

// A stream id as the extractor names it: 0x1f.
export function hex(id) {
  return `0x${id.toString(16)}`;
}
