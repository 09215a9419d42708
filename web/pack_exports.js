// Hands the pack worker what it needs beyond callMain.
Module['FS'] = FS;
Module['PACKFS'] = PACKFS;
