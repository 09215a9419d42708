// The page's elements the script works with, found once.

export const $ = (id) => document.getElementById(id);

export const elements = {
  file: $('file'),
  run: $('run'),
  progress: $('progress'),
  progressLabel: $('progress-label'),
  cancel: $('cancel'),
  summary: $('summary'),
  streamsSection: $('streams-section'),
  streams: $('streams'),
  saveAll: $('save-all'),
  console: $('console'),
  skipLink: $('skip-link'),
  totals: $('totals'),
  search: $('search'),
  brokenOnly: $('broken-only'),
  player: $('player'),
  nowPlaying: $('now-playing'),
  folderWay: $('folder-way'),
  extractToFolder: $('extract-to-folder'),
  folderFile: $('folder-file'),
  folderStep: $('folder-step'),
  folderStepText: $('folder-step-text'),
  chooseFolder: $('choose-folder'),
  saving: $('saving'),
  saveProgress: $('save-progress'),
  saveLabel: $('save-label'),
  saveCancel: $('save-cancel'),
};
