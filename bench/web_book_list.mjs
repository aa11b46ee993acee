// How soon View Book shows the first entries of a big address book, and how soon it has read all
// of it, in Chromium and Firefox ESR, on the page build/web/quillnet.html opened from disk.
// Usage (after scripts/build-web.sh and the npm install of scripts/test.d/web.sh):
//   node bench/web_book_list.mjs [--page build/web/quillnet.html] [--browsers chromium,firefox]
// Books of 10^5 and 10^6 entries (about 4.5 and 49 MB) are written to a temporary folder. The
// page's clock (performance.now) runs from the file's choice (the input's change event) to the
// first entry in the list, and to the status line saying how many entries the book has; a
// frame is then asked for, to show that the page answers.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { readOptions, withPage } from './web_browser.mjs';

const options = readOptions('web_book_list.mjs', { page: 'build/web/quillnet.html', browsers: 'chromium,firefox' });

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillnet-books-'));
const books = [100000, 1000000].map((count) => {
  const file = path.join(dir, `address-${count}.dat`);
  const fd = fs.openSync(file, 'wx');
  for (let start = 0; start < count; start += 10000) {
    let text = '';
    for (let i = start; i < Math.min(count, start + 10000); i += 1) {
      text += `\r\nname${String(i).padStart(7, '0')}\r\n${(i >>> 0).toString(2).padStart(32, '0')}\r\n`;
    }
    fs.writeSync(fd, text);
  }
  fs.closeSync(fd);
  return { count, file };
});

const rows = [];
try {
  for (const browserName of options.browsers.split(',')) {
    await withPage(browserName, options.page, async (page) => {
      for (const { count, file } of books) {
        await page.click('#ViewBookMenu');
        await page.evaluate(() => {
          window.bookTimes = {};
          const input = document.getElementById('BookFileInput');
          input.addEventListener('change', () => {
            const start = performance.now();
            window.bookTimes.start = start;
            const watch = () => {
              const now = performance.now();
              if (window.bookTimes.first === undefined && document.querySelector('#AddressBook button')) {
                window.bookTimes.first = now - start;
              }
              if (/entr(y|ies)\.$/.test(document.getElementById('BookStatus').textContent)) {
                window.bookTimes.all = now - start;
                requestAnimationFrame(() => { window.bookTimes.frame = performance.now() - start; });
                return;
              }
              requestAnimationFrame(watch);
            };
            requestAnimationFrame(watch);
          }, { once: true, capture: true });
        });
        await (await page.$('#BookFileInput')).uploadFile(file);
        await page.waitForFunction(() => window.bookTimes.frame !== undefined, { timeout: 120000 });
        const times = await page.evaluate(() => window.bookTimes);
        rows.push({ browser: browserName, count, ...times });
        await page.keyboard.press('Escape');
      }
    });
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}

console.log('View Book of a big address book (times from choosing the file, measured at frames):');
console.log('| browser | entries | first entries shown | whole book read | next frame after that |');
console.log('|---|---|---|---|---|');
for (const row of rows) {
  console.log(`| ${row.browser} | ${row.count.toLocaleString('en')} | ${(row.first / 1000).toFixed(2)} s `
    + `| ${(row.all / 1000).toFixed(2)} s | ${(row.frame / 1000).toFixed(2)} s |`);
}
