// What the host tells about a path, and its writer that creates missing folders. A refused or
// failed call rejects with the host's text.
import { invoke } from './core';

export interface FileInfo {
  path: string;
  exists: boolean;
  isDir: boolean;
  isFile: boolean;
  size: number;
}

export async function fileInfo(path: string): Promise<FileInfo> {
  const answer = await invoke<unknown>('fs_get_info', { path });
  if (typeof answer !== 'object' || answer === null) throw 'fs_get_info: malformed answer';
  const info = answer as Record<string, unknown>;
  if (typeof info.exists !== 'boolean') throw 'fs_get_info: malformed answer';
  return {
    path: typeof info.path === 'string' ? info.path : path,
    exists: info.exists,
    isDir: info.is_dir === true,
    isFile: info.is_file === true,
    size: typeof info.size === 'number' ? info.size : 0,
  };
}

// Writes the whole text, creating the file's missing folders; refuses the system's own folders.
export async function writeTextFileWithDirs(path: string, contents: string): Promise<void> {
  await invoke<unknown>('write_text_file_with_dirs', { path, contents });
}

// Standard Base64 of the bytes, built in slices so no argument list grows with the file.
export function base64OfBytes(bytes: Uint8Array): string {
  let binary = '';
  const slice = 0x8000;
  for (let i = 0; i < bytes.length; i += slice) {
    binary += String.fromCharCode(...bytes.subarray(i, i + slice));
  }
  return btoa(binary);
}

// Writes the bytes, replacing the file; refuses what the host's write guards refuse. The bytes
// travel as Base64 text, the host's compact form of `contents`.
export async function writeBinaryFile(path: string, bytes: Uint8Array): Promise<void> {
  await invoke<unknown>('write_binary_file', { path, contents: base64OfBytes(bytes) });
}

// Writes the whole text, replacing the file; the missing folders are not made.
export async function writeTextFile(path: string, contents: string): Promise<void> {
  await invoke<unknown>('write_text_file', { path, contents });
}
