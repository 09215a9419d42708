/**
 * BLOBFS: the page's file system, one folder that holds the container the
 * user chose and the Ogg files the extractor writes beside it.
 *
 * The container is the user's File, read in slices as the extractor asks for
 * them, never whole. The outputs are kept in Blobs, outside WebAssembly
 * memory (the browser may keep large ones on disk): each write is copied out
 * of the heap at once, and the copies become Blobs once a file has gathered
 * kFileChunkBytes, or all files together kMaxPendingBytes. Memory thus stays
 * bounded whatever the size of the input and the number of streams.
 *
 * Making a Blob costs the browser far more than copying a few bytes, and a
 * run may write thousands of small files: the copies of all files are made
 * into one Blob together, and a file's contents are a list of parts, each a
 * range of a Blob, {blob, start, end}. The page makes one Blob of a file's
 * parts only when it needs it (see blobOfParts in app.js).
 *
 * Outputs are written front to back, as the extractor does; a write
 * anywhere but at the end fails, and so does reading an output. Truncation
 * cuts an output back, as after a failed write.
 */
mergeInto(LibraryManager.library, {
  $BLOBFS__deps: ['$FS'],
  $BLOBFS: {
    kFileChunkBytes: 4 * 1024 * 1024,
    kMaxPendingBytes: 16 * 1024 * 1024,
    DIR_MODE: {{{ cDefine('S_IFDIR') }}} | 493 /* 0755 */,
    INPUT_MODE: {{{ cDefine('S_IFREG') }}} | 292 /* 0444 */,

    reader: null,
    // Copied bytes not yet in a Blob, over all outputs, and the outputs holding them.
    // (A library's fields are written out as source: the set is made at mount.)
    pendingBytes: 0,
    pendingNodes: null,

    // opts.input: the container's File; opts.onRead(bytes): told the bytes of
    // the input read so far, after each read.
    mount: function(mount) {
      if (!BLOBFS.reader) BLOBFS.reader = new FileReaderSync();
      if (!BLOBFS.pendingNodes) BLOBFS.pendingNodes = new Set();
      var root = BLOBFS.createNode(null, '/', BLOBFS.DIR_MODE);
      var file = mount.opts['input'];
      var input = BLOBFS.createNode(root, file.name, BLOBFS.INPUT_MODE);
      input.input = file;
      input.size = file.size;
      input.timestamp = file.lastModified;
      input.bytesRead = 0;
      input.onRead = mount.opts['onRead'] || null;
      return root;
    },

    createNode: function(parent, name, mode) {
      var node = FS.createNode(parent, name, mode, 0);
      node.node_ops = BLOBFS.node_ops;
      node.stream_ops = BLOBFS.stream_ops;
      node.timestamp = Date.now();
      node.links = 1;
      node.size = 0;
      if (FS.isDir(mode)) {
        node.contents = {};
      } else {
        node.parts = [];
        node.chunks = [];
        node.chunkBytes = 0;
      }
      if (parent) parent.contents[name] = node;
      return node;
    },

    // Every file the extractor wrote in `folder`, in the order it created
    // them, each as {name, size, parts}.
    outputs: function(folder) {
      BLOBFS.flushAll();
      var root = FS.lookupPath(folder).node;
      return Object.keys(root.contents)
          .map(function(name) { return root.contents[name]; })
          .filter(function(node) { return FS.isFile(node.mode) && !node.input; })
          .sort(function(a, b) { return a.id - b.id; })
          .map(function(node) { return {name: node.name, size: node.size, parts: node.parts}; });
    },

    // Turns the bytes `nodes` gathered into one Blob, a part of each.
    flush: function(nodes) {
      var chunks = [];
      nodes.forEach(function(node) { Array.prototype.push.apply(chunks, node.chunks); });
      if (chunks.length === 0) return;
      var blob = new Blob(chunks);
      var start = 0;
      nodes.forEach(function(node) {
        if (node.chunkBytes === 0) return;
        node.parts.push({blob: blob, start: start, end: start + node.chunkBytes});
        start += node.chunkBytes;
        BLOBFS.pendingBytes -= node.chunkBytes;
        BLOBFS.pendingNodes.delete(node);
        node.chunks = [];
        node.chunkBytes = 0;
      });
    },

    flushAll: function() {
      BLOBFS.flush(Array.from(BLOBFS.pendingNodes));
    },

    // Cuts output `node` back to `size` bytes.
    truncate: function(node, size) {
      BLOBFS.flush([node]);
      var kept = [];
      var start = 0;
      node.parts.forEach(function(part) {
        var length = Math.min(part.end - part.start, size - start);
        if (length > 0) kept.push({blob: part.blob, start: part.start, end: part.start + length});
        start += length;
      });
      node.parts = kept;
      node.size = size;
    },

    node_ops: {
      getattr: function(node) {
        return {
          dev: 1,
          ino: node.id,
          mode: node.mode,
          nlink: node.links,
          uid: 0,
          gid: 0,
          rdev: 0,
          size: node.size,
          atime: new Date(node.timestamp),
          mtime: new Date(node.timestamp),
          ctime: new Date(node.timestamp),
          blksize: 4096,
          blocks: Math.ceil(node.size / 4096),
        };
      },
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
      rmdir: function(parent, name) {
        throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
      },
      readdir: function(node) {
        return ['.', '..'].concat(Object.keys(node.contents));
      },
      symlink: function(parent, newName, oldPath) {
        throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
      },
      readlink: function(node) {
        throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
      },
    },

    stream_ops: {
      read: function(stream, buffer, offset, length, position) {
        var node = stream.node;
        if (!node.input) throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
        if (position >= node.size) return 0;
        var bytes;
        try {
          bytes = BLOBFS.reader.readAsArrayBuffer(node.input.slice(position, position + length));
        } catch (e) {
          // The file changed or went away since it was chosen.
          throw new FS.ErrnoError({{{ cDefine('EIO') }}});
        }
        buffer.set(new Uint8Array(bytes), offset);
        node.bytesRead += bytes.byteLength;
        if (node.onRead) node.onRead(node.bytesRead);
        return bytes.byteLength;
      },
      write: function(stream, buffer, offset, length, position) {
        var node = stream.node;
        if (node.input || position !== node.size) {
          throw new FS.ErrnoError({{{ cDefine('EIO') }}});
        }
        if (length === 0) return 0;
        var copy;
        try {
          copy = buffer.slice(offset, offset + length);
        } catch (e) {
          // The browser would hold no more.
          throw new FS.ErrnoError({{{ cDefine('ENOSPC') }}});
        }
        node.chunks.push(copy);
        node.chunkBytes += length;
        node.size += length;
        node.timestamp = Date.now();
        BLOBFS.pendingBytes += length;
        BLOBFS.pendingNodes.add(node);
        try {
          if (node.chunkBytes >= BLOBFS.kFileChunkBytes) BLOBFS.flush([node]);
          if (BLOBFS.pendingBytes >= BLOBFS.kMaxPendingBytes) BLOBFS.flushAll();
        } catch (e) {
          // The copies stay as they are, to be made Blobs later.
        }
        return length;
      },
      llseek: function(stream, offset, whence) {
        var position = offset;
        if (whence === {{{ cDefine('SEEK_CUR') }}}) {
          position += stream.position;
        } else if (whence === {{{ cDefine('SEEK_END') }}}) {
          position += stream.node.size;
        }
        if (position < 0) throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
        return position;
      },
    },
  },
});
