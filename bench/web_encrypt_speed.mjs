// The time from pressing Encrypt on a 1 MiB message until the output box holds the text, in
// Chromium, on the page build/web/quillnet.html opened from disk; Decrypt of the result the same.
// Usage (after scripts/build-web.sh and the npm install of scripts/test.d/web.sh):
//   node bench/web_encrypt_speed.mjs [build/web/quillnet.html] [rounds]
// Each round presses the button once; the page's own clock (performance.now) measures from the
// click to the output box holding the text, and to the next frame painted after it; in turn with
// Encrypt, the same result is set straight into the output box, which shows what the browser's
// own text box takes. Medians. Then the same with "Mail-safe output" ticked, where the page has it:
// Encrypt to the mail-safe block, and Decrypt of the block.
import { median, withPage } from './web_browser.mjs';

const pagePath = process.argv[2] ?? 'build/web/quillnet.html';
const rounds = Number(process.argv[3] ?? 15);

// Mail-like text of 1 MiB in the form's bytes: lines of 62 characters and a line break (CR LF),
// with a letter past ASCII in every line.
const words = ['meet', 'at', 'noon', 'by', 'the', 'old', 'mill', 'café', 'parcel', 'Grüße', 'tomorrow'];
let seed = 7;
const lines = [];
for (let i = 0; i < 16384; i += 1) {
  let line = '';
  while (line.length < 62) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    line += `${words[seed % words.length]} `;
  }
  lines.push(line.slice(0, 62));
}
const message = `${lines.join('\n')}\n`;

await withPage('chromium', pagePath, async (page) => {
  await page.evaluate((text) => {
    document.getElementById('InputBox').value = text;
    document.getElementById('RemotePublicKey').value = '10010110100101101001011010010110';
    document.getElementById('UserPublicKey').value = '10010110100101101001011010010110';
  }, message);

  // The output's whole text: a long one is in the page's view of it, not in the box, and Copy
  // takes it either way (kept here instead of reaching the clipboard).
  await page.evaluate(() => {
    navigator.clipboard.writeText = (text) => {
      window.lastCopied = text;
      return Promise.resolve();
    };
  });
  const outputText = () => page.evaluate(() => {
    window.lastCopied = '';
    document.getElementById('CopyOutputButton').click();
    return window.lastCopied;
  });

  // Puts `input` into the input box, empties the output box and waits for a frame.
  const prepare = (input) => page.evaluate(async (text) => {
    document.getElementById('InputBox').value = text;
    document.getElementById('OutputBox').value = '';
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }, input);

  // Presses a button and measures; the input box holds `input` first.
  const press = async (button, input) => {
    await prepare(input);
    return page.evaluate(async (id) => {
      const output = document.getElementById('OutputBox');
      const start = performance.now();
      document.getElementById(id).click();
      const filled = performance.now() - start;
      const view = document.getElementById('OutputView');
      const length = output.value.length || Number(view?.dataset.length ?? 0);
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return { filled, painted: performance.now() - start, length };
    }, button);
  };

  // The same text set straight into the output box, with no Quillnet code: what the browser
  // itself takes to hold and paint it.
  const setDirectly = async (input, output) => {
    await prepare(input);
    return page.evaluate(async (text) => {
      const box = document.getElementById('OutputBox');
      // The browser's own box in sight, where the page would show a long text in its view.
      box.hidden = false;
      const view = document.getElementById('OutputView');
      if (view) view.hidden = true;
      const start = performance.now();
      box.value = text;
      const filled = performance.now() - start;
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return { filled, painted: performance.now() - start };
    }, output);
  };

  const results = {
    encrypt: [], encryptPainted: [], decrypt: [], decryptPainted: [], direct: [], directPainted: [],
  };
  let scrambled = null;
  for (let round = 0; round < rounds; round += 1) {
    const e = await press('EncryptButton', message);
    results.encrypt.push(e.filled);
    results.encryptPainted.push(e.painted);
    if (e.length === 0) throw new Error('Encrypt gave no output');
    scrambled ??= await outputText();
    const plain = await setDirectly(message, scrambled);
    results.direct.push(plain.filled);
    results.directPainted.push(plain.painted);
    const d = await press('DecryptButton', scrambled);
    results.decrypt.push(d.filled);
    results.decryptPainted.push(d.painted);
  }
  const back = await outputText();
  if (back !== message) throw new Error('Decrypt did not give the message back');
  const ms = (v) => `${median(v).toFixed(1)} ms`;

  const mailSafe = { encrypt: [], encryptPainted: [], decrypt: [], decryptPainted: [] };
  const hasOption = await page.evaluate(() => {
    const box = document.getElementById('MailSafeOutput');
    if (box) box.checked = true;
    return box !== null;
  });
  let block = null;
  for (let round = 0; hasOption && round < rounds; round += 1) {
    const e = await press('EncryptButton', message);
    mailSafe.encrypt.push(e.filled);
    mailSafe.encryptPainted.push(e.painted);
    block ??= await outputText();
    if (!block.startsWith('-----BEGIN QUILLNET MESSAGE-----')) throw new Error('Encrypt gave no block');
    const d = await press('DecryptButton', block);
    mailSafe.decrypt.push(d.filled);
    mailSafe.decryptPainted.push(d.painted);
  }
  if (hasOption && await outputText() !== message) {
    throw new Error('Decrypt of the block did not give the message back');
  }
  console.log(`1 MiB message (${message.length} characters), ${rounds} rounds, medians:`);
  console.log(`  Encrypt: output box holds the text after ${ms(results.encrypt)}; next frame after ${ms(results.encryptPainted)}`);
  console.log(`  the same result set straight into the output box: ${ms(results.direct)}; next frame after ${ms(results.directPainted)}`);
  console.log(`  Decrypt of the ${scrambled.length}-character result: ${ms(results.decrypt)}; next frame after ${ms(results.decryptPainted)}`);
  if (hasOption) {
    console.log(`  Encrypt, mail-safe output: ${ms(mailSafe.encrypt)}; next frame after ${ms(mailSafe.encryptPainted)}`);
    console.log(`  Decrypt of the ${block.length}-character block: ${ms(mailSafe.decrypt)}; next frame after ${ms(mailSafe.decryptPainted)}`);
  }
});
