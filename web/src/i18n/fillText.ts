// Fills a dictionary text's placeholders, written "{name}" or "${name}", with plain text.
export function fillText(template: string, values: Readonly<Record<string, string | number>>): string {
  return template.replace(/\$?\{(\w+)\}/g, (whole, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : whole,
  );
}
