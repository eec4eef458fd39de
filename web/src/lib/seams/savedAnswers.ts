// Hand-over point for saving an answer to a file that the prompt names ("save this to C:\notes").
// The chat send hands every prompt to `noteSaveIntent` when it starts and every finished answer,
// as received, to `saveAnswerToPath`. Until the saved-answers service registers itself with
// `setSavedAnswers`, prompts are not examined and nothing is written.

export interface SavedAnswers {
  // Remembers the prompt's save intent, if it has one, for the next finished answer.
  noteSaveIntent(prompt: string): void;
  // Writes the answer where the remembered intent says and forgets the intent; never rejects.
  saveAnswerToPath(answer: string): Promise<void>;
}

const notWired: SavedAnswers = {
  noteSaveIntent: () => {},
  saveAnswerToPath: async () => {},
};

let current: SavedAnswers = notWired;

export function setSavedAnswers(service: SavedAnswers | null): void {
  current = service ?? notWired;
}

export function savedAnswers(): SavedAnswers {
  return current;
}
