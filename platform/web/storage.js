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

// ?replay=NAME: the replay NAME beside the page is shown, then the menu
// (the page outlives the replay). It is fetched before the game starts;
// one that cannot be fetched is said so, and the game starts as usual.
var REPLAYS = '/replays';
var wantedReplay = new URLSearchParams(location.search).get('replay');
if (wantedReplay) {
  var replayPath = REPLAYS + '/' + wantedReplay.replace(/[^A-Za-z0-9._-]/g, '_');
  Module.arguments = ['--replay', replayPath];
  Module.preRun = Module.preRun.concat(function () {
    addRunDependency('replay');
    fetch(wantedReplay).then(function (r) {
      if (!r.ok)
        throw new Error('the page answered ' + r.status);
      return r.arrayBuffer();
    }).then(function (bytes) {
      FS.mkdir(REPLAYS);
      FS.writeFile(replayPath, new Uint8Array(bytes));
    }).catch(function (err) {
      Module.arguments.length = 0;
      if (Module.say)
        Module.say('The replay ' + wantedReplay + ' could not be fetched: ' + err.message);
    }).finally(function () {
      removeRunDependency('replay');
    });
  });
}

// The last match the game kept (in its home, the current directory), as a
// file the browser downloads; false while there is none.
Module.downloadLastMatch = function () {
  var name = 'last-match.zbr', bytes;
  try {
    bytes = FS.readFile(FS.cwd() + '/' + name);
  } catch (e) {
    return false;
  }
  var link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function () { URL.revokeObjectURL(link.href); }, 10000);
  return true;
};
