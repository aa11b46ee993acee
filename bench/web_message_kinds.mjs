// The time from pressing Encrypt until the next frame is painted, for big messages of several
// kinds, in Chromium and Firefox ESR, on the page build/web/quillnet.html opened from disk.
// Usage (after scripts/build-web.sh and the npm install of scripts/test.d/web.sh):
//   node bench/web_message_kinds.mjs [--page build/web/quillnet.html] [--mib 4] [--rounds 3]
//        [--browsers chromium,firefox] [--css 'extra rules for the page']
// Kinds: mail-like text (lines of 62 with a letter past ASCII now and then), random printable
// ASCII in lines of 72, and random bytes (their display text, as a pasted scrambled message
// holds them). Each round fills Input with the message, waits for a frame, presses Encrypt and
// measures with the page's own clock (performance.now) until the frame after the one that shows
// the output has begun. Medians of the rounds, in a table. --css adds style rules to the page
// first, to try other ways of showing the output on the same build.
import { median, readOptions, withPage } from './web_browser.mjs';

const options = readOptions('web_message_kinds.mjs',
  { page: 'build/web/quillnet.html', mib: '4', rounds: '3', browsers: 'chromium,firefox', css: '' });
const size = Math.round(Number(options.mib) * 1024 * 1024);
const rounds = Number(options.rounds);
const key = '10010110100101101001011010010110';

// Builds a message of `length` characters in the page, so that no big text crosses the driver.
function makeMessage(kind, length) {
  let seed = 20261214;
  const next = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed >>> 8;
  };
  const parts = [];
  let total = 0;
  const high = [0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160,
    0x2039, 0x152, 0x8D, 0x17D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D, 0x17E, 0x178];
  const words = ['meet', 'at', 'noon', 'by', 'the', 'old', 'mill', 'café', 'parcel', 'Grüße', 'tomorrow'];
  while (total < length) {
    let line = '';
    if (kind === 'mail-like') {
      while (line.length < 62) line += `${words[next() % words.length]} `;
      line = `${line.slice(0, 62)}\n`;
    } else if (kind === 'printable ASCII, lines of 72') {
      for (let i = 0; i < 72; i += 1) line += String.fromCharCode(0x20 + (next() % 95));
      line += '\n';
    } else {
      // The display text of random bytes: control bytes as their pictures, CR LF a line break.
      const codes = [];
      for (let i = 0; i < 4096; i += 1) {
        const b = next() & 0xFF;
        if (b === 13) codes.push(0x0A);
        else if (b === 9) codes.push(9);
        else if (b < 32) codes.push(0x2400 + b);
        else if (b === 127) codes.push(0x2421);
        else if (b >= 0x80 && b < 0xA0) codes.push(high[b - 0x80]);
        else codes.push(b);
      }
      line = String.fromCharCode(...codes);
    }
    parts.push(line);
    total += line.length;
  }
  return parts.join('').slice(0, length);
}

const kinds = ['mail-like', 'printable ASCII, lines of 72', 'random bytes'];

const table = [];
for (const browserName of options.browsers.split(',')) {
  await withPage(browserName, options.page, async (page) => {
    if (options.css) await page.addStyleTag({ content: options.css }).catch(() => undefined);
    for (const kind of kinds) {
      const times = [];
      let length = 0;
      for (let round = 0; round < rounds; round += 1) {
        const result = await page.evaluate(async (make, k, n, keyText) => {
          // eslint-disable-next-line no-new-func
          const message = new Function(`return (${make})`)()(k, n);
          document.getElementById('RemotePublicKey').value = keyText;
          document.getElementById('InputBox').value = message;
          document.getElementById('OutputBox').value = '';
          const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
          await frame();
          const start = performance.now();
          document.getElementById('EncryptButton').click();
          await frame();
          // A long output is in the page's view of it, where the page has one, not in the box.
          const view = document.getElementById('OutputView');
          const length = document.getElementById('OutputBox').value.length || Number(view?.dataset.length ?? 0);
          return { ms: performance.now() - start, length };
        }, makeMessage.toString(), kind, size, key);
        if (result.length === 0) throw new Error(`${browserName}: Encrypt gave no output for ${kind}`);
        times.push(result.ms);
        length = result.length;
      }
      table.push({ browser: browserName, kind, length, ms: median(times) });
      console.error(`${browserName}, ${kind}: ${median(times).toFixed(0)} ms`);
    }
  });
}

console.log(`Encrypt, click to next frame, ${options.mib} MiB messages, median of ${rounds} rounds`
  + `${options.css ? ` (with ${options.css})` : ''}:`);
console.log('| browser | message kind | output characters | click to next frame |');
console.log('|---|---|---|---|');
for (const row of table) {
  console.log(`| ${row.browser} | ${row.kind} | ${row.length} | ${(row.ms / 1000).toFixed(2)} s |`);
}
