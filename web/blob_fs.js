/**
 * BLOBFS: the page's file system, one folder that holds the container the
 * user chose and the Ogg files the extractor writes beside it.
 *
 * The container is the user's File, read in large slices as the extractor
 * asks for its bytes, never whole. The outputs are kept in Blobs, outside
 * WebAssembly memory (the browser may keep large ones on disk). Every write
 * is copied into one staging buffer, shared by all outputs, and each time it
 * fills, its bytes become Blobs: each output with many bytes in it gets a
 * Blob of its own, and the rest share one. A file's contents are thus a list
 * of parts, each a range of such a Blob, {blob, start, end}; the page makes
 * one Blob of a file only when it needs it (see blobOf in src/outputs.js).
 * Making a Blob costs the browser far more than copying bytes, and a run may
 * write thousands of small files, so a run makes as few Blobs as its bytes
 * allow. But a browser copies the bytes of a slice of a Blob it holds in
 * memory, as a private window holds them all, so a large file is made of
 * whole Blobs: joined, they cost nothing more.
 * Memory stays bounded whatever the size of the input and the number of
 * streams.
 *
 * When the page writes the outputs into a folder as the run goes, each Blob
 * is handed to it as it is made (opts.onChunk), and the outputs keep no part
 * of it: the browser need not hold the whole run.
 *
 * Outputs are written front to back, as the extractor does; a write
 * anywhere but at the end fails, and so does reading an output. Truncation
 * cuts an output back, as after a failed write.
 *
 * Kept in Blobs, the bytes of each flush are also handed on, buffer and
 * all (opts.onParts), so that another worker works out each output's
 * CRC-32 for the page's zip while the extractor goes on.
 */
