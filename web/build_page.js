// Makes the one self-contained page: node build_page.js WEB_DIR MODULE_JS
// PACK_MODULE_JS OUT_HTML. The page's template, web/index.html, has a
// marker for each part put into it: its style, the worker (the WebAssembly
// module's code, the source of the CRC worker it starts, src/crc_worker.js,
// then worker.js), the pack worker (marrowgate-pack's module followed by
// pack_worker.js) and the page's own script.
// That script is the ES modules of web/src, from main.js on, bundled by
// esbuild (web/node_modules) into one function run at once: the page loads
// no module and makes no request, and so opens from disk as from any host.
'use strict';
const fs = require('fs');
const path = require('path');
const esbuild = require('esbuild');

const [webDir, moduleJs, packModuleJs, outHtml] = process.argv.slice(2);
const read = (file) => fs.readFileSync(file, 'utf8');

// The module `entry` of web/src and what it imports, as one function run at
// once.
function bundle(entry) {
  return esbuild
      .buildSync({
        entryPoints: [path.join(webDir, 'src', entry)],
        bundle: true,
        format: 'iife',
        // Strict, as modules are.
        banner: {js: '\'use strict\';'},
        write: false,
        // The same bytes from the same sources, wherever the tree lies.
        absWorkingDir: path.resolve(webDir),
        logLevel: 'error',
      })
      .outputFiles[0]
      .text;
}

const parts = {
  '/*STYLE*/': read(path.join(webDir, 'style.css')),
  '/*WORKER*/': read(moduleJs) + '\n' +
      `const kCrcWorkerSource = ${JSON.stringify(bundle('crc_worker.js'))};\n` +
      read(path.join(webDir, 'worker.js')),
  '/*PACK_WORKER*/': read(packModuleJs) + '\n' + read(path.join(webDir, 'pack_worker.js')),
  '/*APP*/': bundle('main.js'),
};

let page = read(path.join(webDir, 'index.html'));
for (const [marker, text] of Object.entries(parts)) {
  // Inside a <script> or <style> element, only this would end it early.
  if (/<\/(script|style)/i.test(text)) {
    console.error(`build_page.js: the part for ${marker} would end its element early`);
    process.exit(1);
  }
  if (page.split(marker).length !== 2) {
    console.error(`build_page.js: index.html must hold ${marker} once`);
    process.exit(1);
  }
  page = page.replace(marker, () => text);
}
fs.writeFileSync(outHtml, page);
