/**
 * PACKFS: the file system of marrowgate-pack in the page. A folder of the
 * user's Files (the reference container and the sounds replacing its
 * streams), read as pack asks for their bytes, and a folder for the
 * container pack writes, kept in Blobs as it is written and read back from
 * them when pack checks it.
 *
 * A File is read in large slices, each kSliceBytes of the file: the
 * browser reads a File fast only in large slices (see blob_fs.js).
 * Emscripten's WORKERFS read the File anew for every read pack made, a few
 * KiB each: on a 300 MB container that took 38 of the Replace's 39 seconds.
 * Pack reads the reference front to back three times (to index it, to
 * carry its records' words over, to copy it), so the first slices read stay
 * in memory for the reads after, up to a bound the page sets from the
 * device's memory (opts.keptBytes), and the rest are read again as needed,
 * one at a time: a container of up to that size is read once, a larger one
 * in part, and memory stays bounded whatever its size.
 *
 * What pack writes is copied into one staging buffer, which becomes a Blob
 * each time it fills: memory stays bounded whatever the size of the
 * container, and the page is handed the container as one Blob of those,
 * never copied whole.
 *
 * Only what pack does is here: one output file at a time, written front to
 * back, which may be renamed, removed or cut back (after a failed write).
 */
mergeInto(LibraryManager.library, {
  $PACKFS__deps: ['$FS', '$FSOPS'],
  $PACKFS: {
    kSliceBytes: 64 * 1024 * 1024,
    kStagingBytes: 16 * 1024 * 1024,
    DIR_MODE: {{{ cDefine('S_IFDIR') }}} | 493 /* 0755 */,
    INPUT_MODE: {{{ cDefine('S_IFREG') }}} | 292 /* 0444 */,

    reader: null,
    // The bytes of the slices kept, of every file, and how many may be.
    keptBytes: 0,
    keepBytes: 0,
    // The output's bytes not yet in a Blob, and how many.
    staging: null,
    stagingUsed: 0,
    // Told how far pack has come: see progress.
    onProgress: null,
    // How far pack has come, in bytes: of the reference read before the
    // output was begun, of the output written, and of the output read back.
    progress: {read: 0, written: 0, checked: 0},
    // The output being written, once pack has begun it.
    output: null,

    // opts.inputs: [{name, file}], the Files the folder holds, the first the
    // reference; opts.onProgress(progress): told after each read or write;
    // opts.keptBytes: how many bytes of slices read may stay in memory.
    mount: function(mount) {
      FSOPS.complete(PACKFS);
      if (!PACKFS.reader) PACKFS.reader = new FileReaderSync();
      if (mount.opts['onProgress']) PACKFS.onProgress = mount.opts['onProgress'];
      if (mount.opts['keptBytes']) PACKFS.keepBytes = mount.opts['keptBytes'];
      var root = PACKFS.createNode(null, '/', PACKFS.DIR_MODE);
      (mount.opts['inputs'] || []).forEach(function(input, index) {
        var node = PACKFS.createNode(root, input['name'], PACKFS.INPUT_MODE);
        node.input = input['file'];
        node.size = input['file'].size;
        // A Blob (a container made by an earlier run) has no date: it is now.
        node.timestamp = input['file'].lastModified || Date.now();
        node.reference = index === 0;
      });
      return root;
    },

    createNode: function(parent, name, mode) {
      var node = FSOPS.node(PACKFS, parent, name, mode);
      node.input = null;
      // An output's bytes: the Blobs made of it so far, in order.
      node.blobs = [];
      // The slices kept, by number, and the one read last, an input's.
      node.kept = new Map();
      node.last = null;
      node.lastNumber = -1;
      return node;
    },

    // The output `node` as one Blob: its Blobs, and what is staged.
    blobOf: function(node) {
      if (node === PACKFS.output) PACKFS.flush();
      return new Blob(node.blobs, {type: 'application/octet-stream'});
    },

    // Makes the staged bytes a Blob of the output.
    flush: function() {
      if (PACKFS.stagingUsed === 0) return;
      // The Blob takes a copy: the staging buffer is free again at once.
      PACKFS.output.blobs.push(new Blob([PACKFS.staging.subarray(0, PACKFS.stagingUsed)]));
      PACKFS.stagingUsed = 0;
    },

    tellProgress: function() {
      if (PACKFS.onProgress) PACKFS.onProgress(PACKFS.progress);
    },

    // Slice `number` of `node`, an input or the output written: kept, read
    // last, or read now (and kept while there is room, an input's).
    sliceOf: function(node, number) {
      if (node.kept.has(number)) return node.kept.get(number);
      if (node.lastNumber === number) return node.last;
      var source = node.input || PACKFS.blobOf(node);
      var start = number * PACKFS.kSliceBytes;
      var end = Math.min(node.size, start + PACKFS.kSliceBytes);
      var bytes;
      try {
        bytes = new Uint8Array(PACKFS.reader.readAsArrayBuffer(source.slice(start, end)));
      } catch (e) {
        // The file changed or went away since it was chosen, or the
        // browser dropped the Blobs it said it made.
        throw new FS.ErrnoError({{{ cDefine('EIO') }}});
      }
      if (bytes.length !== end - start) throw new FS.ErrnoError({{{ cDefine('EIO') }}});
      if (node.input && PACKFS.keptBytes + bytes.length <= PACKFS.keepBytes) {
        node.kept.set(number, bytes);
        PACKFS.keptBytes += bytes.length;
      } else {
        node.last = bytes;
        node.lastNumber = number;
      }
      return bytes;
    },

    // Bytes [position, end) of `node` into `buffer` at `offset`.
    readRange: function(node, buffer, offset, position, end) {
      while (position < end) {
        var number = Math.floor(position / PACKFS.kSliceBytes);
        var start = number * PACKFS.kSliceBytes;
        var count = Math.min(end, start + PACKFS.kSliceBytes) - position;
        buffer.set(PACKFS.sliceOf(node, number).subarray(position - start, position - start + count),
                   offset);
        position += count;
        offset += count;
      }
    },

    // With FSOPS's: getattr, readdir, rmdir, symlink, readlink and llseek.
    node_ops: {
      setattr: function(node, attr) {
        if (attr.mode !== undefined) node.mode = attr.mode;
        if (attr.timestamp !== undefined) node.timestamp = attr.timestamp;
        if (attr.size !== undefined && attr.size !== node.size) {
          // Only an output cut back whole, as after a failed write.
          if (node.input || attr.size !== 0) throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
          if (node === PACKFS.output) PACKFS.stagingUsed = 0;
          node.blobs = [];
          node.size = 0;
          node.last = null;
          node.lastNumber = -1;
        }
      },
      lookup: function(parent, name) {
        var node = parent.contents[name];
        if (!node) throw FS.genericErrors[{{{ cDefine('ENOENT') }}}];
        return node;
      },
      mknod: function(parent, name, mode, dev) {
        // One output at a time: its bytes are the staging buffer's.
        if (!FS.isFile(mode) || PACKFS.output) throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
        if (!PACKFS.staging) PACKFS.staging = new Uint8Array(PACKFS.kStagingBytes);
        var node = PACKFS.createNode(parent, name, mode);
        PACKFS.output = node;
        return node;
      },
      rename: function(node, newDir, newName) {
        if (node.input || newDir.contents[newName]) {
          throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
        }
        delete node.parent.contents[node.name];
        node.name = newName;
        newDir.contents[newName] = node;
        node.parent = newDir;
      },
      unlink: function(parent, name) {
        var node = parent.contents[name];
        if (node.input) throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
        if (node === PACKFS.output) {
          PACKFS.output = null;
          PACKFS.stagingUsed = 0;
        }
        node.links = 0;
        node.blobs = [];
        delete parent.contents[name];
      },
    },

    stream_ops: {
      read: function(stream, buffer, offset, length, position) {
        var node = stream.node;
        if (FS.isDir(node.mode)) throw new FS.ErrnoError({{{ cDefine('EISDIR') }}});
        if (position >= node.size || length === 0) return 0;
        var end = Math.min(position + length, node.size);
        PACKFS.readRange(node, buffer, offset, position, end);
        var progress = PACKFS.progress;
        if (node.reference && !PACKFS.output) {
          progress.read = Math.max(progress.read, end);
        } else if (node === PACKFS.output) {
          progress.checked = Math.max(progress.checked, end);
        }
        PACKFS.tellProgress();
        return end - position;
      },
      write: function(stream, buffer, offset, length, position) {
        var node = stream.node;
        if (node !== PACKFS.output || position !== node.size) {
          throw new FS.ErrnoError({{{ cDefine('EIO') }}});
        }
        try {
          for (var done = 0; done < length;) {
            var count = Math.min(length - done, PACKFS.kStagingBytes - PACKFS.stagingUsed);
            PACKFS.staging.set(buffer.subarray(offset + done, offset + done + count),
                               PACKFS.stagingUsed);
            PACKFS.stagingUsed += count;
            node.size += count;
            done += count;
            if (PACKFS.stagingUsed === PACKFS.kStagingBytes) PACKFS.flush();
          }
        } catch (e) {
          // The browser would hold no more.
          throw new FS.ErrnoError({{{ cDefine('ENOSPC') }}});
        }
        node.timestamp = Date.now();
        // The slice read last may end where this write begins.
        node.last = null;
        node.lastNumber = -1;
        PACKFS.progress.written = node.size;
        PACKFS.tellProgress();
        return length;
      },
    },
  },
});
