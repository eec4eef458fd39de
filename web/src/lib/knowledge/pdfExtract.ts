// The text of a PDF file for the knowledge base: the pages' text, page after page, held to a page
// and a character limit, with a note when either cut the text short.
import { loadPdfLibrary, type PdfLibrary, type PdfLoadingTask, type PdfDocument } from './pdfLibrary';

export const PDF_PAGE_LIMIT = 300;
export const PDF_TEXT_LIMIT = 4_500_000;
export const PDF_OPEN_TIMEOUT_MS = 30_000;
export const PDF_TIMEOUT_MESSAGE = 'PDF parsing timed out — pdfjs worker may be misconfigured';

function openWithin(task: PdfLoadingTask, ms: number): Promise<PdfDocument> {
  return new Promise<PdfDocument>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(PDF_TIMEOUT_MESSAGE)), ms);
    task.promise.then(
      (doc) => {
        clearTimeout(timer);
        resolve(doc);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  });
}

function release(what: () => unknown): void {
  try {
    void Promise.resolve(what()).catch(() => undefined);
  } catch {
    // Releasing is best effort; the text is already read or the failure already known.
  }
}

function pageText(items: readonly { str?: unknown }[]): string {
  return items
    .map((item) => (typeof item.str === 'string' ? item.str : ''))
    .join(' ')
    .replace(/\s+/g, ' ')
    .trim();
}

// Rejects when the document cannot be opened, or not within the time-out.
export async function extractTextFromPdf(
  bytes: Uint8Array,
  library?: PdfLibrary,
): Promise<string> {
  const pdf = library ?? (await loadPdfLibrary());
  const task = pdf.getDocument({ data: bytes });
  let doc: PdfDocument;
  try {
    doc = await openWithin(task, PDF_OPEN_TIMEOUT_MS);
  } catch (error) {
    release(() => task.destroy());
    throw error;
  }

  try {
    const pages: string[] = [];
    let used = 0;
    let cutAtCharacters = false;
    const last = Math.min(doc.numPages, PDF_PAGE_LIMIT);
    for (let number = 1; number <= last; ++number) {
      const page = await doc.getPage(number);
      let text: string;
      try {
        text = pageText((await page.getTextContent()).items);
      } finally {
        release(() => page.cleanup());
      }
      if (text === '') continue;
      if (used + text.length <= PDF_TEXT_LIMIT) {
        pages.push(text);
        used += text.length + 2;
        continue;
      }
      // The two characters counted for a page's separator can take the used length past the
      // limit, leaving no room at all.
      const room = Math.max(0, PDF_TEXT_LIMIT - used);
      if (room > 0) pages.push(text.slice(0, room));
      cutAtCharacters = true;
      break;
    }

    let result = pages.join('\n\n');
    if (doc.numPages > PDF_PAGE_LIMIT) {
      result += `\n\n[Extraction truncated at ${PDF_PAGE_LIMIT} pages; source PDF has more.]`;
    } else if (cutAtCharacters) {
      result += `\n\n[Extraction truncated at ${PDF_TEXT_LIMIT.toLocaleString()} characters.]`;
    }
    return result;
  } finally {
    release(() => doc.destroy());
  }
}
