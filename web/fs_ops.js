/**
 * FSOPS: what the page's two file systems, BLOBFS (blob_fs.js, the
 * extractor's) and PACKFS (pack_fs.js, marrowgate-pack's), do alike: a
 * node's attributes, seeking, listing a folder, and the operations neither
 * allows.
 */
mergeInto(LibraryManager.library, {
  $FSOPS__deps: ['$FS'],
  $FSOPS: {
    // A new node of `fs`, a file system's library object, named `name` in
    // `parent` (none for the root): empty, a folder's with no entries.
    node: function(fs, parent, name, mode) {
      var node = FS.createNode(parent, name, mode, 0);
      node.node_ops = fs.node_ops;
      node.stream_ops = fs.stream_ops;
      node.timestamp = Date.now();
      node.links = 1;
      node.size = 0;
      if (FS.isDir(mode)) node.contents = {};
      if (parent) parent.contents[name] = node;
      return node;
    },
    attributes: function(node) {
      return {
        dev: 1,
        ino: node.id,
        mode: node.mode,
        nlink: node.links,
        uid: 0,
        gid: 0,
        rdev: 0,
        size: FS.isDir(node.mode) ? 4096 : node.size,
        atime: new Date(node.timestamp),
        mtime: new Date(node.timestamp),
        ctime: new Date(node.timestamp),
        blksize: 4096,
        blocks: Math.ceil(node.size / 4096),
      };
    },
    seek: function(stream, offset, whence) {
      var position = offset;
      if (whence === {{{ cDefine('SEEK_CUR') }}}) {
        position += stream.position;
      } else if (whence === {{{ cDefine('SEEK_END') }}}) {
        position += stream.node.size;
      }
      if (position < 0) throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
      return position;
    },
    list: function(node) {
      return ['.', '..'].concat(Object.keys(node.contents));
    },
    refuse: function() {
      throw new FS.ErrnoError({{{ cDefine('EPERM') }}});
    },
    notALink: function() {
      throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
    },
    // Gives `fs`, a file system's library object, these operations: called
    // as it is mounted, before it makes its first node.
    complete: function(fs) {
      fs.node_ops.getattr = FSOPS.attributes;
      fs.node_ops.readdir = FSOPS.list;
      fs.node_ops.rmdir = FSOPS.refuse;
      fs.node_ops.symlink = FSOPS.refuse;
      fs.node_ops.readlink = FSOPS.notALink;
      fs.stream_ops.llseek = FSOPS.seek;
    },
  },
});
