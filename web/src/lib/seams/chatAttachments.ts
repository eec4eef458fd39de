// Hand-over point for turning files dropped on the chat page into attachments: the size limit, the
// text files read in the page and the other documents the portal converts. The chat page holds the
// list and appends what comes back, in order. Until the attachment service registers its reader
// with `setAttachmentReader`, files give no attachments.
//
// The input row has its own drop target. A drop there is handled by the input and must reach the
// page with `preventDefault()` called and without `stopPropagation()`: the page then ends its
// overlay without adding the files a second time.

export interface Attachment {
  // The file's name.
  name: string;
  // The text put in front of the next message.
  content: string;
}

export type AttachmentReader = (files: readonly File[]) => Promise<Attachment[]>;

const notWired: AttachmentReader = async () => [];

let current: AttachmentReader = notWired;

export function setAttachmentReader(reader: AttachmentReader | null): void {
  current = reader ?? notWired;
}

// The attachments of the files that are accepted, in the files' order; never rejects.
export async function readAttachments(files: readonly File[]): Promise<Attachment[]> {
  try {
    return await current(files);
  } catch (error) {
    console.warn('[ChatView] reading attachments failed:', error);
    return [];
  }
}
