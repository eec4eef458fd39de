import { describe, expect, test } from 'vitest';
import { bearer, useDevServices } from './support';

const r = useDevServices();
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
const PDF = Buffer.from(
  '%PDF-1.4\n1 0 obj << /Length 60 >>\nstream\nBT /F1 12 Tf 72 720 Td (Quarterly \\(draft\\)) Tj ET\nBT (Second line) Tj ET\nendstream\nendobj\n%%EOF\n',
  'latin1',
);

function multipart(filename: string, data: Buffer, name = 'file') {
  const boundary = '----tvq-test-boundary';
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"; filename="${filename}"\r\n\r\n`),
    data,
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  return { body, type: `multipart/form-data; boundary=${boundary}` };
}

async function upload(filename: string, data: Buffer, token: string | null, name = 'file') {
  const { body, type } = multipart(filename, data, name);
  return r.portal('/api/ai/attachments', {
    method: 'POST',
    headers: { 'Content-Type': type, ...(token === null ? {} : bearer(token)) },
    body,
  });
}

describe('POST /api/ai/attachments', () => {
  test.each([
    ['a text file', 'notes.md', Buffer.from('# Notes\nline two'), { kind: 'text', text: '# Notes\nline two' }],
    ['a PDF', 'report.pdf', PDF, { kind: 'pdf', text: 'Quarterly (draft)\nSecond line' }],
    ['an image by name', 'photo.jpg', Buffer.from('not really'), { kind: 'image', text: '' }],
    ['an image by its bytes', 'scan.bin', PNG, { kind: 'image', text: '' }],
    ['an unknown kind', 'archive.zip', Buffer.from('PK'), { kind: 'error' }],
  ])('%s', async (_name, filename, data, answer) => {
    const token = (await r.control.tokens()).access_token;
    const res = await upload(filename, data, token);
    expect(res.status).toBe(200);
    expect(res.json()).toMatchObject(answer);
  });

  test('the error switch fails every conversion; no token is 401; no file part is 400', async () => {
    const token = (await r.control.tokens()).access_token;
    expect((await upload('notes.md', Buffer.from('x'), null)).status).toBe(401);
    expect((await upload('notes.md', Buffer.from('x'), token, 'other')).status).toBe(400);
    await r.control.settings({ attachments: 'error' });
    const res = await upload('notes.md', Buffer.from('x'), token);
    expect(res.json()).toMatchObject({ kind: 'error' });
  });

  test('takes a file of 10 MiB', async () => {
    const token = (await r.control.tokens()).access_token;
    const res = await upload('big.txt', Buffer.alloc(10485760, 0x61), token);
    expect(res.status).toBe(200);
    expect(res.json<{ text: string }>().text).toHaveLength(10485760);
  });
});