mergeInto(LibraryManager.library, {
  $BLOBFS__deps: ['$FS', '$FSOPS'],
  $BLOBFS: {
    // The browser reads a File fast only in large slices: 64 MiB reads run
    // at about twice the speed of 16 MiB ones, and many times that of the
    // extractor's own reads.
    kReadAheadBytes: 64 * 1024 * 1024,
    kStagingBytes: 16 * 1024 * 1024,
    // An output with this many bytes in the staging buffer gets a Blob of
    // its own; so each flush makes at most kStagingBytes / kOwnBlobBytes.
    kOwnBlobBytes: 64 * 1024,
    // How many of each output's last bytes are kept aside, so that the page
    // can check that the browser still holds what was written.
    kTailBytes: 8,
    DIR_MODE: {{{ cDefine('S_IFDIR') }}} | 493 /* 0755 */,
    INPUT_MODE: {{{ cDefine('S_IFREG') }}} | 292 /* 0444 */,

    reader: null,
    // Bytes written and not yet in a Blob, and whose they are: {node, start, end}.
    staging: null,
    stagingUsed: 0,
    stagingRanges: [],
    // The staged bytes, each output's together, as a flush makes its Blobs.
    sorted: null,

    // Where each Blob goes as it is made, when the page writes the outputs
    // into a folder itself.
    onChunk: null,
    // Where the bytes of each flush go, when the outputs are kept.
    onParts: null,

    // opts.input: the container's File; opts.onRead(offset): told, after
    // each read, the offset in the input it reached. Each run of the
    // toolkit reads the input front to back, so that is how far it has come.
    // opts.onChunk, when given: handed each Blob as it is made, as
    // {blob, ranges: [{name, start, end}]} (which bytes of it go at the end
    // of which output, in order), and each cut as {cut: {name, size}}.
    // opts.onParts, when given and the outputs are kept: handed the bytes
    // each flush keeps, a Uint8Array it may take over, and which of them
    // belong to which output, in order, as [{id, start, end}] (id: the
    // output's, as outputs gives it); each cut as (null, [{id, cut: true}]).
    mount: function(mount) {
      FSOPS.complete(BLOBFS);
      BLOBFS.onChunk = mount.opts['onChunk'] || null;
      BLOBFS.onParts = mount.opts['onParts'] || null;
      if (!BLOBFS.reader) BLOBFS.reader = new FileReaderSync();
      if (!BLOBFS.staging) BLOBFS.staging = new Uint8Array(BLOBFS.kStagingBytes);
      var root = BLOBFS.createNode(null, '/', BLOBFS.DIR_MODE);
      var file = mount.opts['input'];
      var input = BLOBFS.createNode(root, file.name, BLOBFS.INPUT_MODE);
      input.input = file;
      input.size = file.size;
      input.timestamp = file.lastModified;
      input.ahead = new Uint8Array(0);  // the slice read last
      input.aheadStart = 0;             // where it starts in the file
      input.onRead = mount.opts['onRead'] || null;
      return root;
    },

    createNode: function(parent, name, mode) {
      var node = FSOPS.node(BLOBFS, parent, name, mode);
      if (!FS.isDir(mode)) {
        node.parts = [];
        node.tail = new Uint8Array(0);
      }
      return node;
    },

    // Every file the extractor wrote in `folder`, in the order it created
    // them, each as {id, name, size, parts, tail}: tail holds its last
    // bytes, or is null when the file was cut back and they are no longer
    // known.
    outputs: function(folder) {
      BLOBFS.flush();
      var root = FS.lookupPath(folder).node;
      return Object.keys(root.contents)
          .map(function(name) { return root.contents[name]; })
          .filter(function(node) { return FS.isFile(node.mode) && !node.input; })
          .sort(function(a, b) { return a.id - b.id; })
          .map(function(node) {
            return {
              id: node.id, name: node.name, size: node.size, parts: node.parts, tail: node.tail,
            };
          });
    },

    // Appends `bytes` to output `node`; its size counts what was staged,
    // should making a Blob fail on the way.
    append: function(node, bytes) {
      BLOBFS.keepTail(node, bytes);
      for (var done = 0; done < bytes.length;) {
        var length = Math.min(bytes.length - done, BLOBFS.kStagingBytes - BLOBFS.stagingUsed);
        var start = BLOBFS.stagingUsed;
        BLOBFS.staging.set(bytes.subarray(done, done + length), start);
        BLOBFS.stagingUsed += length;
        node.size += length;
        done += length;
        var ranges = BLOBFS.stagingRanges;
        var last = ranges[ranges.length - 1];
        if (last && last.node === node && last.end === start) {
          last.end += length;
        } else {
          ranges.push({node: node, start: start, end: start + length});
        }
        if (BLOBFS.stagingUsed === BLOBFS.kStagingBytes) BLOBFS.flush();
      }
    },

    // Keeps the last kTailBytes of output `node` after `bytes` are appended.
    keepTail: function(node, written) {
      if (node.tail === null) return;
      // The file system hands writes over as signed bytes (HEAP8).
      var bytes = new Uint8Array(written.buffer, written.byteOffset, written.length);
      var kept = BLOBFS.kTailBytes;
      if (bytes.length >= kept) {
        node.tail = bytes.slice(bytes.length - kept);
        return;
      }
      var tail = new Uint8Array(Math.min(kept, node.tail.length + bytes.length));
      var fromOld = tail.length - bytes.length;
      tail.set(node.tail.subarray(node.tail.length - fromOld));
      tail.set(bytes, fromOld);
      node.tail = tail;
    },

    // Makes the staged bytes Blobs, parts of the outputs they belong to, or
    // hands them, as one Blob, to the page writing into a folder.
    flush: function() {
      if (BLOBFS.stagingUsed === 0) return;
      if (BLOBFS.onChunk) {
        BLOBFS.onChunk({
          // The Blob takes a copy: the staging buffer is free again at once.
          blob: new Blob([BLOBFS.staging.subarray(0, BLOBFS.stagingUsed)]),
          ranges: BLOBFS.stagingRanges.map(function(range) {
            return {name: range.node.name, start: range.start, end: range.end};
          }),
        });
      } else {
        BLOBFS.keepStaged();
      }
      BLOBFS.stagingUsed = 0;
      BLOBFS.stagingRanges = [];
    },

    // Makes the staged bytes Blobs that the outputs keep as parts: each
    // output's bytes together, a Blob of their own when they are many.
    keepStaged: function() {
      var staging = BLOBFS.staging;
      if (!BLOBFS.sorted) BLOBFS.sorted = new Uint8Array(BLOBFS.kStagingBytes);
      var sorted = BLOBFS.sorted;
      // Each output's ranges, in the order the outputs first wrote.
      var rangesOf = new Map();
      BLOBFS.stagingRanges.forEach(function(range) {
        if (!rangesOf.has(range.node)) rangesOf.set(range.node, []);
        rangesOf.get(range.node).push(range);
      });
      // Each output's bytes, in order: the large ones' at the front, the
      // small ones' after them, where they share one Blob.
      var own = [];
      var shared = [];
      rangesOf.forEach(function(ranges, node) {
        var bytes = ranges.reduce(function(sum, range) { return sum + range.end - range.start; }, 0);
        (bytes >= BLOBFS.kOwnBlobBytes ? own : shared).push({node: node, ranges: ranges, bytes: bytes});
      });
      var at = 0;
      var place = function(output) {
        output.start = at;
        output.ranges.forEach(function(range) {
          sorted.set(staging.subarray(range.start, range.end), at);
          at += range.end - range.start;
        });
      };
      own.forEach(place);
      var sharedStart = at;
      shared.forEach(place);
      own.forEach(function(output) {
        // The Blob takes a copy: the buffer is free again at once.
        var blob = new Blob([sorted.subarray(output.start, output.start + output.bytes)]);
        output.node.parts.push({blob: blob, start: 0, end: output.bytes});
      });
      if (shared.length > 0) {
        var blob = new Blob([sorted.subarray(sharedStart, at)]);
        shared.forEach(function(output) {
          var start = output.start - sharedStart;
          output.node.parts.push({blob: blob, start: start, end: start + output.bytes});
        });
      }
      if (BLOBFS.onParts) {
        // Handed over, not copied: the next flush takes a new buffer.
        BLOBFS.onParts(sorted.subarray(0, at), own.concat(shared).map(function(output) {
          return {id: output.node.id, start: output.start, end: output.start + output.bytes};
        }));
        BLOBFS.sorted = null;
      }
    },

    // Cuts output `node` back to `size` bytes.
    truncate: function(node, size) {
      BLOBFS.flush();
      var kept = [];
      var start = 0;
      node.parts.forEach(function(part) {
        var length = Math.min(part.end - part.start, size - start);
        if (length > 0) kept.push({blob: part.blob, start: part.start, end: part.start + length});
        start += length;
      });
      node.parts = kept;
      node.size = size;
      node.tail = null;
      if (BLOBFS.onChunk) BLOBFS.onChunk({cut: {name: node.name, size: size}});
      if (BLOBFS.onParts) BLOBFS.onParts(null, [{id: node.id, cut: true}]);
    },

    // With FSOPS's: getattr, readdir, rmdir, symlink, readlink and llseek.
    node_ops: {
      setattr: function(node, attr) {
        if (attr.mode !== undefined) node.mode = attr.mode;
        if (attr.timestamp !== undefined) node.timestamp = attr.timestamp;
        if (attr.size !== undefined && attr.size !== node.size) {
          // Only cutting back: the extractor never makes a file longer.
          if (node.input || attr.size > node.size) {
            throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
          }
          BLOBFS.truncate(node, attr.size);
        }
      },
      lookup: function(parent, name) {
        throw FS.genericErrors[{{{ cDefine('ENOENT') }}}];
      },
      mknod: function(parent, name, mode, dev) {
        if (!FS.isFile(mode)) throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
        return BLOBFS.createNode(parent, name, mode);
      },
      rename: function(oldNode, newDir, newName) {
        throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
      },
      unlink: function(parent, name) {
        var node = parent.contents[name];
        if (node.input) throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
        node.links = 0;
        delete parent.contents[name];
      },
    },

    stream_ops: {
      read: function(stream, buffer, offset, length, position) {
        var node = stream.node;
        if (!node.input) throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
        if (position >= node.size) return 0;
        var end = Math.min(position + length, node.size);
        if (position < node.aheadStart || end > node.aheadStart + node.ahead.length) {
          var sliceEnd = Math.min(node.size, position + Math.max(length, BLOBFS.kReadAheadBytes));
          try {
            node.ahead = new Uint8Array(
                BLOBFS.reader.readAsArrayBuffer(node.input.slice(position, sliceEnd)));
          } catch (e) {
            // The file changed or went away since it was chosen.
            throw new FS.ErrnoError({{{ cDefine('EIO') }}});
          }
          node.aheadStart = position;
          if (node.ahead.length !== sliceEnd - position) {
            throw new FS.ErrnoError({{{ cDefine('EIO') }}});
          }
        }
        buffer.set(node.ahead.subarray(position - node.aheadStart, end - node.aheadStart), offset);
        if (node.onRead) node.onRead(end);
        return end - position;
      },
      write: function(stream, buffer, offset, length, position) {
        var node = stream.node;
        if (node.input || position !== node.size) {
          throw new FS.ErrnoError({{{ cDefine('EIO') }}});
        }
        try {
          BLOBFS.append(node, buffer.subarray(offset, offset + length));
        } catch (e) {
          // The browser would hold no more.
          throw new FS.ErrnoError({{{ cDefine('ENOSPC') }}});
        }
        node.timestamp = Date.now();
        return length;
      },
    },
  },
});
