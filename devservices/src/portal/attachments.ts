// The portal's document conversion for chat attachments: POST "/api/ai/attachments" with one
// multipart part "file" answers {kind, text}. Text-like files come back as their text, a PDF as
// the text of its (uncompressed) page content, images as kind "image" without text, and anything
// else as kind "error". The `attachments` switch makes every upload answer kind "error".
import type { Env } from '../env';
import { BadRequest, headerValue, json, Router, type Ctx, type Reply } from '../http';
import { requireUser } from './account';

export const ATTACHMENTS_PATH = '/api/ai/attachments';

const TEXT_EXTENSIONS = new Set(['txt', 'md', 'csv', 'json', 'log', 'xml', 'html', 'yaml', 'yml', 'docx']);
const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp']);

export interface UploadedFile {
  filename: string;
  data: Buffer;
}

/** The part named "file" of a multipart/form-data body; BadRequest when there is none. */
export function multipartFile(ctx: Ctx): UploadedFile {
  const type = headerValue(ctx.headers, 'content-type');
  const boundary = /^multipart\/form-data;.*\bboundary="?([^";]+)"?/i.exec(type)?.[1];
  if (boundary === undefined) throw new BadRequest('Content-Type must be multipart/form-data');
  const delimiter = Buffer.from(`--${boundary}`);
  let at = ctx.body.indexOf(delimiter);
  while (at !== -1) {
    const start = at + delimiter.length;
    const next = ctx.body.indexOf(delimiter, start);
    if (next === -1) break;
    const part = ctx.body.subarray(start, next);
    const headEnd = part.indexOf('\r\n\r\n');
    if (headEnd !== -1) {
      const head = part.subarray(0, headEnd).toString('utf8');
      const disposition = /content-disposition:([^\r\n]*)/i.exec(head)?.[1] ?? '';
      if (/\bname="file"/i.test(disposition)) {
        const filename = /\bfilename="([^"]*)"/i.exec(disposition)?.[1] ?? '';
        // The part ends with the line break before the next delimiter.
        return { filename, data: part.subarray(headEnd + 4, part.length - 2) };
      }
    }
    at = next;
  }
  throw new BadRequest('multipart body has no part named "file"');
}

/** The text shown by the text operators of a PDF's uncompressed content streams. */
export function pdfText(data: Buffer): string {
  const source = data.toString('latin1');
  const lines: string[] = [];
  for (const m of source.matchAll(/\(((?:\\.|[^\\)])*)\)\s*Tj/g)) {
    lines.push((m[1] ?? '').replace(/\\([()\\])/g, '$1'));
  }
  return lines.join('\n');
}

function isImage(name: string, data: Buffer): boolean {
  const ext = extensionOf(name);
  if (IMAGE_EXTENSIONS.has(ext)) return true;
  return data.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
}

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot === -1 ? '' : name.slice(dot + 1).toLowerCase();
}

export function convert(file: UploadedFile): { kind: string; text: string } {
  if (isImage(file.filename, file.data)) return { kind: 'image', text: '' };
  if (file.data.subarray(0, 5).toString('latin1') === '%PDF-') {
    const text = pdfText(file.data);
    return text === '' ? { kind: 'error', text: 'No text found in the PDF' } : { kind: 'pdf', text };
  }
  if (TEXT_EXTENSIONS.has(extensionOf(file.filename))) {
    return { kind: 'text', text: file.data.toString('utf8') };
  }
  return { kind: 'error', text: `Unsupported file type: ${file.filename}` };
}

function attachments(env: Env, ctx: Ctx): Reply {
  const user = requireUser(env, ctx);
  if ('kind' in user) return user;
  const file = multipartFile(ctx);
  ctx.note['file'] = { filename: file.filename, bytes: file.data.length };
  if (env.state.settings.attachments === 'error') {
    return json(200, { kind: 'error', text: 'Conversion failed' });
  }
  return json(200, convert(file));
}

export function addAttachmentRoutes(router: Router, env: Env): void {
  router.add('POST', ATTACHMENTS_PATH, (ctx) => attachments(env, ctx));
}
