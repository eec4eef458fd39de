// The credentials service against a scripted stand-in for the host's credential-store commands,
// with jsdom's local storage and the platform's Web Crypto. What the service writes is checked
// with Node's own AES-GCM, so the stored format is tested independently of the service's reader.
import { createDecipheriv } from 'node:crypto';
import { inspect } from 'node:util';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import {
  deleteCredential,
  getCredential,
  getCredentialOrEmpty,
  storeCredential,
} from './credentials';

interface Call {
  command: string;
  args: Record<string, unknown>;
}

// The host's three commands over an in-memory store, with the host's limit of 1280 UTF-16 code
// units per secret. `before` runs ahead of every call: it may hold a call back, or throw to make
// the host reject it with that text.
const host = vi.hoisted(() => {
  const entries = new Map<string, string>();
  const state: { before: ((call: Call) => Promise<void> | void) | null } = { before: null };
  async function invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    await state.before?.({ command, args });
    const key = String(args.key);
    switch (command) {
      case 'store_credential': {
        const value = String(args.value);
        if (value.length > 1280) {
          throw (
            'Failed to store credential: ' +
            "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars"
          );
        }
        entries.set(key, value);
        return null;
      }
      case 'get_credential':
        return entries.get(key) ?? null;
      case 'delete_credential':
        entries.delete(key);
        return null;
      default:
        throw `Command ${command} not found`;
    }
  }
  return { entries, state, invoke };
});

vi.mock('../../shell/core', () => ({ invoke: host.invoke }));

const MARKER = '__ENCRYPTED_IN_LS__';
const ENC_KEY = 'CREDENTIAL_ENC_KEY';
const KEY = 'AUTH_TOKEN';
const overflowOf = (key: string) => localStorage.getItem(`tvq_enc_${key}`);

// A secret of `units` UTF-16 code units. The astral variant is made of characters outside the
// Basic Multilingual Plane, two code units each.
const ascii = (units: number, seed = 'k') =>
  `${seed}Q7!`.repeat(Math.ceil(units / 4)).slice(0, units);
const astral = (characters: number) =>
  '\u{1F511}\u{1D11E}'.repeat(characters).slice(0, characters * 2);

// Decrypts an overflow text with Node's AES-GCM under the key the store holds.
function openWithStoredKey(sealed: string): string {
  const keyHex = host.entries.get(ENC_KEY);
  expect(keyHex).toMatch(/^[0-9a-f]{64}$/);
  const bytes = Buffer.from(sealed, 'base64');
  const iv = bytes.subarray(0, 12);
  const decipher = createDecipheriv('aes-256-gcm', Buffer.from(keyHex!, 'hex'), iv);
  decipher.setAuthTag(bytes.subarray(bytes.length - 16));
  const ciphertext = bytes.subarray(12, bytes.length - 16);
  return Buffer.concat([decipher.update(ciphertext), decipher.final()]).toString('utf8');
}

// Flips one bit of the decoded overflow text at `at` (negative counts from the end).
function flipByte(sealed: string, at: number): string {
  const bytes = Buffer.from(sealed, 'base64');
  const index = at < 0 ? bytes.length + at : at;
  bytes.writeUInt8(bytes.readUInt8(index) ^ 0x01, index);
  return bytes.toString('base64');
}

// Every secret a test handed to the service: none of it may reach the console, not even in part.
const secrets = new Set<string>();
let consoleSpies: MockInstance[] = [];

function remember<T extends string>(secret: T): T {
  secrets.add(secret);
  return secret;
}

function leakedPieces(text: string): string[] {
  const width = 8;
  const pieces = new Set<string>();
  for (const secret of [...secrets, host.entries.get(ENC_KEY) ?? '']) {
    for (let at = 0; at + width <= secret.length; at++) pieces.add(secret.slice(at, at + width));
  }
  const found: string[] = [];
  for (let at = 0; at + width <= text.length; at++) {
    if (pieces.has(text.slice(at, at + width))) found.push(text.slice(at, at + width));
  }
  return found;
}

beforeEach(() => {
  host.entries.clear();
  host.state.before = null;
  localStorage.clear();
  secrets.clear();
  consoleSpies = (['log', 'info', 'warn', 'error', 'debug'] as const).map((method) =>
    vi.spyOn(console, method).mockImplementation(() => {}),
  );
});

