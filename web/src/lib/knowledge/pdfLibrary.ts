// The PDF library that reads the text of imported PDF files. It and its worker (a module worker
// served from the embedded assets, so its script hash is in the page's policy) are loaded on first
// use only; every document gets its own worker, which ends when the document is released. The
// types name only what the text extraction uses.

export interface PdfTextItem {
  // Absent on marked-content items, which carry no text.
  str?: unknown;
  [other: string]: unknown;
}

export interface PdfPage {
  getTextContent(): Promise<{ items: readonly PdfTextItem[] }>;
  // Releases the page's resources.
  cleanup(): unknown;
}

export interface PdfDocument {
  numPages: number;
  getPage(pageNumber: number): Promise<PdfPage>;
  destroy(): unknown;
}

export interface PdfLoadingTask {
  promise: Promise<PdfDocument>;
  destroy(): unknown;
}

export interface PdfLibrary {
  getDocument(source: { data: Uint8Array }): PdfLoadingTask;
}

let loading: Promise<PdfLibrary> | null = null;

type PdfJs = typeof import('pdfjs-dist');
type PdfJsPage = Awaited<ReturnType<Awaited<ReturnType<PdfJs['getDocument']>['promise']>['getPage']>>;

// The page's text items, read from the library's text stream with a reader: the web view's
// streams cannot be walked with `for await`, which the library's own getTextContent does.
async function readTextContent(page: PdfJsPage): Promise<{ items: PdfTextItem[] }> {
  const reader = page.streamTextContent().getReader();
  const items: PdfTextItem[] = [];
  for (;;) {
    const { done, value } = (await reader.read()) as { done: boolean; value?: { items?: PdfTextItem[] } };
    if (done) break;
    for (const item of value?.items ?? []) items.push(item);
  }
  return { items };
}

async function importLibrary(): Promise<PdfLibrary> {
  const [pdfjs, worker] = await Promise.all([
    import('pdfjs-dist'),
    import('pdfjs-dist/build/pdf.worker.min.mjs?url'),
  ]);
  pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
  return {
    getDocument: ({ data }) => {
      // Text only: no script evaluation (the policy forbids it) and nothing fetched besides the
      // bytes.
      const task = pdfjs.getDocument({ data, isEvalSupported: false, disableAutoFetch: true, disableStream: true });
      return {
        promise: task.promise.then((doc) => ({
          numPages: doc.numPages,
          getPage: async (pageNumber: number) => {
            const page = await doc.getPage(pageNumber);
            return { getTextContent: () => readTextContent(page), cleanup: () => page.cleanup() };
          },
          destroy: () => doc.destroy(),
        })),
        destroy: () => task.destroy(),
      };
    },
  };
}

// A failed load is tried again at the next call.
export function loadPdfLibrary(): Promise<PdfLibrary> {
  loading ??= importLibrary().catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}
