// Drives build/web/quillnet.html, opened from disk, in Chromium and in Firefox ESR, and compares
// what it does with quillnet-cli. Usage: node page_test.mjs PAGE CLI WORKDIR [chromium] [firefox]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [pagePath, cliArg, workArg, ...wanted] = process.argv.slice(2);
const cli = path.resolve(cliArg);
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
const keys = [
  '10010110100101101001011010010110',
  '00000000000000000000000000000000',
  '11111111111111111111111111111111',
  '101',
  '1111000011110000111100001111000011111111',
  'x1y1z0 1',
  '',
];

async function launch(name) {
  const common = { headless: true, userDataDir: freshDir(`profile-${name}`) };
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

async function run(name) {
  console.log(`== ${name}`);
  const browser = await launch(name);
  const requests = [];
  try {
    const page = await browser.newPage();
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

    // Encrypt, copy, paste, decrypt: every byte value comes back.
    const key = keys[0];
    await setValue(page, 'RemotePublicKey', key);
    await setValue(page, 'UserPublicKey', key);
    await paste(page, 'InputBox', displayOf(allBytes));
    await page.click('#EncryptButton');
    const scrambled = await value(page, 'OutputBox');
    await page.click('#CopyOutputButton');
    const copied = await page.evaluate(() => window.copiedTexts.at(-1));
    check(copied === scrambled, 'Copy takes the whole output');
    await paste(page, 'InputBox', copied ?? '');
    await page.click('#DecryptButton');
    check(await value(page, 'OutputBox') === displayOf(allBytes),
      'all 256 byte values through Encrypt, Copy and Decrypt');

    // The page's text against the companion's, both ways, for every message and key.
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

    // A text the code page cannot carry: the same error as the companion's.
    await setValue(page, 'InputBox', 'snow \u2603 man');
    await setValue(page, 'OutputBox', 'before');
    await page.click('#EncryptButton');
    let shown = await closeMessage(page);
    let cliError = '';
    try {
      quillnet(dir, ['encrypt', key], Buffer.from('snow \u2603 man'));
    } catch (e) {
      cliError = e.stderr.toString().trim().replace(/^quillnet-cli: /, '');
    }
    check(shown.open && shown.text === cliError && await value(page, 'OutputBox') === 'before',
      'an unencodable character gives the companion\'s error and leaves Output alone',
      `page "${shown.text}", companion "${cliError}"`);
    check(await value(page, 'StatusInformation') === cliError, 'Status shows the error');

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
    await page.keyboard.press('Escape');
    await page.click('#AboutMenu');
    check(await page.$eval('#AboutPanel', (d) => d.open && d.textContent.includes('Version 1.0')), 'About shows the version');
    await page.keyboard.press('Enter');  // OK has the focus
    check(!(await dialogOpen(page, 'AboutPanel')), 'Return on OK closes About');

    // Keyboard: Tab reaches every control in order.
    await page.focus('#AboutMenu');
    const order = [];
    for (let i = 0; i < 10; i += 1) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    const expected = 'UserPublicKey CopyKeyButton UserName RemoteName RemotePublicKey InputBox '
      + 'EncryptButton DecryptButton OutputBox CopyOutputButton';
    check(order.slice(0, 10).join(' ') === expected,
      'Tab goes through the boxes and buttons in order', order.join(' '));

    // Every control has a name a screen reader reads.
    const unnamed = await page.evaluate(() => [...document.querySelectorAll('input, textarea, output, button')]
      .filter((el) => !(el.labels?.length > 0 || el.getAttribute('aria-label') || (el.tagName === 'BUTTON' && el.textContent.trim())))
      .map((el) => el.id));
    check(unnamed.length === 0, 'every control has a label', unnamed.join(' '));

    // Layouts: nothing wider than the screen, at desktop width and on a 360-pixel phone.
    await setValue(page, 'InputBox', 'Meet at noon by the old mill.');
    await page.click('#EncryptButton');
    for (const [label, width, height] of [['desktop', 1100, 900], ['phone', 360, 740]]) {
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

    const pageRequests = [...requests];
    const control = await browser.newPage();
    const controlRequests = [];
    control.on('request', (request) => controlRequests.push(request.url()));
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
    server.close();
    await new Promise((resolve) => setTimeout(resolve, 500));
    check(controlRequests.some((url) => url.startsWith('http:')),
      'the request counter sees a request made by a page without the policy');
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

for (const name of browsers) await run(name);
console.log(failures === 0 ? 'web tests: all passed' : `web tests: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
