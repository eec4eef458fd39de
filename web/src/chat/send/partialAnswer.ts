// The answer's text in the database while it streams, so that a crash or a killed process loses at
// most about a second of what was on screen. Each write holds what the row must say if the program
// ends before the answer does: the text shown so far followed by the lost-connection notice. The
// finished answer replaces it. These writes are local only: nothing of a partial answer goes to the
// portal before the answer ends.
import type { Message } from '../../lib/chatTypes';
import { writeMessageLocal } from '../../lib/persistence/messages';
import { StrippedText } from '../streamedText';
import { errorText } from '../../lib/auth/authProtocol';

export const PARTIAL_WRITE_MS = 1000;

// The text of an answer cut short: what was shown, then the notice, as a cut stream shows it.
export function unfinishedText(shown: string, notice: string): string {
  return shown.trim() === '' ? notice : `${shown}\n\n${notice}`;
}

export class PartialAnswerWriter {
  private readonly stripped = new StrippedText();
  private writing: Promise<void> | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastWriteAt = -Infinity;
  private writtenContent: string | null = null;
  private row: string | null = null;
  private stopped = false;

  constructor(
    private readonly answer: Message,
    private readonly notice: string,
  ) {}

  // The answer's text changed (or the stream began): written at once when the last write is a
  // second old, else when it will be.
  changed(): void {
    if (this.stopped || this.timer !== null || this.writing !== null) return;
    const wait = this.lastWriteAt + PARTIAL_WRITE_MS - Date.now();
    if (wait <= 0) this.write();
    else this.timer = setTimeout(() => {
      this.timer = null;
      this.write();
    }, wait);
  }

  // Whether a message's text is what the database holds for the answer: the empty placeholder or
  // the last partial row.
  isStoredText(content: string): boolean {
    return content === '' || content === this.row;
  }

  // No further writes; resolves once a write under way has landed, so the finished answer is
  // written after it and not overwritten by it.
  async stop(): Promise<void> {
    this.stopped = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    await this.writing;
  }

  private write(): void {
    const content = this.answer.content;
    if (this.stopped || content === this.writtenContent) return;
    this.writtenContent = content;
    this.lastWriteAt = Date.now();
    this.row = unfinishedText(this.stripped.update(content).text, this.notice);
    this.writing = writeMessageLocal({ ...this.answer, content: this.row })
      .catch((error: unknown) => console.warn('[InputBar] partial answer write failed:', errorText(error)))
      .finally(() => {
        this.writing = null;
        // Text that arrived during the write is written a second after the last one.
        if (this.answer.content !== this.writtenContent) this.changed();
      });
  }
}
