// The file commands driven from the real window, as a page would: the readers refuse the user's
// secrets, a name that is not UTF-8 is listed as a text that leads back to that very file, and an
// answer is never saved where it would run at the next login.
import { mkdir, readdir, readFile, symlink, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { createProfile, launchApp, type Profile, type RunningApp } from '../harness/app';
import { inPage, SIGNED_OUT_SCREEN_TEXT, waitForRootText } from '../harness/page';

interface Outcome {
  ok: boolean;
  value: unknown;
}

// U+FFFD, which marks an escaped byte in the paths the host answers.
const FFFD = '\uFFFD';

describe('file commands from the page', () => {
  let profile: Profile;
  let app: RunningApp;

  function invoke(command: string, args: Record<string, unknown>): Promise<Outcome> {
    return inPage<Outcome>(
      app.session,
      `const [command, commandArgs] = args;
       return call(command, commandArgs).then(
         (value) => ({ ok: true, value }),
         (error) => ({ ok: false, value: String(error?.message ?? error) }));`,
      [command, args],
    );
  }

  beforeAll(async () => {
    profile = await createProfile();
    await mkdir(join(profile.home, '.ssh'), { recursive: true });
    await writeFile(join(profile.home, '.ssh', 'config.json'), '{"key": "secret"}');
    await mkdir(join(profile.home, 'docs'), { recursive: true });
    await writeFile(join(profile.home, 'docs', 'notes.txt'), 'notes');
    await symlink('../.ssh/config.json', join(profile.home, 'docs', 'pasted.json'));
    const names = join(profile.root, 'names');
    await mkdir(names);
    await writeFile(Buffer.concat([Buffer.from(`${names}/a`), Buffer.from([0xff]), Buffer.from('.txt')]), 'byte');
    await writeFile(join(names, `a${FFFD}.txt`), 'marker');
    app = await launchApp({ profile, name: 'fileGuards' });
    await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
  });

  afterAll(async () => {
    await app?.stop();
    await profile?.remove();
  });

  test('the readers refuse the secrets a pasted path names and read documents', async () => {
    for (const command of ['read_file_content', 'read_text_file_for_chat', 'read_file_bytes']) {
      for (const path of [join(profile.home, '.ssh', 'config.json'), join(profile.home, 'docs', 'pasted.json')]) {
        expect(await invoke(command, { path })).toEqual({
          ok: false,
          value: `Path is in the system-protected list: ${path}`,
        });
      }
    }
    expect(await invoke('read_file_content', { path: join(profile.home, 'docs', 'notes.txt') })).toEqual({
      ok: true,
      value: 'notes',
    });
  });

  test('two names a lossy listing showed alike stay distinct, and deleting one keeps the other', async () => {
    const names = join(profile.root, 'names');
    const listed = await invoke('fs_list_directory', { path: names });
    expect(listed.ok).toBe(true);
    const paths = (listed.value as { path: string }[]).map((entry) => entry.path).sort();
    const byteName = `${names}/a${FFFD}FF.txt`;
    const markerName = `${names}/a${FFFD}EF${FFFD}BF${FFFD}BD.txt`;
    expect(paths).toEqual([markerName, byteName].sort());

    // The old lossy form names neither file.
    expect(await invoke('fs_delete_path', { path: `${names}/a${FFFD}.txt` })).toEqual({
      ok: false,
      value: `Invalid byte escape in path: ${names}/a${FFFD}.txt`,
    });
    expect(await invoke('fs_delete_path', { path: byteName })).toEqual({ ok: true, value: null });
    // Node shows a name that is not UTF-8 lossily as well: compare the bytes.
    expect(await readdir(names, { encoding: 'buffer' })).toEqual([Buffer.from(`a${FFFD}.txt`)]);
    expect(await readFile(join(names, `a${FFFD}.txt`), 'utf8')).toBe('marker');
  });

  test('an answer is not saved where it would run at the next login', async () => {
    const path = join(profile.configHome, 'autostart', 'x.desktop');
    expect(await invoke('write_text_file_with_dirs', { path, contents: '[Desktop Entry]\nExec=true\n' })).toEqual({
      ok: false,
      value: `Refusing to write into system path: ${path}`,
    });
    expect(await readdir(profile.configHome)).not.toContain('autostart');
  });
});
