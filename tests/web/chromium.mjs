// Debian's Chromium, headless, as every browser test starts it (driven by
// puppeteer-core, which never downloads a browser of its own).
import puppeteer from 'puppeteer-core';

export const chromium = process.env.HARMOA_CHROMIUM || '/usr/bin/chromium';

export async function launch() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // This machine has no network beyond loopback: nothing of Chromium's own
    // may try to reach out. No GPU, no sound card.
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--mute-audio', '--window-size=1280,1024'],
  });
}
