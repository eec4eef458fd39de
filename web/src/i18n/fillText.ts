// Fills a dictionary text's placeholders, written "{name}" or "${name}", with plain text.
const PLACEHOLDER = /\$?\{(\w+)\}/g;

export function fillText(template: string, values: Readonly<Record<string, string | number>>): string {
  return template.replace(PLACEHOLDER, (whole, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : whole,
  );
}

// A dictionary text cut at its placeholders: the text before the first, the first placeholder's
// name, the text up to the next, and so on; the texts are at the even places.
export function placeholderParts(template: string): string[] {
  return template.split(PLACEHOLDER);
}
