// One signed-in user for a whole file: the stand-ins started, the user signed in through the
// scripted browser and past the get-started step, on the chat page; at the end the session's
// secrets forgotten, the program ended and the stand-ins closed.
import { afterAll, beforeAll } from 'vitest';
import {
  endFileRun,
  startSignedInRun,
  type AccountRun,
  type AccountRunOptions,
} from './account';
import { waitForPath } from './page';
import { startStandIns, type StandIns } from './standins';

export interface SignedInFile {
  // Both are set once the file's beforeAll has run.
  standIns: StandIns;
  run: AccountRun;
}

export function useSignedInRun(options: AccountRunOptions): SignedInFile {
  const file = {} as SignedInFile;
  beforeAll(async () => {
    file.standIns = await startStandIns();
    file.run = await startSignedInRun(file.standIns, options);
    await waitForPath(file.run.app.session, '/chat');
  });
  afterAll(() => endFileRun(file.run, file.standIns));
  return file;
}
