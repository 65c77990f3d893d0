// The player's files across reloads: the game's data home (XDG_DATA_HOME,
// where it makes its own directory) is the browser's IndexedDB store,
// read in before the game starts and written back after each save.
var SAVE_HOME = '/save';

Module.preRun = (Module.preRun || []).concat(function () {
  ENV.XDG_DATA_HOME = SAVE_HOME;
  FS.mkdir(SAVE_HOME);
  FS.mount(IDBFS, {}, SAVE_HOME);
  addRunDependency('saved files');
  FS.syncfs(true, function (err) {
    if (err)
      console.warn('Zelbrik: the saved files could not be read: ' + err);
    removeRunDependency('saved files');
  });
});

// One write-back at a time; saves made meanwhile go with the next.
var savesWriting = false, savesWaiting = false;
Module.keepSaves = function () {
  if (savesWriting) {
    savesWaiting = true;
    return;
  }
  savesWriting = true;
  FS.syncfs(false, function (err) {
    savesWriting = false;
    if (err)
      console.warn('Zelbrik: the saved files could not be kept: ' + err);
    if (savesWaiting) {
      savesWaiting = false;
      Module.keepSaves();
    }
  });
};

// True once every save so far is in the store.
Module.savesKept = function () {
  return !savesWriting && !savesWaiting;
};
