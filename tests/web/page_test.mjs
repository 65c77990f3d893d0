// The browser build in Debian's headless Chromium: the page loads, the
// splash shows, keys reach the game, a volume changed in the options is
// kept across a reload, and a match against the computer starts and plays.
// That match, left at its prompt, downloads from the page's link as the
// last match and passes the desktop game's --check-replay; beside the page,
// ?replay= shows it and then the menu.
//
//   node page_test.mjs BUILD-WEB-DIR NATIVE-ZELBRIK [SHOTS-DIR]
//
// The page is served from BUILD-WEB-DIR on a loopback port of its own, with
// the downloads beside it; with SHOTS-DIR the canvas at each step is kept
// there as a PNG.
import {execFileSync} from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [dir, game, shots] = process.argv.slice(2);
if (!dir || !game) {
    console.error('usage: node page_test.mjs BUILD-WEB-DIR NATIVE-ZELBRIK [SHOTS-DIR]');
    process.exit(2);
}
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'zelbrik-web-'));
// Generous: two busy cores may take many seconds to compile the wasm.
const LIMIT_MS = 60000;

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream'};
const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const rel = name === '/' ? 'index.html' : path.normalize(name);
    const file = [dir, downloads].map(d => path.join(d, rel)).find(f => fs.existsSync(f)) || '';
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

    // The options (the fourth row): no title, the labels, and the effects'
    // bar beside the first label, one column for each 5 of volume.
    const isOptions = async () => (await count(40, 0, 240, 40)).lit < 50 &&
                                  (await count(50, 50, 60, 30)).white > 50;
    const sfxBar = async () => (await count(128, 50, 192, 8)).lit;
    const toOptions = async () => {
        for (let i = 0; i < 3; i++)
            await press('ArrowDown');
        await press('Enter');
        await waitFor('options', isOptions);
    };
    await toOptions();
    const fullBar = await sfxBar();
    for (let i = 0; i < 6; i++)
        await press('ArrowLeft');
    await waitFor('a shorter effects bar', async () => (await sfxBar()) < fullBar * 0.95);
    const changedBar = await sfxBar();
    await keep('options');
    // Leaving the options saves them; the page writes them to its store.
    await press('Escape');
    await waitFor('menu after the options', isMenu);
    await waitFor('the saves written back', () => page.evaluate(() => Module.savesKept()));

    await page.reload();
    await toMenu();
    await toOptions();
    const keptBar = await sfxBar();
    if (keptBar !== changedBar)
        throw new Error(`after a reload the effects bar has ${keptBar} pixels, not ${changedBar}`);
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
    // The left paddle answers its key (S: down): it starts at the top, and
    // held down it shows below the status rows.
    await page.keyboard.down('KeyS');
    await waitFor('left paddle moving down on S', async () => (await count(11, 40, 6, 160)).bright > 20);
    await page.keyboard.up('KeyS');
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
    await waitFor('menu after the replay', isMenu);
    const parted = log.filter(line => line.startsWith('/replays/'));
    if (parted.length)
        throw new Error('the replay parted from its recording: ' + parted.join('; '));
    console.log('page test: splash, menu, a kept volume, a match, its replay checked and shown');
} catch (e) {
    failed = true;
    console.error('page test: ' + e.message);
    console.error('the page said:\n  ' + log.slice(-30).join('\n  '));
} finally {
    await browser.close();
    server.close();
    fs.rmSync(downloads, {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
