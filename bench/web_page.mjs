// The web page's figures: the files a player fetches (raw and gzipped),
// and in Debian's headless Chromium the time from asking for the page to
// the game started and to its first lit frame (the splash fading in).
// Takes the built page (./web.sh) and the test's driver (tests/web).
//
//   node bench/web_page.mjs [BUILD-WEB-DIR] [RUNS]
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {fileURLToPath} from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dir = process.argv[2] || path.join(top, 'build-web');
const runs = Number(process.argv[3] || 5);
const {default: puppeteer} = await import(
    path.join(top, 'tests/web/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js'));

for (const name of ['zelbrik.wasm', 'zelbrik.js', 'zelbrik.data', 'index.html']) {
    const bytes = fs.readFileSync(path.join(dir, name));
    const gz = zlib.gzipSync(bytes, {level: 9}).length;
    console.log(`size ${name.padEnd(13)} ${String(bytes.length).padStart(8)} bytes, gzipped ${gz}`);
}

const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://x').pathname;
    fs.readFile(path.join(dir, name === '/' ? 'index.html' : path.normalize(name)), (err, body) => {
        res.writeHead(err ? 404 : 200);
        res.end(err ? '' : body);
    });
});
await new Promise(r => server.listen(0, '127.0.0.1', r));
const args = ['--autoplay-policy=no-user-gesture-required', '--mute-audio'];
if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                        headless: true, args});
const started = [], lit = [];
for (let i = 0; i < runs; i++) {
    const page = await browser.newPage();
    // Each animation frame looks at the canvas's middle until it is lit.
    await page.evaluateOnNewDocument(() => {
        window.figures = {};
        const look = () => {
            const c = document.getElementById('canvas');
            if (c && window.Module && Module.calledRun && !figures.started)
                figures.started = performance.now();
            if (c && figures.started) {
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
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.figures.lit, {timeout: 60000, polling: 50});
    const f = await page.evaluate(() => window.figures);
    started.push(f.started);
    lit.push(f.lit);
    await page.close();
}
await browser.close();
server.close();
const median = a => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
console.log(`page asked for to the game started: median ${median(started).toFixed(0)} ms of ${runs}`);
console.log(`page asked for to the first lit frame: median ${median(lit).toFixed(0)} ms of ${runs}`);