afterEach(() => {
  const output = consoleSpies
    .flatMap((spy) => spy.mock.calls)
    .map((args) => args.map((arg) => (typeof arg === 'string' ? arg : inspect(arg))).join(' '))
    .join('\n');
  expect(leakedPieces(output)).toEqual([]);
  vi.restoreAllMocks();
});

function warnings(): string[] {
  return vi.mocked(console.warn).mock.calls.map((args) => args.map(String).join(' '));
}

describe('where a value is kept', () => {
  test.each([
    { name: '1200 code units', value: ascii(1200), overflows: false },
    { name: '1201 code units', value: ascii(1201), overflows: true },
    { name: '600 astral characters (1200 units)', value: astral(600), overflows: false },
    { name: '600 astral characters and one more unit', value: `${astral(600)}a`, overflows: true },
    { name: '700 astral characters (1400 units)', value: astral(700), overflows: true },
    { name: 'the empty text', value: '', overflows: false },
  ])('$name', async ({ value, overflows }) => {
    remember(value);
    // An earlier long value of the same key left an overflow behind.
    await storeCredential(KEY, remember(ascii(2000, 'o')));
    await storeCredential(KEY, value);

    if (overflows) {
      expect(host.entries.get(KEY)).toBe(MARKER);
      expect(openWithStoredKey(overflowOf(KEY)!)).toBe(value);
    } else {
      expect(host.entries.get(KEY)).toBe(value);
      expect(overflowOf(KEY)).toBeNull();
    }
    expect(await getCredential(KEY)).toBe(value);
  });
});

describe('the overflow format', () => {
  test('every encryption has its own IV: the same value stored twice gives two texts', async () => {
    const value = remember(`${ascii(1500)}é\u{1F511}`);
    await storeCredential(KEY, value);
    const first = overflowOf(KEY)!;
    await storeCredential(KEY, value);
    const second = overflowOf(KEY)!;

    expect(second).not.toBe(first);
    const [a, b] = [first, second].map((text) => Buffer.from(text, 'base64'));
    expect(a!.subarray(0, 12).equals(b!.subarray(0, 12))).toBe(false);
    // IV, ciphertext as long as the UTF-8 plaintext, tag.
    expect(a!.length).toBe(12 + Buffer.byteLength(value, 'utf8') + 16);
    expect([openWithStoredKey(first), openWithStoredKey(second)]).toEqual([value, value]);

    localStorage.setItem(`tvq_enc_${KEY}`, first);
    expect(await getCredential(KEY)).toBe(value);
  });

  test('an overflow is read when its entry in the credential store has gone', async () => {
    const value = remember(ascii(3000));
    await storeCredential(KEY, value);
    host.entries.delete(KEY);
    expect(await getCredential(KEY)).toBe(value);
  });

  test.each([
    { name: 'altered ciphertext', alter: (sealed: string) => flipByte(sealed, 12) },
    { name: 'altered tag', alter: (sealed: string) => flipByte(sealed, -1) },
    { name: 'altered IV', alter: (sealed: string) => flipByte(sealed, 0) },
    { name: 'text that is not Base64', alter: () => '%%% not base64 %%%' },
    { name: 'shorter than IV and tag', alter: (sealed: string) => sealed.slice(0, 36) },
    {
      name: 'a different key in the credential store',
      alter: (sealed: string) => {
        host.entries.set(ENC_KEY, 'ab'.repeat(32));
        return sealed;
      },
    },
    {
      name: 'the key gone from the credential store',
      alter: (sealed: string) => {
        host.entries.delete(ENC_KEY);
        return sealed;
      },
    },
  ])('$name reads as null with a warning and is kept', async ({ alter }) => {
    await storeCredential(KEY, remember(ascii(1300)));
    const tampered = alter(overflowOf(KEY)!);
    localStorage.setItem(`tvq_enc_${KEY}`, tampered);

    expect(await getCredential(KEY)).toBeNull();
    expect(warnings()).toEqual([
      expect.stringMatching(/^\[credentials\] Failed to decrypt AUTH_TOKEN: /),
    ]);
    expect(overflowOf(KEY)).toBe(tampered);
    // A missing key is created on the spot, so the next long value can be stored.
    expect(host.entries.get(ENC_KEY)).toMatch(/^[0-9a-f]{64}$/);
  });
});

