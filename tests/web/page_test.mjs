// Drives build/web/quillnet.html, opened from disk, in Chromium and in Firefox ESR, and compares
// what it does with quillnet-cli, and with the core's own answers (tests/web/page_reference) for
// what the companion does not take. Usage:
//   node page_test.mjs PAGE CLI REFERENCE WORKDIR [chromium] [firefox]
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [pagePath, cliArg, referenceArg, workArg, ...wanted] = process.argv.slice(2);
const cli = path.resolve(cliArg);
const reference = path.resolve(referenceArg);
const work = path.resolve(workArg);
const browsers = wanted.length > 0 ? wanted : ['chromium', 'firefox'];
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
let failures = 0;

function check(ok, what, detail = '') {
  if (ok) {
    console.log(`  ok ${what}`);
  } else {
    failures += 1;
    console.log(`  FAILED ${what}${detail ? `\n    ${detail}` : ''}`);
  }
}

function quillnet(dir, args, input) {
  return execFileSync(cli, args, { cwd: dir, input, stdio: 'pipe' });
}

// The core's answer for a box's text: {text, warning} or {error}, the error and the warning (''
// for none) as the page shows them.
function core(action, key, text) {
  const run = spawnSync(reference, [action, key], { input: Buffer.from(text), maxBuffer: 1 << 26 });
  if (run.status === 0) return { text: run.stdout.toString(), warning: run.stderr.toString().trim() };
  if (run.status === 1) return { error: run.stderr.toString().trim() };
  throw new Error(`page_reference ${action} ended with ${run.status ?? run.signal}: ${run.error ?? run.stderr}`);
}

// The scrambled bytes of a mail-safe block as the page writes it: the lines between the first
// and the checksum's, the first that starts with "=".
function blockBytes(text) {
  const lines = text.trimEnd().split('\n');
  const checksumAt = lines.findIndex((line) => line.startsWith('='));
  return Buffer.from(lines.slice(1, checksumAt).join(''), 'base64');
}

// Messages in many languages, with the line breaks and signs mail carries.
const languages = [
  ['ASCII', 'Meet at noon by the old mill.'],
  ['Windows-1252 letters', 'Grüße aus Köln: 5 € „quoted“ — ½ ÿ Œuvre'],
  ['Polish', 'Zażółć gęślą jaźń. Łódź, Kraków, Gdańsk.'],
  ['Russian', 'Съешь же ещё этих мягких французских булок, да выпей чаю.'],
  ['Greek', 'Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Καλημέρα!'],
  ['Hebrew', 'שלום עולם, נתראה ב-12:30 ליד הטחנה.'],
  ['Arabic', 'مرحبا بالعالم، نلتقي عند الظهر ٣ مرات.'],
  ['Chinese', '中午在老磨坊见面。包裹今天寄出了。'],
  ['Japanese', 'こんにちは、世界。カタカナと漢字、半角ｶﾀｶﾅ。'],
  ['emoji', 'ok 👍🏽 family 👨‍👩‍👧 flag 🇵🇱 𝄞'],
  ['line breaks', 'Cześć Bob,\n\nthe parcel left today.\n\tmore\n\n'],
  ['starting with ï»¿', 'ï»¿abc'],
  ['mixed, with control pictures', 'a\u2400b € Ж 中 \u240D\u240A end'],
];

// A text as a reader may paste it from where mail left it: a pager that wraps long lines and
// marks each continued one, a quoted-printable body as a sender's program writes it (every "=" and
// byte past ASCII escaped, soft breaks every 76 characters and one more inside the first
// QUILLNET), a whole message source with its headers, an HTML mail's source.
function pagerWrapped(text, width, mark) {
  return text.split('\n').flatMap((whole) => {
    const rows = [];
    let line = whole;
    let lead = '';
    while (line.length + lead.length > width) {
      const take = width - lead.length;
      rows.push(lead + line.slice(0, take));
      line = line.slice(take);
      lead = mark;
    }
    rows.push(lead + line);
    return rows;
  }).join('\n');
}

function quotedPrintable(text) {
  const body = text.split('\n').map((line) => {
    let escaped = '';
    for (const byte of Buffer.from(line)) {
      escaped += byte === 0x3D || byte > 0x7E || (byte < 0x20 && byte !== 9)
        ? `=${byte.toString(16).toUpperCase().padStart(2, '0')}` : String.fromCharCode(byte);
    }
    const rows = [];
    while (escaped.length > 75) {
      let cut = 75;  // never inside an escape
      if (escaped[cut - 1] === '=') cut -= 1;
      else if (escaped[cut - 2] === '=') cut -= 2;
      rows.push(`${escaped.slice(0, cut)}=`);
      escaped = escaped.slice(cut);
    }
    rows.push(escaped);
    return rows.join('\r\n');
  }).join('\r\n');
  const word = body.indexOf('QUILLNET');
  return word < 0 ? body : `${body.slice(0, word + 1)}=\r\n${body.slice(word + 1)}`;
}

const mailSource = (contentType, encoding, body) => 'Return-Path: <bob@example.org>\r\n'
  + 'From: Bob <bob@example.org>\r\nTo: alice@example.org\r\nSubject: Re: noon\r\n  (folded)\r\n'
  + `MIME-Version: 1.0\r\nContent-Type: ${contentType}\r\nContent-Transfer-Encoding: ${encoding}\r\n\r\n${body}`;

const htmlEscaped = (text) => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
// Each line ended by <br>, its spaces as &nbsp;.
const htmlWithBreaks = (text) => '<html><head><style>p { margin: 0 }</style></head><body dir="auto">'
  + `${text.split('\n').map((line) => `${htmlEscaped(line).replaceAll(' ', '&nbsp;')}<br>\n`).join('')}</body></html>\n`;

function freshDir(name) {
  const dir = path.join(work, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// The display text of bytes, as the desktop program's boxes show them: CR LF a line break, tab
// itself, other control bytes their control pictures, 0x80 to 0x9F the code page's characters.
const high = [0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160,
  0x2039, 0x152, 0x8D, 0x17D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D, 0x17E, 0x178];
function displayOf(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 1) {
    const b = bytes[i];
    if (b === 13 && bytes[i + 1] === 10) {
      text += '\n';
      i += 1;
    } else if (b === 9) text += '\t';
    else if (b < 32) text += String.fromCodePoint(0x2400 + b);
    else if (b === 127) text += '\u2421';
    else if (b >= 0x80 && b < 0xA0) text += String.fromCodePoint(high[b - 0x80]);
    else text += String.fromCodePoint(b);
  }
  return text;
}

const allBytes = Uint8Array.from({ length: 256 }, (_, i) => i);
let seed = 12345;
const randomBytes = Uint8Array.from({ length: 20000 }, () => {
  seed = (seed * 1103515245 + 12345) >>> 0;
  return seed >>> 24;
});

const messages = [
  ['empty', ''],
  ['a short line', 'Meet at noon'],
  ['lines', 'Dear Bob,\n\nthe parcel left today.\n'],
  ['letters past ASCII', 'Grüße aus Köln: 5 € “quoted” — ½ ÿ'],
  ['all 256 bytes', displayOf(allBytes)],
  ['20000 random bytes', displayOf(randomBytes)],
  ['lone CR and LF pictures', 'a\u240Db\u240Ac\u2400'],
];
// Keys of 32 digits, the first three with 16, 0 and 32 digits "1" (a block scrambled under one
// is refused under another).
const keys = [
  '10010110100101101001011010010110',
  '00000000000000000000000000000000',
  '11111111111111111111111111111111',
  '01100111010001111010110000110101',
];
// Keys that hold digits but are no keys of 32, which the page uses only when asked to, and the
// words that say what is wrong with each.
const malformedKeys = [
  ['101', 'it has 3 digits; a key has 32'],
  ['1111000011110000111100001111000011111111', 'it has 40 digits; a key has 32'],
  ['x1y1z0 1', 'character 1 is "x", not 0 or 1'],
];

async function launch(name) {
  // A call into a page that hangs gives up after a minute instead of holding the run.
  const common = { headless: true, userDataDir: freshDir(`profile-${name}`), protocolTimeout: 60000 };
  if (name === 'chromium') {
    return puppeteer.launch({
      ...common,
      executablePath: '/usr/bin/chromium',
      args: process.getuid() === 0 ? ['--no-sandbox'] : [],
    });
  }
  return puppeteer.launch({
    ...common,
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: '/usr/bin/firefox-esr',
  });
}

// Sets a box's text as a paste does: through the editor, so the box normalises line breaks.
async function paste(page, id, text) {
  await page.evaluate((boxId, value) => {
    const box = document.getElementById(boxId);
    box.focus();
    box.select();
    if (!document.execCommand('insertText', false, value) || box.value.length === 0) box.value = value;
  }, id, text);
}

async function setValue(page, id, text) {
  await page.$eval(`#${id}`, (box, value) => { box.value = value; }, text);
}

const value = (page, id) => page.$eval(`#${id}`, (el) => el.value);
const dialogOpen = (page, id) => page.$eval(`#${id}`, (el) => el.open);

async function closeMessage(page) {
  const shown = await page.$eval('#MessageDialog', (d) => ({
    open: d.open,
    caption: document.getElementById('MessageCaption').textContent,
    text: document.getElementById('MessageText').textContent,
  }));
  if (shown.open) await page.click('#MessageOkButton');
  return shown;
}

// Collects the console's errors and the page's uncaught errors, which no run may have.
function listenForTroubles(page) {
  const troubles = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'assert') troubles.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => troubles.push(`page error: ${error.message ?? error}`));
  return troubles;
}

