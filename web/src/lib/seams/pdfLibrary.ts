// Hand-over point for the PDF library that reads the text of imported PDF files, in its worker
// served from the embedded assets. The types name only what the text extraction uses. Until a
// loader is registered with `setPdfLibraryLoader`, loading rejects and a PDF cannot be read.

export interface PdfTextItem {
  // Absent on marked-content items, which carry no text.
  str?: unknown;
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

export type PdfLibraryLoader = () => Promise<PdfLibrary>;

const notWired: PdfLibraryLoader = async () => {
  throw new Error('the PDF library is not available in this build yet');
};

let loader: PdfLibraryLoader = notWired;

export function setPdfLibraryLoader(next: PdfLibraryLoader | null): void {
  loader = next ?? notWired;
}

export function loadPdfLibrary(): Promise<PdfLibrary> {
  return loader();
}