describe('a store that fails leaves the previous value readable', () => {
  const refused =
    'Failed to store credential: Platform secure storage failure: the collection is locked';
  const writes = (key: string, value?: string) => (call: Call) =>
    call.command === 'store_credential' &&
    call.args.key === key &&
    (value === undefined || call.args.value === value);
  const readsOverflowKey = (call: Call) =>
    call.command === 'get_credential' && call.args.key === ENC_KEY;

  test.each([
    { name: 'short value, write refused', previous: 'short', value: 'short', fail: writes(KEY) },
    {
      name: 'long value, overflow key unreadable',
      previous: 'short',
      value: 'long',
      fail: readsOverflowKey,
    },
    {
      name: 'long value, overflow key not created',
      previous: 'none',
      value: 'long',
      fail: writes(ENC_KEY),
    },
    {
      name: 'long value, marker write refused over a short value',
      previous: 'short',
      value: 'long',
      fail: writes(KEY, MARKER),
    },
    {
      name: 'long value, marker write refused over a long value',
      previous: 'long',
      value: 'long',
      fail: writes(KEY, MARKER),
    },
    {
      name: 'long value, marker write refused with nothing before',
      previous: 'none',
      value: 'long',
      fail: writes(KEY, MARKER),
    },
  ] as const)('$name', async ({ previous, value, fail }) => {
    const before = {
      none: null,
      short: remember('old-Secr3t-value'),
      long: remember(ascii(1400, 'p')),
    }[previous];
    if (before !== null) await storeCredential(KEY, before);
    const overflowBefore = overflowOf(KEY);

    host.state.before = (call) => {
      if (fail(call)) throw refused;
    };
    const next = remember(value === 'short' ? 'new-Secr3t-value' : ascii(1400, 'n'));
    await expect(storeCredential(KEY, next)).rejects.toBe(refused);
    host.state.before = null;

    expect(await getCredential(KEY)).toBe(before);
    expect(overflowOf(KEY)).toBe(overflowBefore);
  });
});

describe('two windows creating the overflow key at the same moment', () => {
  test('both values stay readable', async () => {
    // Both windows find no key: the first two reads of it are answered only once both are asked.
    let release: () => void = () => {};
    const bothAsked = new Promise<void>((resolve) => (release = resolve));
    let reads = 0;
    host.state.before = async ({ command, args }) => {
      if (command !== 'get_credential' || args.key !== ENC_KEY || reads >= 2) return;
      if (++reads === 2) release();
      await bothAsked;
    };
    const first = remember(ascii(1500, 'a'));
    const second = remember(ascii(1500, 'b'));

    await Promise.all([
      storeCredential('ID_TOKEN', first),
      storeCredential('REFRESH_TOKEN', second),
    ]);

    expect(reads).toBe(2);
    expect(await getCredential('ID_TOKEN')).toBe(first);
    expect(await getCredential('REFRESH_TOKEN')).toBe(second);
    expect(warnings()).toEqual([]);
  });
});

describe('deleting and reading', () => {
  test('deleting removes the entry and its overflow; deleting again succeeds', async () => {
    await storeCredential(KEY, remember(ascii(1300)));
    await deleteCredential(KEY);
    expect(host.entries.has(KEY)).toBe(false);
    expect(overflowOf(KEY)).toBeNull();
    expect(await getCredential(KEY)).toBeNull();
    await expect(deleteCredential(KEY)).resolves.toBeUndefined();
  });

  test('a refused delete rejects with the host text and keeps the overflow', async () => {
    await storeCredential(KEY, remember(ascii(1300)));
    const sealed = overflowOf(KEY);
    const failure = 'Failed to delete credential: Platform secure storage failure: locked';
    host.state.before = ({ command }) => {
      if (command === 'delete_credential') throw failure;
    };
    await expect(deleteCredential(KEY)).rejects.toBe(failure);
    expect(overflowOf(KEY)).toBe(sealed);
  });

  test.each([
    { name: 'a stored value', stored: 'sk-live-Z9x2', readFails: false, expected: 'sk-live-Z9x2' },
    { name: 'no entry', stored: null, readFails: false, expected: '' },
    { name: 'an unreadable store', stored: 'sk-live-Z9x2', readFails: true, expected: '' },
  ])('getCredentialOrEmpty: $name', async ({ stored, readFails, expected }) => {
    if (stored !== null) await storeCredential('TARVO_API_KEY', remember(stored));
    const failure = 'Failed to read credential: Platform secure storage failure: locked';
    if (readFails) {
      host.state.before = () => {
        throw failure;
      };
      await expect(getCredential('TARVO_API_KEY')).rejects.toBe(failure);
    }
    expect(await getCredentialOrEmpty('TARVO_API_KEY')).toBe(expected);
  });
});