const shorten = (texts) => texts.map((t) => (t.length > 300 ? `${t.slice(0, 300)}...` : t)).join('\n    ');

// Waits for a condition in the page, up to a generous bound that only a hang can pass; false if
// it does not come.
const within = (page, condition, arg) => page.waitForFunction(condition, { timeout: 20000, polling: 100 }, arg)
  .then(() => true, () => false);

// Whether the page still paints a frame: a hang detector with the same generous bound.
const answers = (page) => Promise.race([
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(true), 0)))),
  new Promise((resolve) => setTimeout(() => resolve(false), 20000)),
]);

// Where WebAssembly is missing or refused, the page says it cannot start, with no error in the
// console or the page.
const startFailures = [
  ['WebAssembly missing', () => { delete window.WebAssembly; }, 'WebAssembly is missing'],
  ['WebAssembly refused', () => {
    WebAssembly.instantiate = () => Promise.reject(new WebAssembly.CompileError('refused by the test'));
  }, 'WebAssembly is blocked'],
];

async function cannotStart(browser) {
  for (const [label, setUp, reason] of startFailures) {
    const page = await browser.newPage();
    const troubles = listenForTroubles(page);
    await page.evaluateOnNewDocument(setUp);
    await page.goto(pageUrl);
    const settled = await within(page, () => document.body.dataset.ready !== undefined);
    const state = await page.evaluate(() => ({
      ready: document.body.dataset.ready,
      status: document.getElementById('StatusInformation').value,
      encrypt: document.getElementById('EncryptButton').disabled,
    }));
    check(settled && state.ready === 'failed' && state.encrypt
      && state.status.startsWith('Quillnet could not start in this browser: ') && state.status.includes(reason)
      && troubles.length === 0,
    `${label}: the page says it could not start, with no console or page error`,
    `${JSON.stringify(state)} ${shorten(troubles)}`);
    await page.close();
  }
}

// Address books as an attacker or a long life makes them, each created once (big ones sparse)
// and shared by both browsers.
const books = {};
function makeHostileBooks() {
  const dir = freshDir('hostile-books');
  const sparse = (file, size, pieces) => {
    const fd = fs.openSync(file, 'wx');
    fs.ftruncateSync(fd, size);
    for (const [at, text] of pieces) fs.writeSync(fd, Buffer.from(text, 'latin1'), 0, text.length, at);
    fs.closeSync(fd);
    return file;
  };
  const mib = 1024 * 1024;
  const tail = '\r\n10010110100101101001011010010110\r\n';
  books.hundredMiBLine = sparse(path.join(dir, 'line-100m.dat'), 100 * mib + 2 + tail.length,
    [[0, '\r\n'], [100 * mib + 2, tail]]);
  books.oneGiB = sparse(path.join(dir, 'sparse-1g.dat'), 1024 * mib, []);
  books.longName = sparse(path.join(dir, 'name-32m.dat'), 32 * mib + 2 + tail.length,
    [[0, '\r\n'], [32 * mib + 2, tail]]);
  const lines = [];
  for (let i = 0; i < 100000; i += 1) lines.push(`\r\nname${String(i).padStart(6, '0')}\r\n${(i >>> 0).toString(2).padStart(32, '0')}\r\n`);
  books.manyEntries = path.join(dir, 'entries-100k.dat');
  fs.writeFileSync(books.manyEntries, lines.join(''));
}

const nameOf = (i) => `name${String(i).padStart(6, '0')}`;
const keyOf = (i) => (i >>> 0).toString(2).padStart(32, '0');

// Each book gives a message or a bounded list, within a bound only a hang can pass, and the page
// still answers; closing the panel lets go of the list.
const hostileBooks = [
  ['a book with a 100 MiB line', 'hundredMiBLine', { message: 'line-100m.dat is 100 MiB: the page shows address books of up to 64 MiB.' }],
  ['a sparse book of 1 GiB', 'oneGiB', { message: 'sparse-1g.dat is 1024 MiB: the page shows address books of up to 64 MiB.' }],
  ['a book whose one name is 32 MiB long', 'longName', {
    status: '1 entry.', shown: 1, first: ['\u2400'.repeat(4096), keys[0]], cut: true,
  }],
  ['a book of 100,000 entries', 'manyEntries', {
    status: 'Showing the first 1,000 of 100,000 entries.', shown: 1000, first: [nameOf(0), keyOf(0)],
    last: [nameOf(999), keyOf(999)], more: { shown: 2000, last: [nameOf(1999), keyOf(1999)] },
  }],
];

async function bookCases(browser, name) {
  let page;
  let troubles;
  const openPage = async () => {
    page = await browser.newPage();
    troubles = listenForTroubles(page);
    await page.setViewport({ width: 1100, height: 900 });
    await page.goto(pageUrl);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  };
  await openPage();
  const entryTexts = (selector) => page.$$eval(selector, (buttons) => buttons.map((b) =>
    [b.querySelector('.name').textContent, b.querySelector('.key').textContent]));
  for (const [label, book, want] of hostileBooks) {
    await page.click('#ViewBookMenu');
    await (await page.$('#BookFileInput')).uploadFile(books[book]);
    const settled = await within(page, () => document.getElementById('MessageDialog').open
      || /entr(y|ies)\.$/.test(document.getElementById('BookStatus').textContent));
    const alive = await answers(page);
    if (!settled || !alive) {
      // A page that hangs is given up, and the next book tried on a new one.
      check(false, `${label}: a message or a list, the page still answering (${name})`,
        JSON.stringify({ settled, alive }));
      await page.close().catch(() => undefined);
      await openPage();
      continue;
    }
    if (want.message) {
      const shown = await closeMessage(page);
      const listed = await page.$$eval('#AddressBook li', (items) => items.length);
      check(settled && alive && shown.open && shown.caption === 'Quillnet' && shown.text === want.message
        && listed === 0, `${label}: refused with a message, the page still answering (${name})`,
      JSON.stringify({ settled, alive, shown, listed }));
    } else {
      const status = await page.$eval('#BookStatus', (s) => s.textContent);
      const listed = await entryTexts('#AddressBook button');
      const cutMarks = await page.$$eval('#AddressBook .cut', (marks) => marks.length);
      const whole = await page.$eval('#AddressBook .name', (n) => n.title.length);
      let ok = settled && alive && status === want.status && listed.length === want.shown
        && JSON.stringify(listed[0]) === JSON.stringify(want.first) && (cutMarks > 0) === Boolean(want.cut)
        && whole === want.first[0].length;
      if (want.last) ok &&= JSON.stringify(listed.at(-1)) === JSON.stringify(want.last);
      let after = null;
      if (want.more) {
        await page.click('#BookMoreButton');
        const more = await entryTexts('#AddressBook button');
        after = { shown: more.length, last: more.at(-1) };
        ok &&= more.length === want.more.shown && JSON.stringify(more.at(-1)) === JSON.stringify(want.more.last)
          && await answers(page);
      }
      check(ok && troubles.length === 0, `${label}: a bounded list, the page still answering (${name})`,
        JSON.stringify({ settled, alive, status, shown: listed.length, first: listed[0]?.map((t) => t.slice(0, 40)), cutMarks, after }));
    }
    await page.keyboard.press('Escape');
    const emptied = await within(page, () => document.querySelectorAll('#AddressBook li').length === 0);
    const closed = !(await dialogOpen(page, 'ViewBookPanel'));
    check(closed && emptied, `${label}: closing the panel lets go of the list (${name})`,
      JSON.stringify({ closed, emptied }));
  }
  check(troubles.length === 0, `big books: no console or page error (${name})`, shorten(troubles));
  await page.close();
}

