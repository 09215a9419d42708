// Hands the worker what it needs beyond the exported functions.
Module['FS'] = FS;
Module['BLOBFS'] = BLOBFS;
