// The window's knowledge documents: a mirror of the signed-in user's `knowledge_docs` rows,
// newest first, and the pinned context the chat sends with every request. Not persisted: the
// database is the record. Every action changes memory first and then the database; a database
// failure rejects the action and leaves the two apart until the next `loadDocuments`.
import { create } from 'zustand';
import type { FileFailure, PageFailure } from '../lib/knowledge/knowledgeImport';
import { buildPinnedContent } from '../lib/knowledge/knowledgeText';
import {
  deleteKnowledgeDoc,
  loadKnowledgeDocs,
  saveKnowledgeDoc,
  toggleKnowledgeDocPinned,
  type KnowledgeDoc,
} from '../lib/persistence/knowledgeDocs';

export type { KnowledgeDoc };

export interface KnowledgeState {
  // Newest first as loaded; new documents go in front.
  documents: KnowledgeDoc[];
  isLoading: boolean;
}

// One file that was not added: a dictionary key, or the text of a failed insert.
export type FileImportFailure =
  | { name: string; reason: FileFailure }
  | { name: string; saveError: string };

export interface FileImportReport {
  added: number;
  failures: FileImportFailure[];
}

export type UrlImportReport =
  | { status: 'empty' }
  | { status: 'added'; truncated: boolean }
  | { status: 'failed'; reason: PageFailure; detail?: string }
  // The page was read and is in the list, but its insert failed.
  | { status: 'saveFailed'; error: string };

export interface KnowledgeActions {
  // Never rejects: a failure is logged and the previous list stays.
  loadDocuments(): Promise<void>;
  addDocument(doc: KnowledgeDoc): Promise<void>;
  removeDocument(id: string): Promise<void>;
  togglePinned(id: string): Promise<void>;
  getPinnedContent(): string;
  resetForLogout(): void;
  // Asks for files in the native dialog and adds those that can be read, in the order chosen;
  // null when nothing was chosen.
  importFiles(): Promise<FileImportReport | null>;
  // Adds the page at `field` (trimmed).
  importUrl(field: string): Promise<UrlImportReport>;
}

export type KnowledgeStore = KnowledgeState & KnowledgeActions;

// Reading files, PDFs and web pages is a module of its own, loaded by the first import: no first
// screen needs it.
const importer = () => import('../lib/knowledge/knowledgeImport');

export function initialKnowledgeState(): KnowledgeState {
  return { documents: [], isLoading: false };
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function newDocument(filename: string, content: string): KnowledgeDoc {
  return {
    id: crypto.randomUUID(),
    filename,
    content,
    pinned: false,
    createdAt: new Date().toISOString(),
  };
}

export const useKnowledgeStore = create<KnowledgeStore>()((set, get) => {
  // Counts loads and resets: a load whose answer arrives after a later load or a sign-out started
  // leaves the list alone, so a late answer never refills the store of a signed-out user.
  let generation = 0;

  return {
    ...initialKnowledgeState(),

    loadDocuments: async () => {
      const mine = ++generation;
      set({ isLoading: true });
      try {
        const rows = await loadKnowledgeDocs();
        if (mine !== generation) return;
        set({
          documents: rows.map((row) => ({
            id: row.id,
            filename: row.filename,
            content: row.content,
            pinned: row.pinned === 1,
            createdAt: row.created_at,
          })),
        });
      } catch (error) {
        console.warn('Failed to load knowledge docs:', error);
      } finally {
        if (mine === generation) set({ isLoading: false });
      }
    },

    addDocument: async (doc) => {
      set((s) => ({ documents: [doc, ...s.documents] }));
      await saveKnowledgeDoc(doc);
    },

    removeDocument: async (id) => {
      set((s) => ({ documents: s.documents.filter((doc) => doc.id !== id) }));
      await deleteKnowledgeDoc(id);
    },

    togglePinned: async (id) => {
      set((s) => ({
        documents: s.documents.map((doc) => (doc.id === id ? { ...doc, pinned: !doc.pinned } : doc)),
      }));
      await toggleKnowledgeDocPinned(id);
    },

    getPinnedContent: () => buildPinnedContent(get().documents),

    resetForLogout: () => {
      ++generation;
      set(initialKnowledgeState());
    },

    importFiles: async () => {
      const { chooseDocumentFiles, readDocumentFile } = await importer();
      const paths = await chooseDocumentFiles();
      if (!paths) return null;
      const report: FileImportReport = { added: 0, failures: [] };
      for (const path of paths) {
        const read = await readDocumentFile(path);
        if (!read.ok) {
          report.failures.push({ name: read.name, reason: read.reason });
          continue;
        }
        try {
          await get().addDocument(newDocument(read.name, read.text));
          report.added += 1;
        } catch (error) {
          // The document is listed but not stored: the user must learn it is not kept.
          console.warn('[knowledge] Failed to store document:', read.name, error);
          report.failures.push({ name: read.name, saveError: errorText(error) });
        }
      }
      return report;
    },

    importUrl: async (field) => {
      const url = field.trim();
      if (url === '') return { status: 'empty' };
      const { readWebPage } = await importer();
      const page = await readWebPage(url);
      if (!page.ok) return { status: 'failed', reason: page.reason, detail: page.detail };
      try {
        await get().addDocument(newDocument(url, page.text));
      } catch (error) {
        console.warn('[knowledge] Failed to store document:', url, error);
        return { status: 'saveFailed', error: errorText(error) };
      }
      return { status: 'added', truncated: page.truncated };
    },
  };
});