async function run(name) {
  console.log(`== ${name}`);
  const browser = await launch(name);
  const requests = [];
  try {
    const page = await browser.newPage();
    const troubles = listenForTroubles(page);
    page.on('request', (request) => requests.push(request.url()));
    // The copy buttons' text, kept as the clipboard gets it.
    await page.evaluateOnNewDocument(() => {
      window.copiedTexts = [];
      if (navigator.clipboard) {
        const write = navigator.clipboard.writeText.bind(navigator.clipboard);
        navigator.clipboard.writeText = (text) => {
          window.copiedTexts.push(text);
          return write(text).catch(() => undefined);
        };
      }
      document.addEventListener('copy', () => window.copiedTexts.push(String(document.getSelection())));
      // Downloads are kept in the page, not written to the disk.
      window.downloads = [];
      const createObjectURL = URL.createObjectURL;
      URL.createObjectURL = (blob) => {
        window.downloads.push({ blob });
        return createObjectURL(blob);
      };
      HTMLAnchorElement.prototype.click = function click() {
        window.downloads[window.downloads.length - 1].name = this.download;
      };
    });
    if (name === 'chromium') await page.setOfflineMode(true);
    await page.setViewport({ width: 1100, height: 900 });
    await page.goto(pageUrl);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
    check(true, 'the page starts from file://');

    // "Mail-safe output": a check box with its label in view, on when the page opens.
    const option = await page.evaluate(() => {
      const box = document.getElementById('MailSafeOutput');
      const r = box.labels[0]?.getBoundingClientRect();
      return { checked: box.checked, label: box.labels[0]?.textContent, shown: r && r.width > 0 && r.height > 0 };
    });
    check(option.label === 'Mail-safe output' && option.shown && option.checked,
      '"Mail-safe output" is a labelled check box, on at first', JSON.stringify(option));
    const setMailSafe = (on) => page.$eval('#MailSafeOutput', (box, want) => { if (box.checked !== want) box.click(); }, on);

    // Encrypt, copy, paste, decrypt: every byte value comes back (in a mail-safe block, as the
    // page writes at first).
    const key = keys[0];
    await setValue(page, 'RemotePublicKey', key);
    await setValue(page, 'UserPublicKey', key);
    await paste(page, 'InputBox', displayOf(allBytes));
    await page.click('#EncryptButton');
    const scrambled = await value(page, 'OutputBox');
    await page.click('#CopyOutputButton');
    const copied = await page.evaluate(() => window.copiedTexts.at(-1));
    check(copied === scrambled, 'Copy takes the whole output');
    // Copy of an empty box says so and copies nothing.
    for (const [box, button, what] of [['OutputBox', 'CopyOutputButton', 'the output'], ['UserPublicKey', 'CopyKeyButton', 'User Public Key']]) {
      const before = await page.evaluate(() => window.copiedTexts.length);
      const kept = await value(page, box);
      await setValue(page, box, '');
      await page.click(`#${button}`);
      const status = await value(page, 'StatusInformation');
      check(status === `Nothing to copy: ${what} is empty.` && await page.evaluate(() => window.copiedTexts.length) === before,
        `Copy with ${what} empty says so`, status);
      await setValue(page, box, kept);
    }
    await paste(page, 'InputBox', copied ?? '');
    await page.click('#DecryptButton');
    check(await value(page, 'OutputBox') === displayOf(allBytes),
      'all 256 byte values through Encrypt, Copy and Decrypt');

    // The page's text against the companion's, both ways, for every message and key, in the
    // classic form.
    await setMailSafe(false);
    const dir = freshDir(`cli-${name}`);
    let same = 0;
    const differences = [];
    for (const [label, message] of messages) {
      for (const k of keys) {
        await setValue(page, 'RemotePublicKey', k);
        await setValue(page, 'UserPublicKey', k);
        await setValue(page, 'InputBox', message);
        await page.click('#EncryptButton');
        const pageOut = Buffer.from(await value(page, 'OutputBox'));
        const cliOut = quillnet(dir, ['encrypt', k], Buffer.from(message));
        await setValue(page, 'InputBox', cliOut.toString());
        await page.click('#DecryptButton');
        const pageBack = Buffer.from(await value(page, 'OutputBox'));
        const cliBack = quillnet(dir, ['decrypt', k], cliOut);
        if (pageOut.equals(cliOut) && pageBack.equals(cliBack)) {
          same += 1;
        } else {
          differences.push(`${label} under "${k}"`);
        }
      }
    }
    check(differences.length === 0,
      `text identical to quillnet-cli both ways (${same} of ${messages.length * keys.length} cases)`,
      differences.join('; '));

    // Messages in any language, in both forms: the page's text is the core's, the mail-safe
    // block holds the very bytes of the display form, and Decrypt gives the message back (with
    // the check box the other way, which Decrypt does not look at).
    const cliDir = freshDir(`cli-languages-${name}`);
    for (const mailSafe of [false, true]) {
      const form = mailSafe ? 'mail-safe' : 'display form';
      const wrong = [];
      for (const [label, message] of languages) {
        const k = keys[0];
        await setValue(page, 'RemotePublicKey', k);
        await setValue(page, 'UserPublicKey', k);
        await setMailSafe(mailSafe);
        await setValue(page, 'OutputBox', 'before');
        await paste(page, 'InputBox', message);
        await page.click('#EncryptButton');
        const shown = await closeMessage(page);
        const out = await value(page, 'OutputBox');
        const expected = core(mailSafe ? 'encrypt-mail-safe' : 'encrypt', k, message);
        const designForm = core('encrypt', k, message).text;
        let sameBytes = true;
        if (mailSafe) {
          sameBytes = /^-----BEGIN QUILLNET MESSAGE-----\n[\x20-\x7E\n]*-----END QUILLNET MESSAGE-----\n$/.test(out)
            && displayOf(blockBytes(out)) === designForm;
        }
        await setMailSafe(!mailSafe);
        await paste(page, 'InputBox', out);
        await page.click('#DecryptButton');
        const back = await value(page, 'OutputBox');
        // The companion writes the same text (encrypt, or encrypt --armor with the box ticked),
        // restores the page's text, and the page restores the companion's.
        const cliOut = quillnet(cliDir, mailSafe ? ['encrypt', '--armor', k] : ['encrypt', k],
          Buffer.from(message)).toString();
        const cliBack = quillnet(cliDir, ['decrypt', k], Buffer.from(out)).toString();
        await paste(page, 'InputBox', cliOut);
        await page.click('#DecryptButton');
        const pageBackOfCli = await value(page, 'OutputBox');
        if (shown.open || out !== expected.text || !sameBytes || back !== message
          || cliOut !== out || cliBack !== message || pageBackOfCli !== message) {
          wrong.push(`${label}: ${shown.open ? `error "${shown.text}"; ` : ''}`
            + `${out !== expected.text ? 'output differs from the core; ' : ''}`
            + `${sameBytes ? '' : 'block bytes differ from the display form; '}`
            + `${cliOut !== out ? 'output differs from quillnet-cli; ' : ''}`
            + `${cliBack !== message ? `quillnet-cli restores ${JSON.stringify(cliBack)}; ` : ''}`
            + `${pageBackOfCli !== message ? `the page restores quillnet-cli's as ${JSON.stringify(pageBackOfCli)}; ` : ''}`
            + `${back !== message ? `back ${JSON.stringify(back)}` : ''}`);
        }
      }
      check(wrong.length === 0, `${languages.length} messages in many languages, ${form}: Encrypt as the core and quillnet-cli, Decrypt gives them back, both ways with quillnet-cli`,
        wrong.join('\n    '));
    }
    await setMailSafe(false);

    // An output too long for a text box to lay out at once is shown a screenful at a time: the
    // rows in sight are the text's, cut at the view's width, at the top and after scrolling to
    // the middle and the end (past the height a browser allows an element, where scrolling maps
    // onto the rows); Copy takes the whole of it, and the other button gives the input back. A
    // short output goes back into the box.
    {
      let state = 99;
      const nextRandom = () => {
        state = (Math.imul(state, 1103515245) + 12345) >>> 0;
        return state >>> 8;
      };
      const asciiLines = [];
      for (let i = 0; i < 4000; i += 1) {
        asciiLines.push(Array.from({ length: 72 }, () => String.fromCharCode(0x20 + (nextRandom() % 95))).join(''));
      }
      const asciiMessage = `${asciiLines.join('\n')}\n`;
      const shortLines = `${Array.from({ length: 250000 }, (_, i) => String(i + 1)).join('\n')}\n`;
      const longOutputs = [
        ['Encrypt of 4000 random lines of 72', 'EncryptButton', asciiMessage, core('encrypt', key, asciiMessage).text],
        ['Decrypt to 250,000 short lines', 'DecryptButton', core('encrypt', key, shortLines).text, shortLines],
      ];
      const rowsShown = () => page.$eval('#OutputView', (view) => ({
        hidden: view.hidden,
        boxHidden: document.getElementById('OutputBox').hidden,
        rows: [...view.querySelectorAll('.rows > div')].map((row) => row.textContent),
        columns: Number(view.dataset.columns),
      }));
      // Scrolls the view to a fraction of its height and gives the rows then in sight.
      const scrolledTo = async (fraction) => {
        const before = JSON.stringify((await rowsShown()).rows);
        await page.$eval('#OutputView', (view, f) => { view.scrollTop = Math.round(f * (view.scrollHeight - view.clientHeight)); }, fraction);
        await within(page, (old) => JSON.stringify([...document.querySelectorAll('#OutputView .rows > div')]
          .map((row) => row.textContent)) !== old, before);
        return rowsShown();
      };
      const isRun = (rows, all) => {
        const at = all.indexOf(rows[0]);
        return rows.length > 3 && at >= 0 && rows.every((row, i) => all[at + i] === row);
      };
      for (const [label, button, input, expected] of longOutputs) {
        await setValue(page, 'RemotePublicKey', key);
        await setValue(page, 'UserPublicKey', key);
        await setValue(page, 'InputBox', input);
        await page.click(`#${button}`);
        const top = await rowsShown();
        const { columns } = top;
        const allRows = columns > 0 ? expected.split('\n').flatMap((line) => line.match(new RegExp(`[^]{1,${columns}}`, 'gu')) ?? ['']) : [];
        const middle = await scrolledTo(0.5);
        const bottom = await scrolledTo(1);
        check(!top.hidden && top.boxHidden && columns > 8 && top.rows.length > 3
          && JSON.stringify(top.rows) === JSON.stringify(allRows.slice(0, top.rows.length))
          && isRun(middle.rows, allRows) && JSON.stringify(bottom.rows) === JSON.stringify(allRows.slice(-bottom.rows.length)),
        `${label}: the ${expected.length}-character output is shown row by row, top, middle and end the core's`,
        JSON.stringify({ top: top.rows.slice(0, 2), middle: middle.rows.slice(0, 2), bottom: bottom.rows.slice(-2), columns }));
        await page.click('#CopyOutputButton');
        const copiedLong = await page.evaluate(() => window.copiedTexts.at(-1));
        check(copiedLong === expected, `${label}: Copy takes the whole long output`);
        await setValue(page, 'InputBox', copiedLong ?? '');
        await page.click(button === 'EncryptButton' ? '#DecryptButton' : '#EncryptButton');
        await page.click('#CopyOutputButton');
        check(await page.evaluate(() => window.copiedTexts.at(-1)) === input,
          `${label}: the other button on the long output gives the input back`);
      }
      await setValue(page, 'InputBox', 'short');
      await page.click('#EncryptButton');
      const after = await rowsShown();
      check(after.hidden && !after.boxHidden && await value(page, 'OutputBox') === core('encrypt', key, 'short').text,
        'a short output after a long one is in the text box');
    }

    // Messages the code page carries keep the companion's text; other ones are no longer refused.
    await setValue(page, 'InputBox', 'snow \u2603 man');
    await page.click('#EncryptButton');
    let shown = await closeMessage(page);
    check(!shown.open && await value(page, 'OutputBox') === core('encrypt', key, 'snow \u2603 man').text,
      'a character past the code page is encrypted, not refused', shown.text);

    // A lone half of a surrogate pair, which a box can hold and UTF-8 cannot: refused by name,
    // both ways, with Output empty; never written as U+FFFD.
    const surrogates = [
      ['a lone high surrogate', 'ab\uD83Dcd', 'U+D83D', 3],
      ['a lone low surrogate after a pair', '\uD83D\uDC4D x\uDC4D', 'U+DC4D', 4],
      ['a high surrogate at the end', 'end\uD800', 'U+D800', 4],
    ];
    for (const [label, text, code, position] of surrogates) {
      for (const button of ['EncryptButton', 'DecryptButton']) {
        await setValue(page, 'OutputBox', 'before');
        await setValue(page, 'InputBox', text);
        await page.click(`#${button}`);
        shown = await closeMessage(page);
        check(shown.open && shown.caption === 'Quillnet' && shown.text.includes(code)
          && shown.text.includes(`position ${position}`) && await value(page, 'OutputBox') === '',
        `${label} is refused (${button})`, JSON.stringify(shown));
      }
    }

    // A damaged block: the core's error, and nothing in Output.
    const letter = languages[3][1].repeat(6);
    await setMailSafe(true);
    await setValue(page, 'InputBox', letter);
    await page.click('#EncryptButton');
    await setMailSafe(false);
    const block = await value(page, 'OutputBox');
    const lines = block.split('\n');
    const changeOne = (line, at) => {
      const chars = [...lines[line]];
      chars[at] = chars[at] === 'A' ? 'B' : 'A';
      return [...lines.slice(0, line), chars.join(''), ...lines.slice(line + 1)].join('\n');
    };
    const checksumAt = lines.findIndex((line) => line.startsWith('='));
    const damages = [
      ['one character of the text changed', changeOne(2, 10)],
      ['one character of the checksum changed', changeOne(checksumAt, 2)],
      ['a line dropped', [...lines.slice(0, 2), ...lines.slice(3)].join('\n')],
      ['the checksum line dropped', [...lines.slice(0, checksumAt), ...lines.slice(checksumAt + 1)].join('\n')],
      ['the end cut off', lines.slice(0, -2).join('\n')],
      ['cut in the middle of a line', block.slice(0, 100)],
      ['a letter of the first line changed', block.replace('MESSAGE', 'MASSAGE')],
    ];
    for (const [label, text] of damages) {
      await setValue(page, 'OutputBox', 'before');
      await paste(page, 'InputBox', `Hello,\n\n${text}\n\nBye`);
      await page.click('#DecryptButton');
      shown = await closeMessage(page);
      const expected = core('decrypt', keys[0], `Hello,\n\n${text}\n\nBye`);
      check(shown.open && shown.caption === 'Quillnet' && expected.error && shown.text === expected.error
        && await value(page, 'OutputBox') === '' && await value(page, 'StatusInformation') === expected.error,
      `a damaged block is refused with the core's error, Output empty: ${label}`,
      `page ${JSON.stringify(shown)}, core ${JSON.stringify(expected)}`);
    }

    // A block as mail programs pass it on, pasted whole with the e-mail around it.
    const quote = (t) => t.split('\n').map((l) => `> ${l}`).join('\n');
    const rewrap = (t, width) => t.split('\n').flatMap((l) => l.match(new RegExp(`.{1,${width}}`, 'g')) ?? ['']).join('\n');
    const nbsp = (t) => t.replaceAll(' ', '\u00A0');
    const manglings = [
      ['as written', block],
      ['quoted with "> "', quote(block)],
      ['re-wrapped at 40', rewrap(block, 40)],
      ['no-break spaces for spaces', nbsp(block)],
      ['lines joined with spaces', block.split('\n').join(' ')],
      ['lines joined with nothing', block.split('\n').join('')],
      ['re-wrapped at 40, quoted twice, no-break spaces', nbsp(quote(quote(rewrap(block, 40))))],
      ['quoted, then joined into one line', quote(block).split('\n').join(' ')],
    ];
    for (const [label, mangled] of manglings) {
      const mail = `Hi Bob,\n\nWe BEGIN at noon; the letter is below.\n\n${mangled}\n\nBest,\nAlice\n\n-- \nAlice | Mill Lane 3\n`;
      await setValue(page, 'OutputBox', 'before');
      await paste(page, 'InputBox', mail);
      await page.click('#DecryptButton');
      shown = await closeMessage(page);
      check(!shown.open && await value(page, 'OutputBox') === letter,
        `a mail-safe block ${label}, inside an e-mail, is restored`, shown.text);
    }

    // Keys are checked before they are used, by the core's one rule, as the desktop program
    // checks them; a block is restored under its own key only, and one that mail damaged beyond
    // what a reading undoes is refused with the reason. Each press starts from the same boxes, so
    // that what a refusal leaves alone shows.
    const startingBoxes = (boxes) => ({
      RemotePublicKey: keys[0], UserPublicKey: keys[0], InputBox: 'Meet at noon', OutputBox: 'before',
      StatusInformation: 'as it was', ...boxes,
    });
    // Sets the boxes, presses the button, answers the question if one is asked ('cancel', 'escape'
    // or 'go on'), closes a message box, and gives back what was shown and what the page then
    // holds, once it has handled it all.
    async function press(button, boxes, answer = 'cancel') {
      for (const [id, text] of Object.entries(boxes)) await setValue(page, id, text);
      await page.click(`#${button}`);
      const question = await page.$eval('#QuestionDialog', (d) => ({
        open: d.open,
        caption: document.getElementById(d.getAttribute('aria-labelledby')).textContent,
        described: d.getAttribute('aria-describedby').split(' ')
          .map((id) => document.getElementById(id).textContent),
        goOn: document.getElementById('QuestionGoOnButton').textContent,
        focus: document.activeElement.id,
        messageOpen: document.getElementById('MessageDialog').open,
      }));
      if (question.open) {
        if (answer === 'escape') await page.keyboard.press('Escape');
        else await page.click(answer === 'go on' ? '#QuestionGoOnButton' : '#QuestionCancelButton');
      }
      const message = await closeMessage(page);
      await answers(page);
      const after = await page.evaluate(() => {
        const got = { focus: document.activeElement.id, questionOpen: document.getElementById('QuestionDialog').open };
        for (const id of ['RemotePublicKey', 'UserPublicKey', 'InputBox', 'OutputBox', 'StatusInformation']) {
          got[id] = document.getElementById(id).value;
        }
        return got;
      });
      return { question, message, after };
    }
    // Whether the boxes hold what they were set to (a box keeps CR LF as LF), but those of `but`,
    // which hold what it says.
    const unchangedBut = (after, boxes, but) => Object.entries({ ...boxes, ...but })
      .every(([id, text]) => after[id] === text.replaceAll('\r\n', '\n'));

    const loadFirst = 'Load your account first: Load Personal Account, at the top of the page.';
    const pasteKey = 'Paste your correspondent\'s key of 32 digits of 0 and 1 there.';
    const wrongKey = 'This message was not scrambled with this key (UserPublicKey).';
    // [what, button, boxes, kind, message]: a box without a key is refused with what to do, the
    // other boxes as they were and the focus in the box; a block with another key's check, or
    // damaged, is refused with Output emptied (damage with the core's reason for the box's text).
    const refusals = [
      ['no key in RemotePublicKey', 'EncryptButton', { RemotePublicKey: '' }, 'no key',
        `RemotePublicKey holds no key: it is empty. ${pasteKey}`],
      ['no key in UserPublicKey', 'DecryptButton', { UserPublicKey: '' }, 'no key',
        `UserPublicKey holds no key: it is empty. ${loadFirst}`],
      ['"RemotePublicKey" typed into its box', 'EncryptButton', { RemotePublicKey: 'RemotePublicKey' }, 'no key',
        `RemotePublicKey holds no key: it holds no digit 0 or 1. ${pasteKey}`],
      ['"UserPublicKey" typed into its box, a block in Input', 'DecryptButton',
        { UserPublicKey: 'UserPublicKey', InputBox: block }, 'no key',
        `UserPublicKey holds no key: it holds no digit 0 or 1. ${loadFirst}`],
      ['spaces in RemotePublicKey', 'EncryptButton', { RemotePublicKey: '    ' }, 'no key',
        `RemotePublicKey holds no key: it holds no digit 0 or 1. ${pasteKey}`],
      ['a block scrambled with another key', 'DecryptButton',
        { InputBox: `Hi,\n\n${core('encrypt-mail-safe', keys[2], letter).text}\nBye\n` }, 'wrong key', wrongKey],
      ['the same block in an HTML source', 'DecryptButton',
        { InputBox: htmlWithBreaks(core('encrypt-mail-safe', keys[2], letter).text) }, 'wrong key', wrongKey],
      ['a quoted-printable source, a soft break inside the first line, its text changed', 'DecryptButton',
        { InputBox: quotedPrintable(changeOne(2, 10)) }, 'damaged'],
      ['a first line broken inside a word (QUIL LNET)', 'DecryptButton',
        { InputBox: block.replace('QUILLNET', 'QUIL LNET') }, 'damaged'],
      ['an HTML source (BEGIN&nbsp;QUILLNET), its checksum changed', 'DecryptButton',
        { InputBox: htmlWithBreaks(changeOne(checksumAt, 2)) }, 'damaged'],
    ];
    for (const [label, button, boxes, kind, message] of refusals) {
      const set = startingBoxes(boxes);
      const { question, message: shown, after } = await press(button, set);
      const expected = kind === 'damaged' ? core('decrypt', keys[0], after.InputBox).error ?? '(restored)' : message;
      const changed = kind === 'no key' ? { StatusInformation: expected }
        : { OutputBox: '', StatusInformation: expected };
      const focus = kind !== 'no key' ? button : button === 'EncryptButton' ? 'RemotePublicKey' : 'UserPublicKey';
      check(!question.open && shown.open && shown.caption === 'Quillnet' && shown.text === expected
        && (kind !== 'damaged' || expected.startsWith('The scrambled message was changed on its way: '))
        && unchangedBut(after, set, changed) && after.focus === focus,
      `${kind === 'no key' ? 'refused, nothing changed' : 'refused, Output emptied'}: ${label}`,
      JSON.stringify({ expected, shown, after }));
    }
    // A refusal, left open for its picture.
    await setValue(page, 'RemotePublicKey', '');
    await page.click('#EncryptButton');
    await page.screenshot({ path: path.join(work, `${name}-refusal.png`) });
    await closeMessage(page);

    // A key that is no key of 32 digits is a question: Cancel and Escape leave every box as it
    // was, the focus back on the button; the other answer goes on with the key as it stands, as
    // the companion and the core take it.
    await setMailSafe(true);
    for (const [k, problem] of malformedKeys) {
      const message = languages[1][1];
      const kBlock = core('encrypt-mail-safe', k, message).text;
      const uses = [
        ['EncryptButton', 'RemotePublicKey', { RemotePublicKey: k, InputBox: message }, 'Scramble with it all the same',
          { OutputBox: quillnet(cliDir, ['encrypt', '--armor', k], Buffer.from(message)).toString(), StatusInformation: 'Scrambled, mail-safe.' },
          core('encrypt-mail-safe', k, message).text],
        ['DecryptButton', 'UserPublicKey', { UserPublicKey: k, InputBox: kBlock }, 'Restore with it all the same',
          { OutputBox: quillnet(cliDir, ['decrypt', k], Buffer.from(kBlock)).toString(), StatusInformation: 'Restored from a mail-safe block; the key matches.' },
          core('decrypt', k, kBlock).text],
      ];
      for (const [button, box, boxes, goOn, result, coreText] of uses) {
        for (const answer of ['cancel', 'escape', 'go on']) {
          const set = startingBoxes(boxes);
          const shown = await press(button, set, answer);
          const { question, after } = shown;
          const asked = question.open && !question.messageOpen && question.caption === 'Quillnet'
            && question.described[0] === `${box} is not a key of 32 digits of 0 and 1: ${problem}.`
            && question.described[1].includes('all the same') && question.goOn === goOn
            && question.focus === 'QuestionCancelButton';
          const outcome = answer === 'go on'
            ? result.OutputBox === coreText && (button === 'EncryptButton' || coreText === message)
              && unchangedBut(after, set, result)
            : unchangedBut(after, set, {});
          check(asked && outcome && !shown.message.open && !after.questionOpen && after.focus === button,
            `the key "${k}" in ${box} is a question; ${answer === 'go on' ? `"${goOn}" gives the companion's and the core's text`
              : `${answer === 'cancel' ? 'Cancel' : 'Escape'} leaves everything as it was`}`,
            JSON.stringify({ question, after, result: result.OutputBox.slice(0, 80) }));
        }
      }
    }
    // The question, left open for its picture.
    await setValue(page, 'RemotePublicKey', malformedKeys[0][0]);
    await page.click('#EncryptButton');
    await page.screenshot({ path: path.join(work, `${name}-key-question.png`) });
    await page.click('#QuestionCancelButton');

    // Blocks in the readings mail leaves them in: an HTML mail's source, a quoted-printable
    // source with its headers, a pager's wrap marks. Each is restored as the core restores it,
    // which is the message.
    const readings = [
      ['an HTML source with <br> and &nbsp;', htmlWithBreaks],
      ['a quoted-printable source with headers, a soft break inside the first line',
        (t) => mailSource('text/plain; charset=utf-8', 'quoted-printable', quotedPrintable(t))],
      ['a pager\'s + marks at 40 columns', (t) => pagerWrapped(t, 40, '+')],
      ['a pager\'s + marks at 60 columns, quoted', (t) => pagerWrapped(t.split('\n').map((l) => `> ${l}`).join('\n'), 60, '+')],
    ];
    const readMessages = ['ASCII', 'Windows-1252 letters', 'Russian', 'Chinese', 'emoji']
      .map((label) => languages.find(([l]) => l === label));
    for (const [label, reading] of readings) {
      const wrong = [];
      for (const [language, message] of readMessages) {
        const mail = `Hi Bob,\n\nthe letter is below.\n\n${core('encrypt-mail-safe', keys[0], message).text}\nBest,\nAlice\n`;
        const set = startingBoxes({ InputBox: reading(mail) });
        const { message: shownMessage, after } = await press('DecryptButton', set);
        const expected = core('decrypt', keys[0], after.InputBox);
        if (shownMessage.open || expected.text !== message || after.OutputBox !== expected.text
          || after.StatusInformation !== 'Restored from a mail-safe block; the key matches.') {
          wrong.push(`${language}: ${shownMessage.open ? `error "${shownMessage.text}"; ` : ''}`
            + `core ${JSON.stringify(expected)}, page ${JSON.stringify(after.OutputBox)}, status ${after.StatusInformation}`);
        }
      }
      check(wrong.length === 0, `${label}: restored as the core restores it, for ${readMessages.length} messages`,
        wrong.join('\n    '));
    }

    // What the status line says after each button: the form written, or that the text was
    // restored, or the core's warning where the classic form gave what does not look like text.
    const classicOfOtherKey = core('encrypt', keys[2], languages[3][1]).text;
    const statuses = [
      ['Encrypt, mail-safe', 'EncryptButton', true, {}, 'Scrambled, mail-safe.'],
      ['Encrypt in the classic form', 'EncryptButton', false, {}, 'Scrambled in the classic form.'],
      ['Decrypt of a block', 'DecryptButton', false, { InputBox: block }, 'Restored from a mail-safe block; the key matches.'],
      ['Decrypt of the classic form', 'DecryptButton', true, { InputBox: core('encrypt', keys[0], letter).text },
        'Restored from the classic form.'],
      ['Decrypt of the classic form scrambled with another key', 'DecryptButton', true,
        { InputBox: classicOfOtherKey }, core('decrypt', keys[0], classicOfOtherKey).warning],
    ];
    for (const [label, button, mailSafe, boxes, status] of statuses) {
      await setMailSafe(mailSafe);
      const set = startingBoxes(boxes);
      const { message: shownMessage, after } = await press(button, set);
      const action = button === 'EncryptButton' ? (mailSafe ? 'encrypt-mail-safe' : 'encrypt') : 'decrypt';
      const expected = core(action, keys[0], set.InputBox);
      check(!shownMessage.open && typeof status === 'string' && status !== '' && after.StatusInformation === status
        && after.OutputBox === expected.text && (button === 'EncryptButton' || expected.warning === (status.startsWith('Restored from') ? '' : status)),
      `${label}: the output is the core's, the status says "${status}"`, JSON.stringify({ after, expected }));
    }
    await setMailSafe(false);

    // Accounts: a sound file loads, a damaged one is refused, through the picker and by a drop.
    const accounts = freshDir(`accounts-${name}`);
    quillnet(accounts, ['create-account', 'alice']);
    const aliceKey = quillnet(accounts, ['show-account', 'alice']).toString().trim();
    await page.click('#LoadAccountMenu');
    const picker = await page.$('#AccountFileInput');
    await picker.uploadFile(path.join(accounts, 'ALICE'));
    await page.waitForFunction(() => !document.getElementById('LoadAccountPanel').open, { timeout: 5000 })
      .catch(() => undefined);
    check(await value(page, 'UserPublicKey') === aliceKey && await value(page, 'UserName') === 'ALICE'
      && !(await dialogOpen(page, 'LoadAccountPanel')), 'a sound account file loads (picker)');

    const damaged = fs.readFileSync(path.join(accounts, 'ALICE'));
    damaged[7] = 0x41;
    const drop = async (panel, fileName, bytes) => page.evaluate((panelId, n, b) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(b)], n));
      const zone = document.querySelector(`#${panelId} .drop`);
      zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, panel, fileName, [...bytes]);
    await page.click('#LoadAccountMenu');
    await drop('LoadAccountPanel', 'ALICE', damaged);
    await page.waitForFunction(() => document.getElementById('MessageDialog').open, { timeout: 5000 })
      .catch(() => undefined);
    shown = await closeMessage(page);
    check(shown.open && shown.text === 'Account file ALICE is damaged.' && shown.caption === 'Quillnet'
      && await value(page, 'UserPublicKey') === aliceKey && await dialogOpen(page, 'LoadAccountPanel'),
      'a damaged account file is refused with the desktop message (drop)', JSON.stringify(shown));
    await page.screenshot({ path: path.join(work, `${name}-load-account.png`) });
    await page.click('#LoadCancelButton');

    // An account file saved twice or renamed loads under the name the desktop program gives it,
    // and the user is told; a file named as an account file is loads with nothing said.
    const sound = fs.readFileSync(path.join(accounts, 'ALICE'));
    for (const [fileName, taken] of [['ALICE (1)', 'ALICE (1'], ['alice.txt', 'ALICE.TX'], ['ALICE', 'ALICE']]) {
      await page.click('#LoadAccountMenu');
      await drop('LoadAccountPanel', fileName, sound);
      await within(page, () => !document.getElementById('LoadAccountPanel').open);
      const loaded = { name: await value(page, 'UserName'), key: await value(page, 'UserPublicKey'), status: await value(page, 'StatusInformation') };
      const told = fileName === taken ? loaded.status === ''
        : loaded.status.includes(`"${fileName}"`) && loaded.status.includes(`"${taken}"`);
      check(loaded.name === taken && loaded.key === aliceKey && told,
        `an account file named "${fileName}" loads as ${taken}${fileName === taken ? '' : ', and the user is told'}`,
        JSON.stringify(loaded));
      if (await dialogOpen(page, 'LoadAccountPanel')) await page.click('#LoadCancelButton');
    }

    // The pre-filled screen name gives way to what the user types, however the box is reached.
    const reachings = [
      ['the panel opens on it', async () => {
        await page.keyboard.press('Escape');
        await setValue(page, 'NewUserName', 'NewUserName');
        await page.click('#CreateAccountMenu');
      }],
      ['a click in the box', async () => {
        await setValue(page, 'NewUserName', 'NewUserName');
        await page.focus('#GenerateKeyButton');
        await page.click('#NewUserName');
      }],
      ['Shift+Tab back into the box', async () => {
        await setValue(page, 'NewUserName', 'NewUserName');
        await page.focus('#GenerateKeyButton');
        await page.keyboard.down('Shift');
        await page.keyboard.press('Tab');
        await page.keyboard.up('Shift');
      }],
    ];
    await page.click('#CreateAccountMenu');
    for (const [label, reach] of reachings) {
      await reach();
      const focused = await page.evaluate(() => document.activeElement.id);
      await page.keyboard.type('alice');
      const typed = await value(page, 'NewUserName');
      check(focused === 'NewUserName' && typed === 'alice',
        `typing "alice" into the pre-filled screen name gives "alice" (${label})`, `${focused}: ${typed}`);
    }
    await page.keyboard.press('Escape');

    // Create an account under a clock that moves on 17 ms at each reading, as faketime makes
    // the companion's: the same key, and the downloaded file byte for byte the companion's.
    await page.click('#CreateAccountMenu');
    await setValue(page, 'NewUserName', 'Jonathan_Smith');
    await page.click('#SaveAccountButton');
    shown = await closeMessage(page);
    check(shown.caption === 'Error' && shown.text === 'You must first GENERATE NEW KEY',
      'saving before generating is refused');
    await page.evaluate(() => {
      let readings = 0;
      Date.now = () => Date.UTC(2026, 11, 14, 10, 0, 0) + 17 * readings++;
    });
    await page.click('#GenerateKeyButton');
    shown = await closeMessage(page);
    check(shown.caption === 'Generate New Key'
      && shown.text === 'Generation will take up to one minute.  Check Status Box for "Complete." when done.',
      'the generation notice');
    await page.waitForFunction(() => document.getElementById('Status').value === 'Complete.', { timeout: 10000 });
    const newKey = await value(page, 'NewUserPublicKey');
    await page.click('#SaveAccountButton');
    shown = await closeMessage(page);
    const download = await page.evaluate(async () => {
      const last = window.downloads.at(-1);
      return { name: last.name, bytes: [...new Uint8Array(await last.blob.arrayBuffer())] };
    });
    const created = freshDir(`create-${name}`);
    execFileSync('faketime', ['-f', '@2026-12-14 10:00:00 i0.017', cli, 'create-account', 'Jonathan_Smith'],
      { cwd: created, env: { ...process.env, TZ: 'UTC' }, stdio: 'pipe' });
    const cliFile = fs.readFileSync(path.join(created, 'JONATHAN'));
    check(shown.caption === 'FILE SAVED AS' && shown.text === 'JONATHAN' && download.name === 'JONATHAN',
      'the account file is offered as JONATHAN', JSON.stringify(shown));
    check(Buffer.from(download.bytes).equals(cliFile) && /^[01]{32}$/.test(newKey),
      `the downloaded file equals quillnet-cli create-account's for the same key (${newKey})`,
      `page ${Buffer.from(download.bytes).toString('hex')}, companion ${cliFile.toString('hex')}`);
    await page.click('#AddAccountOkButton');

    // The address book: listed, and an entry chosen fills Remote Public Key.
    const book = freshDir(`book-${name}`);
    fs.writeFileSync(path.join(book, 'address.dat'), '');
    const entries = [['bob', '10010110100101101001011010010110'], ['Élise', '01101001011010010110100101101001'],
      ['carol', '1111']];
    for (const [n, k] of entries) quillnet(book, ['add-entry', n, k]);
    await page.click('#ViewBookMenu');
    await (await page.$('#BookFileInput')).uploadFile(path.join(book, 'address.dat'));
    await page.waitForSelector('#AddressBook button', { timeout: 5000 }).catch(() => undefined);
    const listed = await page.$$eval('#AddressBook button', (buttons) => buttons.map((b) =>
      [...b.querySelectorAll('span')].map((s) => s.textContent)));
    check(JSON.stringify(listed) === JSON.stringify(entries), 'address.dat lists its entries',
      JSON.stringify(listed));
    await page.screenshot({ path: path.join(work, `${name}-view-book.png`) });
    await page.click('#BookEntry2');
    check(await value(page, 'RemotePublicKey') === entries[1][1] && await value(page, 'RemoteName') === 'Élise'
      && !(await dialogOpen(page, 'ViewBookPanel')), 'choosing an entry fills Remote Public Key');

    // A book edited by hand often ends without a line break; the entry the companion adds to it
    // is listed all the same.
    const handEdited = freshDir(`book-hand-edited-${name}`);
    const annKey = '11111111111111111111111111111111';
    const bobKey = '00000000000000000000000000000000';
    fs.writeFileSync(path.join(handEdited, 'address.dat'), `\r\nann\r\n${annKey}`);
    quillnet(handEdited, ['add-entry', 'bob', bobKey]);
    await page.click('#ViewBookMenu');
    await (await page.$('#BookFileInput')).uploadFile(path.join(handEdited, 'address.dat'));
    await page.waitForFunction(() => document.querySelectorAll('#AddressBook button').length === 2,
      { timeout: 5000 }).catch(() => undefined);
    const listedAfter = await page.$$eval('#AddressBook button', (buttons) => buttons.map((b) =>
      [...b.querySelectorAll('span')].map((s) => s.textContent)));
    check(JSON.stringify(listedAfter) === JSON.stringify([['ann', annKey], ['bob', bobKey]]),
      'an entry added to a book without a final line break is listed', JSON.stringify(listedAfter));
    if (listedAfter.length === 2) await page.click('#BookEntry2');
    else await page.keyboard.press('Escape');

    // Help and About open as panels with their texts and close from the keyboard.
    await page.click('#OnlineHelpMenu');
    const help = await page.$eval('#OnlineHelpPanel', (d) => d.textContent);
    check(help.includes('IMPORTANT:  COMPLETE HELP AND DETAILS ARE IN QUILLNET.DOC'), 'Online Help shows its text');
    // The help describes the functions the page's menu offers, and no other.
    const described = await page.$$eval('#OnlineHelpPanel h3.red:not(.centre)', (hs) => hs.map((h) => h.textContent));
    const offered = await page.$$eval('.menu button', (bs) => bs.map((b) => b.textContent)
      .filter((t) => t !== 'Online Help' && t !== 'About'));
    check(JSON.stringify(described) === JSON.stringify(offered), 'Online Help describes what the menu offers',
      `${described.join(', ')} / ${offered.join(', ')}`);
    await page.keyboard.press('Escape');
    await page.click('#AboutMenu');
    check(await page.$eval('#AboutPanel', (d) => d.open && d.textContent.includes('Version 1.0')), 'About shows the version');
    await page.keyboard.press('Enter');  // OK has the focus
    check(!(await dialogOpen(page, 'AboutPanel')), 'Return on OK closes About');

    // Keyboard: Tab reaches every control in order.
    await page.focus('#AboutMenu');
    const order = [];
    for (let i = 0; i < 11; i += 1) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    const expected = 'UserPublicKey CopyKeyButton UserName RemoteName RemotePublicKey InputBox '
      + 'MailSafeOutput EncryptButton DecryptButton OutputBox CopyOutputButton';
    check(order.join(' ') === expected,
      'Tab goes through the boxes and buttons in order', order.join(' '));

    // Every control has a name a screen reader reads.
    const unnamed = await page.evaluate(() => [...document.querySelectorAll('input, textarea, output, button')]
      .filter((el) => !(el.labels?.length > 0 || el.getAttribute('aria-label') || (el.tagName === 'BUTTON' && el.textContent.trim())))
      .map((el) => el.id));
    check(unnamed.length === 0, 'every control has a label', unnamed.join(' '));

    // Layouts: nothing wider than the screen, at desktop widths and on a 360-pixel phone, with
    // a mail-safe block in Output.
    await setMailSafe(true);
    await setValue(page, 'InputBox', 'Meet at noon by the old mill. Zażółć gęślą jaźń.');
    await page.click('#EncryptButton');
    for (const [label, width, height] of [['desktop', 1100, 900], ['wide', 1280, 900], ['phone', 360, 740], ['narrow phone', 320, 640]]) {
      await page.setViewport({ width, height });
      const cut = await page.evaluate(() => [...document.querySelectorAll('body *')]
        .filter((el) => el.getClientRects().length > 0 && !el.closest('dialog:not([open])'))
        .filter((el) => { const r = el.getBoundingClientRect(); return r.left < -0.5 || r.right > window.innerWidth + 0.5; })
        .map((el) => el.id || el.tagName));
      const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
      const hiddenKeys = await page.evaluate(() => ['UserPublicKey', 'RemotePublicKey', 'UserName']
        .filter((id) => { const box = document.getElementById(id); return box.scrollWidth > box.clientWidth; }));
      check(hiddenKeys.length === 0, `${label} layout: whole keys in view`, hiddenKeys.join(' '));
      check(cut.length === 0 && scrollWidth <= width, `${label} layout (${width} px): nothing cut`,
        `${cut.join(' ')}; page width ${scrollWidth}`);
      await page.screenshot({ path: path.join(work, `${name}-${label}.png`), fullPage: true });
    }
    await page.click('#CreateAccountMenu');
    const dialogCut = await page.$eval('#AddAccountPanel', (d) => {
      const r = d.getBoundingClientRect();
      return r.left < 0 || r.right > window.innerWidth || d.scrollWidth > d.clientWidth;
    });
    check(!dialogCut, 'phone layout: the Add Account panel fits');
    const keyLines = await page.$eval('#NewUserPublicKey', (out) => {
      const range = document.createRange();
      range.selectNodeContents(out);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    });
    check(keyLines === 1, 'phone layout: the new key on one line', `${keyLines} lines`);
    await page.screenshot({ path: path.join(work, `${name}-phone-add-account.png`) });
    await page.keyboard.press('Escape');

    // A panel longer than the screen opens at its top.
    await page.click('#OnlineHelpMenu');
    const helpScroll = await page.$eval('#OnlineHelpPanel', (d) => ({ top: d.scrollTop, long: d.scrollHeight > d.clientHeight }));
    check(helpScroll.long && helpScroll.top === 0, 'phone layout: Online Help opens at its top', JSON.stringify(helpScroll));
    await page.keyboard.press('Escape');

    // A long name without break points wraps inside its column, never over its key, at every
    // width; the item's tooltip holds the whole name.
    const longNames = freshDir(`book-long-names-${name}`);
    const longName = 'Maximiliane_Oberhauser_Wittgenstein';
    fs.writeFileSync(path.join(longNames, 'address.dat'), `\r\n${longName}\r\n${keys[0]}\r\n`);
    for (const width of [1280, 768, 360, 320]) {
      await page.setViewport({ width, height: 800 });
      await page.click('#ViewBookMenu');
      await (await page.$('#BookFileInput')).uploadFile(path.join(longNames, 'address.dat'));
      await within(page, () => document.querySelector('#AddressBook .name') !== null);
      const placed = await page.evaluate(() => {
        const nameBox = document.querySelector('#AddressBook .name');
        const keyBox = document.querySelector('#AddressBook .key');
        const n = nameBox.getBoundingClientRect();
        const k = keyBox.getBoundingClientRect();
        const list = document.getElementById('AddressBook').getBoundingClientRect();
        const apart = n.right <= k.left + 0.5 || n.bottom <= k.top + 0.5;
        return {
          apart,
          inside: n.left >= list.left - 0.5 && n.right <= list.right + 0.5 && k.right <= list.right + 0.5,
          whole: nameBox.scrollWidth <= nameBox.clientWidth + 0.5 && nameBox.scrollHeight <= nameBox.clientHeight + 0.5,
          title: nameBox.title,
          key: keyBox.textContent,
        };
      });
      check(placed.apart && placed.inside && placed.whole && placed.title === longName && placed.key === keys[0],
        `View Book at ${width} px: a long name wraps beside or above its key, all of it in view`, JSON.stringify(placed));
      if (width === 320) await page.screenshot({ path: path.join(work, `${name}-narrow-view-book.png`) });
      await page.keyboard.press('Escape');
    }

    // The system's dark mode gives a dark page with light text.
    const dark = await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }])
      .then(() => true, () => false);
    if (dark) {
      const colours = await page.evaluate(() => {
        const luminance = (colour) => {
          const [r, g, b] = colour.match(/[\d.]+/g).map(Number);
          return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
        };
        const style = (id) => getComputedStyle(id ? document.getElementById(id) : document.documentElement);
        return {
          page: luminance(style().backgroundColor),
          text: luminance(style().color),
          box: luminance(style('InputBox').backgroundColor),
          boxText: luminance(style('InputBox').color),
        };
      });
      check(colours.page < 0.2 && colours.box < 0.2 && colours.text > 0.7 && colours.boxText > 0.7,
        'the system\'s dark mode gives a dark page', JSON.stringify(colours));
      await page.screenshot({ path: path.join(work, `${name}-dark.png`), fullPage: true });
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
    } else {
      console.log(`  skipped dark mode: ${name}'s driver cannot ask for it`);
    }

    check(troubles.length === 0, 'no console or page error in all of the above', shorten(troubles));
    await cannotStart(browser);
    await bookCases(browser, name);

    const pageRequests = [...requests];
    const control = await browser.newPage();
    const controlRequests = [];
    // The driver reports a request after the page has made it: the check waits for the report,
    // up to the same generous bound as the page's conditions.
    const controlAsked = new Promise((resolve) => {
      const bound = setTimeout(() => resolve(false), 20000);
      control.on('request', (request) => {
        controlRequests.push(request.url());
        if (request.url().startsWith('http:')) {
          clearTimeout(bound);
          resolve(true);
        }
      });
    });
    let served = 0;
    const server = http.createServer((request, response) => {
      served += 1;
      response.end('ok');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    // The page's policy refuses a connection even when its own script asks for one (with the
    // network back on, so that only the policy can refuse it).
    if (name === 'chromium') await page.setOfflineMode(false);
    const refused = await page.evaluate((p) => fetch(`http://127.0.0.1:${p}/`).then(() => false, () => true), port);
    check(refused && served === 0, 'the page\'s policy refuses a connection its script attempts');
    await control.goto('data:text/html,<p>control</p>');
    await control.evaluate((p) => fetch(`http://127.0.0.1:${p}/`).catch(() => undefined), port);
    const asked = await controlAsked;
    server.close();
    check(asked && controlRequests.some((url) => url.startsWith('http:')),
      'the request counter sees a request made by a page without the policy',
      JSON.stringify(controlRequests));
    const network = pageRequests.filter((url) => !/^(file|data|blob|about):/.test(url));
    check(network.length === 0, `no network request (${pageRequests.length} requests, all file:, data: or blob:)`,
      network.join(' '));
  } catch (error) {
    failures += 1;
    console.log(`  FAILED ${name}: ${error.stack}`);
  } finally {
    await browser.close();
  }
}

