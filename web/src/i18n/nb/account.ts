// Norwegian texts of the window chrome, the shared texts, page help, the agent programme
// and the outbox badge.

import type { DictionaryTree } from '../textTree';

export const logoutConfirm: DictionaryTree['logoutConfirm'] = {
  title: 'Logge ut?',
  body: 'Du må logge inn igjen for å chatte via Tarvo-proxyen.',
  confirm: 'Logg ut',
  cancel: 'Avbryt',
};

export const keyField: DictionaryTree['keyField'] = {
  show: 'Vis nøkkelen',
  hide: 'Skjul nøkkelen',
  copy: 'Kopier nøkkelen',
  copied: 'Kopiert!',
};

export const sessionWarning: DictionaryTree['sessionWarning'] = {
  body: 'Kunne ikke fornye økten din. Du må snart logge inn på nytt.',
  signInAgain: 'Logg inn på nytt',
  dismiss: 'Lukk',
};

export const titleBar: DictionaryTree['titleBar'] = {
  balanceLabel: 'Saldo',
  bonusLabel: 'Bonus',
  bonusTooltip: 'Velkomstbonus i kreditter, brukes før den betalte saldoen',
  balanceTooltip: 'Din nåværende kredittsaldo – klikk for å åpne saldosiden',
  balanceRefresh: 'Oppdater saldoen fra ombrix.no',
  balanceRefreshFailed: 'Kunne ikke oppdatere saldoen – klikk på ikonet for å prøve igjen',
  minimize: 'Minimer',
  maximize: 'Maksimer',
  closeWindow: 'Lukk',
  mainMenu: 'Hovedmeny',
  mainNav: 'Hovednavigasjon',
  generatingResponse: 'Genererer svar',
};

export const common: DictionaryTree['common'] = {
  copyright: '© 2026 Ombrix AS. Alle rettigheter forbeholdt.',
  appName: 'Tarvoline',
  loading: 'Laster inn...',
  error: 'Det oppstod en feil',
  errorPrefix: 'Feil: ',
  close: 'Lukk',
  cancel: 'Avbryt',
  confirm: 'Bekreft',
  back: 'Tilbake',
  tokens: 'tokens',
  recommended: 'Anbefalt',
  refresh: 'Oppdater',
  scopeAccount: 'Hele kontoen, alle enheter (fra Ombrix)',
  scopeDevice: 'Samtaler på denne maskinen',
  barScale: 'Full stolpe ved {amount}',
};

export const pageHelp: DictionaryTree['pageHelp'] = {
  drawerLabel: 'Hjelp for denne siden',
  buttonTooltip: 'Hjelp for denne siden (F1)',
  close: 'Lukk hjelpen',
  noHelpTitle: 'Ingen hjelp for denne siden ennå',
  noHelpBody:
    'Det finnes ingen veiledning for denne siden ennå. Den fullstendige brukerhåndboken dekker alle funksjonene.',
  openFullHelp: 'Åpne hele hjelpen',
  tipsHeading: 'Tips',
  shortcutsHeading: 'Hurtigtaster',
  relatedHeading: 'Se også',
  footerHint: 'Trykk F1 igjen eller Esc for å lukke',
};

export const agentStatus: DictionaryTree['agentStatus'] = {
  sectionTitle: 'Tjen penger med Ombrix',
  sectionTitleApproved: 'Mitt agentdashbord',
  sectionIntro:
    'Anbefal Tarvoline og få provisjon av bruken til hver kunde du bringer til ombrix.no.',
  noneBadge: 'Ikke agent',
  noneCta: 'Bli TarvoAgent',
  noneHelp: 'Søk på ombrix.no. Det tar to minutter, og vi går gjennom alle søknader.',
  pendingBadge: 'Søknad under behandling',
  pendingHelp: 'Søknaden din blir behandlet. Du får svar innen 5 virkedager.',
  approvedBadge: 'TarvoAgent',
  approvedCodeLabel: 'Agentkoden din',
  approvedCta: 'Åpne agentdashbordet',
  approvedHelp:
    'Del agentkoden din med nye kunder, og følg provisjonen din i agentdashbordet på ombrix.no.',
  rejectedBadge: 'Søknaden ble ikke godkjent',
  rejectedHelp: 'Kontakt kundestøtte hvis du har spørsmål, eller send inn en ny søknad.',
  rejectedCta: 'Søk på nytt',
  profileFieldLabel: 'Agentstatus',
};

export const outbox: DictionaryTree['outbox'] = {
  pendingCount: 'Venter på synkronisering: {n}',
  pendingTooltip: 'Endringer som venter på å bli sendt til serveren. Klikk for å synkronisere nå.',
  failedCount: 'Synkronisering feilet: {n}',
  failedTooltip: 'Noen endringer kunne ikke sendes til serveren. Klikk for å prøve igjen.',
};
