// The web page's figures, as "NAME UNIT VALUE" lines for ./bench.sh: the
// files a player fetches, gzipped; in Debian's headless Chromium the time
// from asking for the page to its first lit frame (the splash fading in);
// and a match against the computer left alone: the browser's processor
// share (all its processes), the display's animation frames a second, the
// pictures the canvas took a second, and the game's ticks scaled to 60 s
// (its clock against the wall's), from the game's own counts
// (ZELBRIK_COUNTS, in the page's file system). Takes the built page
// (./web.sh) and the test's driver (tests/web).
//
//   node bench/web_page.mjs [BUILD-WEB-DIR] [RUNS] [SECONDS-OF-PLAY]
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {fileURLToPath} from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dir = process.argv[2] || path.join(top, 'build-web');
const runs = Number(process.argv[3] || 5);
const playSeconds = Number(process.argv[4] || 60);
const {default: puppeteer} = await import(
    path.join(top, 'tests/web/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js'));
const sample = (name, unit, value) => console.log(`${name} ${unit} ${value}`);

for (const [name, file] of [['wasm', 'zelbrik.wasm'], ['js', 'zelbrik.js'], ['data', 'zelbrik.data']]) {
    const bytes = fs.readFileSync(path.join(dir, file));
    sample(`web_size_${name}_gz`, 'KB', (zlib.gzipSync(bytes, {level: 9}).length / 1024).toFixed(0));
}

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://x').pathname;
    const file = path.join(dir, name === '/' ? 'index.html' : path.normalize(name));
    fs.readFile(file, (err, body) => {
        res.writeHead(err ? 404 : 200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
        res.end(err ? '' : body);
    });
});
await new Promise(r => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/`;
const args = ['--autoplay-policy=no-user-gesture-required', '--mute-audio'];
if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                        headless: true, args});

// The browser's processor time: every process below the one started.
const CLK_TCK = 100;
const cpuSeconds = () => {
    const parent = {}, used = {};
    for (const pid of fs.readdirSync('/proc').filter(p => /^\d+$/.test(p))) {
        try {
            const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
            const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            parent[pid] = f[1];
            used[pid] = (Number(f[11]) + Number(f[12])) / CLK_TCK;
        } catch (e) {
            // gone meanwhile
        }
    }
    const root = String(browser.process().pid);
    let total = 0;
    for (const pid of Object.keys(used)) {
        let p = pid;
        while (p && p !== root && p !== '0' && p !== '1')
            p = parent[p];
        if (p === root)
            total += used[pid];
    }
    return total;
};

// Each animation frame looks at the canvas until it is lit.
const lit = [];
for (let i = 0; i < runs; i++) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
        window.figures = {};
        const look = () => {
            const c = document.getElementById('canvas');
            if (c && window.Module && Module.calledRun) {
                const d = c.getContext('2d').getImageData(0, 0, 320, 200).data;
                for (let p = 0; p < d.length; p += 4)
                    if (d[p] + d[p + 1] + d[p + 2] > 30) {
                        figures.lit = performance.now();
                        return;
                    }
            }
            requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
    });
    await page.goto(url);
    await page.waitForFunction(() => window.figures.lit, {timeout: 60000, polling: 50});
    lit.push(await page.evaluate(() => window.figures.lit));
    await page.close();
}
const median = a => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
sample('web_first_frame', 'ms', median(lit).toFixed(0));

// A match: the game counts into a file of the page's, named before it
// starts (the page's own Module takes the setting on its way in).
const page = await browser.newPage();
await page.setViewport({width: 960, height: 700});
await page.evaluateOnNewDocument(() => {
    let module;
    Object.defineProperty(window, 'Module', {
        configurable: true,
        get: () => module,
        set: m => {
            module = m;
            m.preRun = [() => { ENV.ZELBRIK_COUNTS = '/counts'; }].concat(m.preRun || []);
        },
    });
    window.animationFrames = 0;
    const frame = () => {
        window.animationFrames++;
        requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
});
await page.goto(url);
const counts = () => page.evaluate(() => {
    try {
        return FS.readFile('/counts', {encoding: 'utf8'});
    } catch (e) {
        return '';
    }
});
const press = async code => {
    await page.keyboard.down(code);
    await new Promise(r => setTimeout(r, 150));
    await page.keyboard.up(code);
};
// Enter through the intros and the menu until the game's ticks run.
const end = Date.now() + 60000;
while (!/ [1-9]\d*\n$/.test(await counts())) {
    if (Date.now() > end)
        throw new Error('no match within 60 s');
    await press('Enter');
    await new Promise(r => setTimeout(r, 300));
}
await new Promise(r => setTimeout(r, 1000));
// "MS FRAMES TICKS" lines; those where a tick was counted.
const lines = () => counts().then(t => t.trim().split('\n').map(l => l.split(' ').map(Number)));
const tickLines = all => all.filter((l, i) => i > 0 && l[2] !== all[i - 1][2]);
const [t0, frames0, ticks0] = tickLines(await lines()).pop();
const cpu0 = cpuSeconds(), wall0 = Date.now();
const raf0 = await page.evaluate(() => window.animationFrames);
// Until the time is up or the match has stopped ticking (its end).
let last;
for (;;) {
    await new Promise(r => setTimeout(r, 500));
    last = await lines();
    if (Date.now() - wall0 >= playSeconds * 1000 || Date.now() - tickLines(last).pop()[0] > 1000)
        break;
}
const cpu1 = cpuSeconds(), wall1 = Date.now();
const raf1 = await page.evaluate(() => window.animationFrames);
// The ticks from the first counted here to the last, against the wall's
// time between them.
const [t1, framesThen, ticks1] = tickLines(last).pop();
sample('web_cpu_match', '%', (100 * (cpu1 - cpu0) / ((wall1 - wall0) / 1000)).toFixed(1));
sample('web_display_fps', 'fps', ((raf1 - raf0) / ((wall1 - wall0) / 1000)).toFixed(1));
sample('web_pictures_match', 'fps', ((framesThen - frames0) / ((t1 - t0) / 1000)).toFixed(1));
sample('web_ticks_60s', 'ticks', ((ticks1 - ticks0) / ((t1 - t0) / 1000) * 60).toFixed(1));
sample('web_play_seconds', 's', ((t1 - t0) / 1000).toFixed(1));
await browser.close();
server.close();
