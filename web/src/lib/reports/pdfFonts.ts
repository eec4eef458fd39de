// The font of the PDF reports: Liberation Sans in its three styles, which has Helvetica's metrics
// and, unlike the standard Helvetica encoding of PDF readers, every character the reports print
// ("CO₂", "m²", "æøå"). Compiled into this module's own chunk, which loads only when a report is
// written.
import bold from 'report-fonts/LiberationSans-Bold.ttf?inline';
import italic from 'report-fonts/LiberationSans-Italic.ttf?inline';
import regular from 'report-fonts/LiberationSans-Regular.ttf?inline';

export interface PdfFontFiles {
  normal: string;
  bold: string;
  italic: string;
}

// The Base64 text of a data address.
function base64Of(dataUrl: string): string {
  return dataUrl.slice(dataUrl.indexOf(',') + 1);
}

export const REPORT_FONT_FILES: PdfFontFiles = {
  normal: base64Of(regular),
  bold: base64Of(bold),
  italic: base64Of(italic),
};
