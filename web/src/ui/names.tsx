// Names that come from outside — file names, conversation titles, a profile's name — shown so that
// they cannot change how the text around them reads. Each is isolated from its surroundings (a
// <bdi> element, or first-strong and pop isolates inside a text), so a right-to-left override
// inside it cannot reorder what follows. In a file name the bidirectional controls and the
// zero-width characters are shown as visible escapes besides: "‹img›‮gnp.exe" must not read as
// "‹img›exe.png". A value far longer than any real name is cut for display. The stored values stay
// as they are; only what is shown changes.
import { placeholderParts } from '../i18n/fillText';

// Embeddings, overrides, isolates and marks, and the Arabic letter mark.
const BIDI_CONTROLS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/gu;
// Zero-width spaces and joiners, the word joiner, invisible operators and the byte-order mark.
const ZERO_WIDTH = /[\u180e\u200b-\u200d\u2060-\u2064\ufeff]/gu;

const escaped = (char: string) => `[U+${(char.codePointAt(0) ?? 0).toString(16).toUpperCase().padStart(4, '0')}]`;

// A file name with its invisible and direction-changing characters written out.
export function visibleFileName(name: string): string {
  return name.replace(BIDI_CONTROLS, escaped).replace(ZERO_WIDTH, escaped);
}

// The most of one name that is shown. A title, a model's or a provider's name, a version or an
// address longer than this is cut, with an ellipsis: laying out a single text of a hundred
// thousand characters, even in a line that shows forty of them, holds the page for a second.
export const SHOWN_NAME_LIMIT = 300;

export function shownName(name: string): string {
  if (name.length <= SHOWN_NAME_LIMIT) return name;
  const code = name.charCodeAt(SHOWN_NAME_LIMIT - 1);
  // Not between the two halves of a surrogate pair.
  const end = code >= 0xd800 && code <= 0xdbff ? SHOWN_NAME_LIMIT - 1 : SHOWN_NAME_LIMIT;
  return `${name.slice(0, end)}…`;
}

const FIRST_STRONG_ISOLATE = '\u2068';
const POP_DIRECTIONAL_ISOLATE = '\u2069';

// For names that go into a composed text (a message line, a title attribute).
export function isolatedName(name: string): string {
  return `${FIRST_STRONG_ISOLATE}${shownName(name)}${POP_DIRECTIONAL_ISOLATE}`;
}

export function isolatedFileName(name: string): string {
  return isolatedName(visibleFileName(name));
}

export function Name(props: { text: string }) {
  return <bdi>{shownName(props.text)}</bdi>;
}

export function FileName(props: { name: string }) {
  return <bdi>{shownName(visibleFileName(props.name))}</bdi>;
}

// A dictionary text whose placeholders are filled with names from outside, each one isolated
// (as `Name` shows it), so none can pull the program's own words around it into its direction.
export function NamedText(props: { text: string; names: Readonly<Record<string, string>> }) {
  const { names } = props;
  return placeholderParts(props.text).map((part, index) => {
    if (index % 2 === 0) return part;
    return Object.hasOwn(names, part) ? <Name key={index} text={names[part] ?? ''} /> : `{${part}}`;
  });
}
