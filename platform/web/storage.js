// The player's files across reloads: the game's data home (XDG_DATA_HOME,
// where it makes its own directory) is the browser's IndexedDB store,
// read in before the game starts and written back after each save. The
// replays the page shows, from beside it or dropped on it, and the last
// match's download.
var SAVE_HOME = '/save';

Module.preRun = (Module.preRun || []).concat(function () {
  ENV.XDG_DATA_HOME = SAVE_HOME;
  FS.mkdir(SAVE_HOME);
  FS.mount(IDBFS, {}, SAVE_HOME);
  addRunDependency('saved files');
  FS.syncfs(true, function (err) {
    if (err)
      console.warn('Zelbrik: the saved files could not be read: ' + err);
    takeDroppedReplay();
    removeRunDependency('saved files');
  });
});

// One write-back at a time; saves made meanwhile go with the next. Each
// `then` given runs once what was written before it is in the store.
var savesWriting = false, savesWaiting = false, savesThen = [];
Module.keepSaves = function (then) {
  if (then)
    savesThen.push(then);
  if (savesWriting) {
    savesWaiting = true;
    return;
  }
  savesWriting = true;
  var done = savesThen;
  savesThen = [];
  FS.syncfs(false, function (err) {
    savesWriting = false;
    if (err)
      console.warn('Zelbrik: the saved files could not be kept: ' + err);
    if (savesWaiting) {
      savesWaiting = false;
      Module.keepSaves();
    }
    done.forEach(function (f) { f(); });
  });
};

// True once every save so far is in the store.
Module.savesKept = function () {
  return !savesWriting && !savesWaiting;
};

// ?replay=NAME: the replay NAME beside the page is shown, then the menu
// (the page outlives the replay). It is fetched before the game starts;
// one that cannot be fetched is said so, and the game starts as usual.
// A replay dropped on the page comes the same way from the store instead
// (Module.playDropped), where it waits out the reload that starts it.
var REPLAYS = '/replays';
var DROPPED = SAVE_HOME + '/dropped';
var query = new URLSearchParams(location.search);
var wantedReplay = query.get('replay');
var droppedReplay = query.get('dropped');
Module.arguments = [];

// A name from the address or a dropped file, safe as a file's name.
function safeName(name) {
  return name.replace(/[^A-Za-z0-9._-]/g, '_');
}

function replayPlace(name) {
  return REPLAYS + '/' + safeName(name);
}

function showReplay(name, bytes) {
  FS.mkdirTree(REPLAYS);
  FS.writeFile(replayPlace(name), bytes);
  Module.arguments.push('--replay', replayPlace(name));
}

if (wantedReplay && !droppedReplay) {
  Module.preRun = Module.preRun.concat(function () {
    addRunDependency('replay');
    fetch(wantedReplay).then(function (r) {
      if (!r.ok)
        throw new Error('the page answered ' + r.status);
      return r.arrayBuffer();
    }).then(function (bytes) {
      showReplay(wantedReplay, new Uint8Array(bytes));
    }).catch(function (err) {
      Module.arguments.length = 0;
      if (Module.say)
        Module.say('The replay ' + wantedReplay + ' could not be fetched: ' + err.message);
    }).finally(function () {
      removeRunDependency('replay');
    });
  });
}

// The dropped replay out of the store, once: the address loses its name,
// so that a reload starts the game as usual.
function takeDroppedReplay() {
  if (!droppedReplay)
    return;
  var kept = DROPPED + '/' + safeName(droppedReplay);
  try {
    showReplay(droppedReplay, FS.readFile(kept));
    FS.unlink(kept);
    Module.keepSaves();
  } catch (e) {
    if (Module.say)
      Module.say('The dropped replay ' + droppedReplay + ' is no longer here.');
  }
  history.replaceState(null, '', location.pathname);
}

// A replay file's first bytes (replay.cpp), so that a stray file is
// turned away before the page starts again.
var REPLAY_MAGIC = [0x5a, 0x42, 0x52, 0x1a];

// A file dropped on the page: a replay is kept in the store and the page
// starts again with it, as ?replay= does; anything else is said so.
// False when it is no replay.
Module.playDropped = function (name, bytes) {
  for (var i = 0; i < REPLAY_MAGIC.length; i++)
    if (bytes[i] !== REPLAY_MAGIC[i])
      return false;
  FS.mkdirTree(DROPPED);
  var kept = DROPPED + '/' + safeName(name);
  FS.writeFile(kept, bytes);
  Module.keepSaves(function () {
    location.search = '?dropped=' + encodeURIComponent(name);
  });
  return true;
};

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
