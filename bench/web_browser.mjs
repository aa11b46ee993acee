// What the page benchmarks (bench/web_*.mjs) share: Debian's Chromium or Firefox ESR driven by
// puppeteer-core (the npm install of scripts/test.d/web.sh), with a profile of its own in a
// temporary folder, and the page opened from disk; their options; medians.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

// Starts the browser `name`, 'chromium' or 'firefox', on the profile folder `profile`.
function launch(name, profile) {
  if (name === 'chromium') {
    return puppeteer.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      userDataDir: profile,
      args: process.getuid() === 0 ? ['--no-sandbox'] : [],
    });
  }
  if (name === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox', protocol: 'webDriverBiDi', executablePath: '/usr/bin/firefox-esr', headless: true, userDataDir: profile,
    });
  }
  throw new Error(`unknown browser ${name}: chromium or firefox`);
}

// Opens the page at `pagePath` in the browser `name`, 1100 by 900, waits until it is ready and
// runs `work(page)`; then closes the browser and removes its profile, whatever `work` did.
export async function withPage(name, pagePath, work) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillnet-bench-'));
  try {
    const browser = await launch(name, profile);
    try {
      const page = await browser.newPage();
      await page.setViewport({ width: 1100, height: 900 });
      await page.goto(pathToFileURL(path.resolve(pagePath)).href);
      await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
      return await work(page);
    } finally {
      await browser.close();
    }
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// The options `--name value` of the command line over the defaults in `options`; an unknown one,
// or one without a value, prints the usage and ends the program.
export function readOptions(script, options) {
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in options) || argv[i + 1] === undefined) {
      console.error(`usage: ${script} [--${Object.keys(options).join(' V] [--')} V]`);
      process.exit(2);
    }
    options[name] = argv[i + 1];
  }
  return options;
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
