// The interface's only way to the operating system's credential store. Values up to
// CREDENTIAL_INLINE_MAX UTF-16 code units live in the store itself; a longer value (a long token)
// is encrypted with AES-256-GCM under a key that itself lives in the store, the ciphertext goes to
// local storage under "tvq_enc_" + key, and the store entry holds a marker pointing there.
//
// Nothing is cached: every call reads the store and local storage afresh, so both windows see
// each other's writes. No value, key or token ever reaches the console.
import { invoke } from '../../shell/core';

// Longest value, in UTF-16 code units, kept in the credential store itself.
export const CREDENTIAL_INLINE_MAX = 1200;

const OVERFLOW_PREFIX = 'tvq_enc_';
const OVERFLOW_KEY_NAME = 'CREDENTIAL_ENC_KEY';
const OVERFLOW_MARKER = '__ENCRYPTED_IN_LS__';

const IV_BYTES = 12;
const TAG_BITS = 128;
const KEY_BYTES = 32;

const overflowEntry = (key: string) => OVERFLOW_PREFIX + key;

function storeInKeyring(key: string, value: string): Promise<void> {
  return invoke<null>('store_credential', { key, value }).then(() => undefined);
}

function readKeyring(key: string): Promise<string | null> {
  return invoke<string | null>('get_credential', { key });
}

// Stores `value` under `key`. Rejects, with the host's text when the credential store refused,
// whenever the value was not stored; what was stored before is then still what reads back.
export async function storeCredential(key: string, value: string): Promise<void> {
  if (value.length <= CREDENTIAL_INLINE_MAX) {
    await storeInKeyring(key, value);
    localStorage.removeItem(overflowEntry(key));
    return;
  }

  const cryptoKey = await getOverflowKey();
  const sealed = await encryptOverflow(value, cryptoKey);
  const previous = localStorage.getItem(overflowEntry(key));
  localStorage.setItem(overflowEntry(key), sealed);
  try {
    await storeInKeyring(key, OVERFLOW_MARKER);
  } catch (error) {
    // The store still holds the previous entry: put local storage back the way that entry expects
    // it, so the previous value keeps reading back, and report the failure to the caller.
    if (previous === null) localStorage.removeItem(overflowEntry(key));
    else localStorage.setItem(overflowEntry(key), previous);
    console.warn(
      '[credentials] keychain marker write failed for',
      JSON.stringify(key),
      '— the previous value is kept:',
      failureText(error),
    );
    throw error;
  }
}

// The value stored under `key`, or null when there is none or its overflow cannot be decrypted.
// Rejects when the credential store cannot be read.
export async function getCredential(key: string): Promise<string | null> {
  const stored = await readKeyring(key);
  if (stored !== null && stored !== OVERFLOW_MARKER) return stored;

  // The marker, or no entry at all: an overflow value is read even when its entry has gone.
  const sealed = localStorage.getItem(overflowEntry(key));
  if (sealed === null) return null;
  try {
    return await decryptOverflow(sealed, await getOverflowKey());
  } catch (error) {
    console.warn(`[credentials] Failed to decrypt ${key}:`, failureText(error));
    return null;
  }
}

// Removes `key` from the credential store and its overflow, if any. A key that was never stored
// is removed without complaint; when the store refuses, the overflow is left untouched.
export async function deleteCredential(key: string): Promise<void> {
  await invoke<null>('delete_credential', { key });
  localStorage.removeItem(overflowEntry(key));
}

// The value stored under `key`, or the empty text when there is none or it cannot be read.
export async function getCredentialOrEmpty(key: string): Promise<string> {
  try {
    return (await getCredential(key)) ?? '';
  } catch {
    return '';
  }
}

// The overflow key, created on first need. When two windows (or two calls in one window) find it
// missing at the same moment, each writes a key of its own and the last write wins; reading it
// back after our own write makes both use the winner rather than the key they wrote. Only a write
// that lands after the other side has already read back could still replace a key in use.
async function getOverflowKey(): Promise<CryptoKey> {
  let hex = await readKeyring(OVERFLOW_KEY_NAME);
  if (hex === null || hex === '') {
    const fresh = crypto.getRandomValues(new Uint8Array(KEY_BYTES));
    await storeInKeyring(OVERFLOW_KEY_NAME, toHex(fresh));
    hex = await readKeyring(OVERFLOW_KEY_NAME);
    if (hex === null || hex === '') {
      throw new Error('the overflow key did not stay in the credential store');
    }
  }
  return crypto.subtle.importKey('raw', fromHex(hex), { name: 'AES-GCM' }, false, [
    'encrypt',
    'decrypt',
  ]);
}

// Base64 of the 12-byte IV, the ciphertext of the text's UTF-8 bytes and the 16-byte tag.
async function encryptOverflow(text: string, key: CryptoKey): Promise<string> {
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const sealed = new Uint8Array(
    await crypto.subtle.encrypt(
      { name: 'AES-GCM', iv, tagLength: TAG_BITS },
      key,
      new TextEncoder().encode(text),
    ),
  );
  const bytes = new Uint8Array(IV_BYTES + sealed.length);
  bytes.set(iv);
  bytes.set(sealed, IV_BYTES);
  return toBase64(bytes);
}

// Fails on text that is not Base64, on a wrong key and on altered data (the tag check).
async function decryptOverflow(stored: string, key: CryptoKey): Promise<string> {
  const bytes = fromBase64(stored);
  if (bytes.length < IV_BYTES + TAG_BITS / 8) throw new Error('the overflow value is truncated');
  const plain = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: bytes.subarray(0, IV_BYTES), tagLength: TAG_BITS },
    key,
    bytes.subarray(IV_BYTES),
  );
  return new TextDecoder('utf-8', { fatal: true }).decode(plain);
}

function toHex(bytes: Uint8Array): string {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

function fromHex(hex: string): Uint8Array<ArrayBuffer> {
  if (!/^[0-9a-fA-F]{64}$/.test(hex)) {
    throw new Error('the overflow key is not 64 hexadecimal digits');
  }
  const bytes = new Uint8Array(hex.length / 2);
  for (let at = 0; at < bytes.length; at++) {
    bytes[at] = Number.parseInt(hex.slice(at * 2, at * 2 + 2), 16);
  }
  return bytes;
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let at = 0; at < binary.length; at++) bytes[at] = binary.charCodeAt(at);
  return bytes;
}

// What a failure is, for the console: its name and message, never the data it was about.
function failureText(error: unknown): string {
  if (error instanceof Error || error instanceof DOMException) {
    return `${error.name}: ${error.message}`;
  }
  return String(error);
}
