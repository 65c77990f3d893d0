// The browser build in Debian's headless Chromium: the page loads, the
// splash shows, F11 and the button go fullscreen and back, keys and a pad
// reach the game, the volumes changed in the options are kept across a
// reload, and a match against the computer starts and plays, heard in the
// page's Web Audio. That match, left at its prompt, downloads from the
// page's link as the last match and passes the desktop game's
// --check-replay; beside the page, ?replay= shows it and then the menu. A
// golden replay shown with ?replay= and stopped at a tick looks, pixel for
// pixel once the page's enlargement is undone, as the desktop game draws
// that tick; one dropped on the page plays.
//
//   node page_test.mjs BUILD-WEB-DIR NATIVE-ZELBRIK REPLAYS-DIR [SHOTS-DIR]
//
// The page is served from BUILD-WEB-DIR on a loopback port of its own, with
// the downloads and the golden replays beside it; with SHOTS-DIR the canvas
// at each step is kept there as a PNG.
import {execFile, execFileSync} from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [dir, game, replays, shots] = process.argv.slice(2);
if (!dir || !game || !replays) {
    console.error('usage: node page_test.mjs BUILD-WEB-DIR NATIVE-ZELBRIK REPLAYS-DIR [SHOTS-DIR]');
    process.exit(2);
}
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'zelbrik-web-'));
// Generous: two busy cores may take many seconds to compile the wasm.
const LIMIT_MS = 60000;

// The golden replay stopped in the page, and where: the theatre is paused,
// sent home to the start and moved on by one long seek (30 s of match).
const GOLDEN = 'two-player.zbr';
const GOLDEN_TICK = 900;
const WIDTH = 320, HEIGHT = 200;

// The desktop game's own picture of that tick: --render-video hands its
// frames, exact and in the game's colours, to an encoder found on the PATH;
// this one keeps only the first frame that shows the tick. Started now, it
// runs while the browser starts.
const native = fs.mkdtempSync(path.join(os.tmpdir(), 'zelbrik-native-'));
const frameFile = path.join(native, 'frame.rgb');
fs.writeFileSync(path.join(native, 'ffmpeg'), `#!/bin/sh
cat <&4 >/dev/null
{ head -c $((FRAME_AT * ${WIDTH * HEIGHT * 3})) >/dev/null
  head -c ${WIDTH * HEIGHT * 3} >"$FRAME_OUT"; cat >/dev/null; } <&3
for a; do out=$a; done
: >"$out"
`, {mode: 0o755});
// Frame k of the 70 Hz frames shows the ticks before k * 30 / 70.
const nativeFrame = new Promise((resolve, reject) => execFile(game,
    ['--render-video', path.join(native, 'out.gif'), path.join(replays, GOLDEN)],
    {cwd: native, env: {...process.env, PATH: `${native}:${process.env.PATH}`,
                        FRAME_AT: String(Math.ceil(GOLDEN_TICK * 70 / 30)), FRAME_OUT: frameFile}},
    err => err ? reject(err) : resolve(fs.readFileSync(frameFile))));