// The texts the page shares with the desktop program come from texts/*.txt: the page shows each
// entry of its edition whole and in order (its lines joined with spaces), and its notices are
// the file's. The files are read here on their own, not through assemble.py.
function sharedTexts(name) {
  const file = new URL(`../../texts/${name}.txt`, import.meta.url);
  const entries = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (line.trim() === '' || line.startsWith('#')) continue;
    const header = /^\[([a-z-]+)(?: (desktop|page))?\]$/.exec(line);
    if (header) entries.push({ kind: header[1], edition: header[2], lines: [] });
    else entries.at(-1).lines.push(line);
  }
  return entries.filter((e) => e.edition !== 'desktop').map((e) => ({ kind: e.kind, text: e.lines.join(' ') }));
}

async function sharedTextCases(name) {
  console.log(`== ${name}: texts shared with the desktop program`);
  const browser = await launch(name);
  try {
    const page = await browser.newPage();
    await page.goto(pageUrl);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
    const version = /project\(Quillnet VERSION ([0-9.]+)/.exec(
      fs.readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8'))[1];
    const texts = (file) => sharedTexts(file).map((e) => e.text.replaceAll('@VERSION@', version));
    const shown = (selector) => page.$$eval(selector, (els) => els.map((el) => el.textContent));
    const help = await shown('#OnlineHelpPanel > :not(.actions)');
    check(JSON.stringify(help) === JSON.stringify(texts('online-help')),
      'Online Help shows texts/online-help.txt whole', JSON.stringify(help));
    const about = await shown('#AboutPanel p');
    check(JSON.stringify(about) === JSON.stringify(texts('about')),
      'About shows texts/about.txt whole', JSON.stringify(about));
    const notices = await page.$eval('#QuillnetNotices', (el) => JSON.parse(el.textContent));
    const wanted = Object.fromEntries(sharedTexts('notices').map((e) => [e.kind, e.text]));
    check(JSON.stringify(notices) === JSON.stringify(wanted), 'the notices are texts/notices.txt',
      JSON.stringify(notices));
  } catch (error) {
    failures += 1;
    console.log(`  FAILED ${name}: ${error.stack}`);
  } finally {
    await browser.close();
  }
}

makeHostileBooks();
for (const name of browsers) await run(name);
for (const name of browsers) await sharedTextCases(name);
fs.rmSync(path.join(work, 'hostile-books'), { recursive: true, force: true });
console.log(failures === 0 ? 'web tests: all passed' : `web tests: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
