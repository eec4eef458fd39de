// Names that come from outside — file names, conversation titles, a profile's name — shown so that
// they cannot change how the text around them reads. Each is isolated from its surroundings (a
// <bdi> element, or first-strong and pop isolates inside a text), so a right-to-left override
// inside it cannot reorder what follows. In a file name the bidirectional controls and the
// zero-width characters are shown as visible escapes besides: "‹img›‮gnp.exe" must not read as
// "‹img›exe.png". The stored values stay as they are; only what is shown changes.

// Embeddings, overrides, isolates and marks, and the Arabic letter mark.
const BIDI_CONTROLS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/gu;
// Zero-width spaces and joiners, the word joiner, invisible operators and the byte-order mark.
const ZERO_WIDTH = /[\u180e\u200b-\u200d\u2060-\u2064\ufeff]/gu;

const escaped = (char: string) => `[U+${(char.codePointAt(0) ?? 0).toString(16).toUpperCase().padStart(4, '0')}]`;

// A file name with its invisible and direction-changing characters written out.
export function visibleFileName(name: string): string {
  return name.replace(BIDI_CONTROLS, escaped).replace(ZERO_WIDTH, escaped);
}

const FIRST_STRONG_ISOLATE = '\u2068';
const POP_DIRECTIONAL_ISOLATE = '\u2069';

// For names that go into a composed text (a message line, a title attribute).
export function isolatedName(name: string): string {
  return `${FIRST_STRONG_ISOLATE}${name}${POP_DIRECTIONAL_ISOLATE}`;
}

export function isolatedFileName(name: string): string {
  return isolatedName(visibleFileName(name));
}

export function Name(props: { text: string }) {
  return <bdi>{props.text}</bdi>;
}

export function FileName(props: { name: string }) {
  return <bdi>{visibleFileName(props.name)}</bdi>;
}