nativeFrame.catch(() => {});

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream'};
const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const rel = name === '/' ? 'index.html' : path.normalize(name);
    const file = [dir, downloads, replays].map(d => path.join(d, rel)).find(f => fs.existsSync(f)) || '';
    fs.readFile(file, (err, body) => {
        if (err) {
            res.writeHead(404);
            res.end();
            return;
        }
        res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
        res.end(body);
    });
});
await new Promise(r => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/`;

const args = ['--autoplay-policy=no-user-gesture-required', '--mute-audio'];
// Chromium's sandbox cannot start as root.
if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                        headless: true, args});
let failed = false;
const log = [];
try {
    const page = await browser.newPage();
    await page.setViewport({width: 960, height: 700});
    page.on('console', m => log.push(m.text()));
    page.on('pageerror', e => log.push('page error: ' + e.message));
    // A pad in the browser's gamepad list, as a standard pad reports:
    // setPadDown holds its d-pad down (button 13); the time stamp moves on
    // with every change, as a real pad's does.
    await page.evaluateOnNewDocument(() => {
        const buttons = Array.from({length: 17}, () => ({pressed: false, value: 0}));
        const pad = {id: 'Test pad', index: 0, connected: true, mapping: 'standard',
                     timestamp: 1, axes: [0, 0, 0, 0], buttons};
        navigator.getGamepads = () => [pad];
        window.setPadDown = down => {
            buttons[13] = {pressed: down, value: down ? 1 : 0};
            pad.timestamp++;
        };
    });
    await page.goto(url);

    // The canvas's 320 x 200 pixels, counted in a rectangle: those not
    // black, those bright (the paddles, over a match's dark sky), and those
    // white.
    const count = (x, y, w, h) => page.evaluate((x, y, w, h) => {
        const c = document.getElementById('canvas');
        const d = c.getContext('2d').getImageData(x, y, w, h).data;
        let lit = 0, bright = 0, white = 0;
        for (let i = 0; i < d.length; i += 4) {
            const sum = d[i] + d[i + 1] + d[i + 2];
            if (sum > 30)
                lit++;
            if (sum > 450)
                bright++;
            if (d[i] > 240 && d[i + 1] > 240 && d[i + 2] > 240)
                white++;
        }
        return {lit, bright, white};
    }, x, y, w, h);
    let shot = 0;
    const keep = async name => {
        if (!shots)
            return;
        fs.mkdirSync(shots, {recursive: true});
        const el = await page.$('#canvas');
        await el.screenshot({path: path.join(shots, `${String(shot++).padStart(2, '0')}-${name}.png`)});
    };
    // A key held for a few frames: the menus look at the keys once a frame.
    const press = async code => {
        await page.keyboard.down(code);
        await new Promise(r => setTimeout(r, 150));
        await page.keyboard.up(code);
    };
    const waitFor = async (what, test, key) => {
        const end = Date.now() + LIMIT_MS;
        while (Date.now() < end) {
            if (await test())
                return;
            if (key)
                await press(key);
            await new Promise(r => setTimeout(r, 100));
        }
        await keep('failed');
        throw new Error(`no ${what} within ${LIMIT_MS / 1000} s`);
    };

    // The splash: a picture, before any key; then the menu: the title over
    // its rows, white labels in the rows.
    const isMenu = async () => (await count(40, 0, 240, 50)).lit > 500 &&
                               (await count(50, 50, 100, 40)).white > 50;
    const toMenu = async () => {
        await waitFor('splash', async () => (await count(0, 0, 320, 200)).lit > 500);
        await waitFor('menu (pressing Enter through the intros)', isMenu, 'Enter');
    };
    await toMenu();
    await keep('menu');
    // F11 and the page's button each take the page to fullscreen and back.
    const fullscreen = want => waitFor(want ? 'fullscreen' : 'the window again', () =>
        page.evaluate(want => !!document.fullscreenElement === want, want));
    await press('F11');
    await fullscreen(true);
    await press('F11');
    await fullscreen(false);
    await page.click('#full');
    await fullscreen(true);
    await page.click('#full');
    await fullscreen(false);

    // The options (the fourth row): no title, the labels, and beside the
    // first two (effects, music) their volumes' bars, one column for each 5.
    const isOptions = async () => (await count(40, 0, 240, 40)).lit < 50 &&
                                  (await count(50, 50, 60, 30)).white > 50;
    const bars = async () => [(await count(128, 50, 192, 8)).lit, (await count(128, 60, 192, 8)).lit];
    const toOptions = async () => {
        for (let i = 0; i < 3; i++)
            await press('ArrowDown');
        await press('Enter');
        await waitFor('options', isOptions);
    };
    await toOptions();
    const full = await bars();
    for (let i = 0; i < 6; i++)
        await press('ArrowLeft');
    await press('ArrowDown');
    for (let i = 0; i < 3; i++)
        await press('ArrowLeft');
    await waitFor('shorter volume bars', async () =>
        (await bars()).every((b, i) => b < full[i] * 0.95));
    const changed = await bars();
    await keep('options');
    // Leaving the options saves them; the page writes them to its store.
    await press('Escape');
    await waitFor('menu after the options', isMenu);
    await waitFor('the saves written back', () => page.evaluate(() => Module.savesKept()));

    await page.reload();
    await toMenu();
    await toOptions();
    const kept = await bars();
    if (kept.join() !== changed.join())
        throw new Error(`after a reload the volume bars have ${kept} pixels, not ${changed}`);
    await press('Escape');
    await waitFor('menu after the options', isMenu);

    // Enter on the first row: one player against the computer. A match
    // shows both paddles at the edges, which the menu leaves black.
    const paddles = async () => !(await isMenu()) &&
                               (await count(11, 0, 6, 200)).bright > 20 &&
                               (await count(303, 0, 6, 200)).bright > 20;
    await press('Enter');
    await waitFor('match (both paddles)', paddles);
    await keep('match');
    // The match is heard: an analyser tapped into the audio context SDL
    // plays through reads sound out of it.
    await page.evaluate(() => {
        const sdl = Module.SDL2;
        window.analyser = sdl.audioContext.createAnalyser();
        sdl.audio.scriptProcessorNode.connect(window.analyser);
    });
    await waitFor('sound in the page\'s audio', () => page.evaluate(() => {
        const d = new Float32Array(window.analyser.fftSize);
        window.analyser.getFloatTimeDomainData(d);
        return d.some(v => Math.abs(v) > 0.01);
    }));
    // The left paddle answers its key (W: up) and the pad (its d-pad
    // down): held up it goes to the top, under the status rows, and then
    // held down far below. Where it is: the rows of its column with bright
    // pixels, below the status rows (none at the very top).
    const paddleRows = () => page.evaluate(() => {
        const d = document.getElementById('canvas').getContext('2d').getImageData(11, 28, 6, 172).data;
        const rows = [];
        for (let y = 0; y < 172; y++) {
            let bright = 0;
            for (let x = 0; x < 6; x++) {
                const i = (y * 6 + x) * 4;
                bright += d[i] + d[i + 1] + d[i + 2] > 450;
            }
            if (bright >= 3)
                rows.push(28 + y);
        }
        return rows.length ? [rows[0], rows[rows.length - 1]] : [0, 0];
    });
    await page.keyboard.down('KeyW');
    await waitFor('left paddle at the top on W', async () => (await paddleRows())[1] < 50);
    await page.keyboard.up('KeyW');
    const padDown = down => page.evaluate(down => window.setPadDown(down), down);
    await padDown(true);
    await waitFor('left paddle moving down on the pad', async () => (await paddleRows())[0] > 100);
    await padDown(false);
    await keep('moved');

    // Escape, then Y: the match is left, and kept as the last match.
    await press('Escape');
    await press('KeyY');
    await waitFor('menu after leaving the match', isMenu);
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.click('#last');
    const replay = path.join(downloads, 'last-match.zbr');
    await waitFor('the last match downloaded', async () => fs.existsSync(replay));
    // The desktop game plays it unseen: one line, status 0.
    const checked = execFileSync(game, ['--check-replay', replay], {encoding: 'utf8'}).trim();
    console.log('page test: --check-replay of the downloaded match: ' + checked);

    // The same file beside the page: the match shown, then the menu (the
    // desktop's --replay ends the run there).
    log.length = 0;
    await page.goto(url + '?replay=last-match.zbr');
    await waitFor('the replay (both paddles)', paddles);
    await keep('replay');
    // At x8 (Up three times), to its end.
    for (let i = 0; i < 3; i++)
        await press('ArrowUp');
    await waitFor('menu after the replay', isMenu);
    const parted = log.filter(line => line.startsWith('/replays/'));
    if (parted.length)
        throw new Error('the replay parted from its recording: ' + parted.join('; '));

    // The golden replay, paused, home and one long seek on; its picture
    // once the theatre's overlay (a white row at 148 on top) hides. Paused,
    // the overlay's first line ends in "paused", past column 192.
    const overlayUp = async () => (await count(0, 148, 320, 1)).white === 320;
    const paused = async () => await overlayUp() && (await count(192, 150, 64, 10)).white > 20;
    const canvasPixels = () => page.evaluate(() => Array.from(
        document.getElementById('canvas').getContext('2d').getImageData(0, 0, 320, 200).data));
    const standsStill = async () => {
        const a = (await canvasPixels()).slice(0, 148 * 320 * 4);
        await new Promise(r => setTimeout(r, 400));
        const b = (await canvasPixels()).slice(0, 148 * 320 * 4);
        return a.every((v, i) => v === b[i]);
    };
    await page.goto(url + '?replay=' + GOLDEN);
    await waitFor('the golden replay\'s overlay', overlayUp);
    await waitFor('the golden replay paused (on Space)', paused, 'Space');
    await press('Home');
    await press('PageUp');
    await waitFor('the overlay to hide', async () => !(await overlayUp()));
    if (!(await standsStill()))
        throw new Error('the paused replay moved after its seek');
    await keep('golden');
    // The canvas as the page shows it, enlarged: each game pixel a square
    // of one colour, the very colour the desktop game gives it.
    const el = await page.$('#canvas');
    const png = await el.screenshot({encoding: 'base64'});
    const shown = await page.evaluate(async (png, w, h) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + png;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width;
        c.height = img.height;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const d = g.getImageData(0, 0, img.width, img.height).data;
        const s = img.width / w;
        let blurred = 0;
        const rgb = [];
        for (let y = 0; y < h; y++)
            for (let x = 0; x < w; x++) {
                const at = (px, py) => (py * img.width + px) * 4;
                const first = at(Math.floor(x * s), Math.floor(y * s));
                const last = at(Math.ceil((x + 1) * s) - 1, Math.ceil((y + 1) * s) - 1);
                for (let k = 0; k < 3; k++)
                    if (d[first + k] !== d[last + k])
                        blurred++;
                rgb.push(d[first], d[first + 1], d[first + 2]);
            }
        return {scale: s, blurred, rgb};
    }, png, WIDTH, HEIGHT);
    if (shown.scale !== Math.floor(shown.scale) || shown.scale < 2)
        throw new Error(`the canvas is shown at ${shown.scale} times, not a whole multiple`);
    if (shown.blurred)
        throw new Error(`${shown.blurred} colours differ within one game pixel: the picture is blurred`);
    const want = await nativeFrame;
    let differ = 0, first = -1;
    for (let i = 0; i < want.length; i++)
        if (want[i] !== shown.rgb[i]) {
            differ++;
            if (first < 0)
                first = i;
        }
    if (differ) {
        const p = Math.floor(first / 3);
        throw new Error(`tick ${GOLDEN_TICK} of ${GOLDEN}: ${differ} of ${want.length} colour values ` +
                        `differ from the desktop game's; the first at (${p % WIDTH}, ` +
                        `${Math.floor(p / WIDTH)}): page ${shown.rgb.slice(p * 3, p * 3 + 3)}, ` +
                        `desktop ${Array.from(want.slice(p * 3, p * 3 + 3))}`);
    }

    // Files dropped on the page: one that is no replay is said so; a
    // replay is shown, and the page's address keeps no trace of it.
    const drop = (name, bytes) => page.evaluate((name, bytes) => {
        const t = new DataTransfer();
        t.items.add(new File([new Uint8Array(bytes)], name));
        document.getElementById('canvas').dispatchEvent(
            new DragEvent('drop', {dataTransfer: t, bubbles: true, cancelable: true}));
    }, name, Array.from(bytes));
    await drop('notes.txt', Buffer.from('not a replay\n'));
    await waitFor('the page refusing a file that is no replay', () => page.evaluate(() =>
        document.getElementById('said').textContent.includes('notes.txt is not')));
    await drop('one-player-lost.zbr', fs.readFileSync(path.join(replays, 'one-player-lost.zbr')));
    await waitFor('the dropped replay (both paddles)', async () =>
        (await page.evaluate(() => !location.search && typeof Module !== 'undefined' &&
                                   Module.arguments[0] === '--replay')) && await paddles());
    await keep('dropped');
    await press('Escape');
    await waitFor('menu after leaving the dropped replay', isMenu);
    console.log('page test: splash, menu, fullscreen, kept volumes, a match played by key and pad and heard, its replay checked and ' +
                'shown, a golden tick as the desktop draws it, a dropped replay shown');
} catch (e) {
    failed = true;
    console.error('page test: ' + e.message);
    console.error('the page said:\n  ' + log.slice(-30).join('\n  '));
} finally {
    await browser.close();
    server.close();
    fs.rmSync(downloads, {recursive: true, force: true});
    await nativeFrame.catch(() => {});
    fs.rmSync(native, {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
