// Secrets kept from the real window survive a restart of the program: a short value in the
// credential store itself, and a long one in the form the interface's credentials service keeps
// it (the marker in the store, the AES-GCM overflow in local storage, its key in the store), read
// back and decrypted by the page of the second start with the web view's own Web Crypto.
import { afterEach, describe, expect, test } from 'vitest';
import { createProfile, launchApp, type Profile, type RunningApp } from '../harness/app';
import { inPage, SIGNED_OUT_SCREEN_TEXT, waitForRootText } from '../harness/page';

const ENC_KEY = 'CREDENTIAL_ENC_KEY';
const MARKER = '__ENCRYPTED_IN_LS__';

// The overflow key's import, as the credentials service makes it. Values only ever enter as
// script arguments.
const IMPORT_KEY = `
  const importKey = (hex) => crypto.subtle.importKey(
    'raw', new Uint8Array(hex.match(/../g).map((pair) => parseInt(pair, 16))),
    { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']);
`;

// Stores `short` directly and `long` through the overflow: the key is read, or created and read
// back, then the value is sealed under a fresh IV and the marker written to the store.
const STORE = `${IMPORT_KEY}
  const [shortKey, shortValue, longKey, longValue] = args;
  await call('store_credential', { key: shortKey, value: shortValue });
  localStorage.removeItem('tvq_enc_' + shortKey);
  let hex = await call('get_credential', { key: '${ENC_KEY}' });
  const created = hex === null || hex === '';
  if (created) {
    const fresh = crypto.getRandomValues(new Uint8Array(32));
    const text = Array.from(fresh, (byte) => byte.toString(16).padStart(2, '0')).join('');
    await call('store_credential', { key: '${ENC_KEY}', value: text });
    hex = await call('get_credential', { key: '${ENC_KEY}' });
  }
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const sealed = new Uint8Array(await crypto.subtle.encrypt(
    { name: 'AES-GCM', iv, tagLength: 128 }, await importKey(hex),
    new TextEncoder().encode(longValue)));
  const bytes = new Uint8Array(12 + sealed.length);
  bytes.set(iv);
  bytes.set(sealed, 12);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  localStorage.setItem('tvq_enc_' + longKey, btoa(binary));
  await call('store_credential', { key: longKey, value: '${MARKER}' });
  return { created, sealedLength: bytes.length };
`;

interface ReadBack {
  short: string | null;
  shortOverflow: string | null;
  longEntry: string | null;
  long: string | null;
}

// Reads both back the way the service does: the store first, the overflow behind the marker.
const READ = `${IMPORT_KEY}
  const [shortKey, longKey] = args;
  const short = await call('get_credential', { key: shortKey });
  const longEntry = await call('get_credential', { key: longKey });
  const sealed = localStorage.getItem('tvq_enc_' + longKey);
  let long = null;
  if (longEntry === '${MARKER}' && sealed !== null) {
    const bytes = Uint8Array.from(atob(sealed), (char) => char.charCodeAt(0));
    const key = await importKey(await call('get_credential', { key: '${ENC_KEY}' }));
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: bytes.subarray(0, 12), tagLength: 128 }, key, bytes.subarray(12));
    long = new TextDecoder('utf-8', { fatal: true }).decode(plain);
  }
  return { short, shortOverflow: localStorage.getItem('tvq_enc_' + shortKey), longEntry, long };
`;

const FORGET = `${IMPORT_KEY}
  const keys = args;
  for (const key of keys) {
    await call('delete_credential', { key });
    localStorage.removeItem('tvq_enc_' + key);
  }
  return null;
`;

describe('credentials across a restart', () => {
  const running: RunningApp[] = [];
  let profile: Profile | undefined;
  const forget: string[] = [];

  afterEach(async () => {
    // The session's keyring outlives the profile: take out what this test put in.
    try {
      const app = running.at(-1);
      if (app && forget.length > 0) await inPage(app.session, FORGET, forget.splice(0));
    } finally {
      for (const each of running.splice(0)) await each.stop();
      await profile?.remove();
    }
  });

  test('a short and an overflowed value stored in one start read back in the next', async () => {
    profile = await createProfile();
    const stamp = Date.now();
    const shortKey = `E2E_CRED_SHORT_${stamp}`;
    const longKey = `E2E_CRED_LONG_${stamp}`;
    const shortValue = 'sk-e2e-Ünïcødé-\u{1F511}';
    // 2402 UTF-16 code units: more than one credential-store entry holds.
    const longValue = `eyJ-${'Ab9_-\u{1D11E}é'.repeat(300)}`;
    expect(longValue.length).toBeGreaterThan(1280);

    const first = await launchApp({ profile, name: 'credentials-first' });
    running.push(first);
    await waitForRootText(first.session, SIGNED_OUT_SCREEN_TEXT);
    const stored = await inPage<{ created: boolean; sealedLength: number }>(first.session, STORE, [
      shortKey,
      shortValue,
      longKey,
      longValue,
    ]);
    forget.push(shortKey, longKey);
    if (stored.created) forget.push(ENC_KEY);
    expect(stored.sealedLength).toBe(12 + Buffer.byteLength(longValue, 'utf8') + 16);
    await first.quitByClosingWindow();

    const second = await launchApp({ profile, name: 'credentials-second' });
    running.push(second);
    await waitForRootText(second.session, SIGNED_OUT_SCREEN_TEXT);
    const read = await inPage<ReadBack>(second.session, READ, [shortKey, longKey]);
    expect(read).toEqual({
      short: shortValue,
      shortOverflow: null,
      longEntry: MARKER,
      long: longValue,
    });
  });
});
