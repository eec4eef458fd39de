// Norwegian texts of the knowledge base, QuickChat, the help centre, the update banner and the
// e-mail notification settings.

import type { DictionaryTree } from '../textTree';

export const knowledge: DictionaryTree['knowledge'] = {
  title: 'Kunnskapsbase',
  upload: 'Last opp dokument',
  empty: 'Ingen dokumenter ennå',
  emptyDesc: 'Last opp dokumenter og fest dem som felles kontekst i alle samtaler.',
  pin: 'Fest',
  unpin: 'Løsne – fjern fra aktiv kontekst',
  pinnedDocs: 'Festede dokumenter',
  addUrl: 'Legg til URL',
  urlPlaceholder: 'https://example.com/artikkel',
  fetching: 'Henter...',
  fetchError: 'Kunne ikke hente URL-en',
  intro:
    'Dokumentene her er referansekontekst for AI-en. Fest et dokument for å ta det med i alle samtaler.',
  pinTooltip: 'Fest = aktiv kontekst',
  supportedTypes: 'Støttet: .md, .txt, .json, .csv, .log, .pdf',
  urlHelp: 'Hent innhold fra en URL og lagre det som referanse',
  contentTruncated: 'Innholdet ble kortet ned til 50 000 tegn',
  fileTooLarge: 'Filen er for stor (maks 5 MB)',
  fileReadError: 'Kunne ikke lese filen',
  pdfNoText:
    'Fant ingen tekst å hente ut. Denne PDF-en er sannsynligvis skannet – tekstgjenkjenning (OCR) støttes ikke.',
  uploadPartial: '{ok} lastet opp, {fail} feilet:',
  nonTextualResponse:
    'URL-en ga innhold som ikke er tekst (bilde, video, binærdata). Bare HTML- eller tekstsider kan brukes som kunnskap.',
  emptyResponse: 'URL-en ga ingen lesbar tekst.',
  fromBookmarks: 'Bokmerker',
  bookmarksTooltip: 'Velg blant bokmerkene i Chrome / Edge',
  bookmarksSearchPlaceholder: 'Søk i bokmerker…',
  bookmarksEmpty: 'Fant ingen bokmerker i nettleserne.',
  bookmarksNoMatch: 'Ingen bokmerker passer søket ditt.',
  openInBrowser: 'Åpne i nettleseren',
  previewContent: 'Forhåndsvis lagret innhold',
  previewSubtitle: 'lagret tekst som AI-en ser',
  tokensSuffix: 'tokens',
  tokensPinnedTotal: '~${tokens} tokens festet (${count})',
  tokensAllTotal: '~${tokens} tokens totalt (${count})',
};

export const quickchat: DictionaryTree['quickchat'] = {
  title: 'QuickChat',
  openMain: 'Åpne i hovedvinduet',
  close: 'Lukk',
  noModels:
    'Ingen modeller er tilgjengelige. Åpne hovedappen og legg inn en API-nøkkel under Innstillinger.',
};

export const help: DictionaryTree['help'] = {
  title: 'Brukerhåndbok',
  searchPlaceholder: 'Søk i artikler og vanlige spørsmål...',
  searchNoResults: 'Ingen treff',
  faqTitle: 'Vanlige spørsmål',
  shortcutsTitle: 'Hurtigtaster',
  shortcutAltL: 'Åpne QuickChat hvor som helst (X11-økter)',
  shortcutEnter: 'Send meldingen',
  shortcutShiftEnter: 'Ny linje i meldingen',
  shortcutEsc: 'Lukk QuickChat eller en dialog',
  shortcutCtrlN: 'Ny samtale',
  shortcutCtrlNav: 'Bytt mellom hovedsidene',
  allCategories: 'Alle',
  version: 'Versjon',
  copyright: '© 2026 Ombrix AS. Alle rettigheter forbeholdt.',
  loading: 'Laster inn hjelpeinnhold...',
  categories: {
    'getting-started': 'Kom i gang',
    chat: 'Chat',
    models: 'Modeller',
    savings: 'Besparelser',
    'knowledge-base': 'Kunnskapsbase',
    lab: 'Tarvo Lab',
    analytics: 'Analyse',
    settings: 'Innstillinger',
    profile: 'Profil',
    quickchat: 'QuickChat',
    troubleshooting: 'Feilsøking',
  },
};

export const updates: DictionaryTree['updates'] = {
  bannerTitle: 'Ny versjon {version} er tilgjengelig',
  downloadButton: 'Last ned',
  skipVersion: 'Hopp over',
  skipVersionTooltip: 'Skjul denne oppdateringen – du får beskjed om neste versjon',
  dismissLabel: 'Lukk',
  dismissTooltip: 'Skjul til neste gang appen starter',
  downloading: 'Laster ned oppdateringen…',
  readyMessage: 'Oppdatering {version} er klar – installeres automatisk ved omstart',
  installNow: 'Start på nytt nå',
};

export const notifications: DictionaryTree['notifications'] = {
  title: 'E-postvarsler',
  subtitle: 'Velg hvilke saldohendelser som skal gi deg en e-post.',
  endpointMissing: 'Varslingsinnstillingene er ikke tilgjengelige fra serveren akkurat nå.',
  eventCol: 'Hendelse',
  thresholdCol: 'Terskel',
  emailCol: 'E-post',
  warnTitle: 'Lav saldo',
  warnThreshold: 'Under 0,50 USD',
  criticalTitle: 'Kritisk lav saldo',
  criticalThreshold: 'Under 0,10 USD',
  emptyTitle: 'Tom saldo',
  emptyThreshold: '0,00 USD',
  bonusHalfTitle: 'Halve bonusen er brukt',
  bonusHalfThreshold: '50 % av bonusen',
  antiSpamNote: 'Du får høyst én e-post per hendelse per dag.',
  saveButton: 'Lagre',
  saved: 'Lagret',
  saveError: 'Kunne ikke lagre varslingsinnstillingene dine.',
  toastWarnTitle: 'Saldoen begynner å bli lav',
  toastWarnBody: 'Fyll på snart, så du kan fortsette å chatte uten avbrudd.',
  toastCriticalTitle: 'Saldoen er kritisk lav',
  toastCriticalBody: 'De neste meldingene dine kan feile. Kjøp kreditter nå.',
  toastEmptyTitle: 'Saldoen er tom',
  toastEmptyBody: 'Chatten er sperret til du kjøper kreditter eller bytter til din egen API-nøkkel.',
};
