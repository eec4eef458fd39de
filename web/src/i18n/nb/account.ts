// Norwegian texts of the profile and balance pages, the window chrome, the shared texts, page
// help, the agent programme, the outbox badge and support.

import type { DictionaryTree } from '../textTree';

export const profile: DictionaryTree['profile'] = {
  title: 'Min profil',
  refresh: 'Oppdater profilen',
  loggedInAs: 'Logget inn som',
  creditBalance: 'Kredittsaldo',
  apiKeyStatus: 'Status for API-nøkkel',
  active: 'Aktiv',
  inactive: 'Inaktiv',
  logout: 'Logg ut',
  logoutConfirm: 'Er du sikker på at du vil logge ut?',
  dashboardLink: 'Åpne dashbordet på ombrix.no',
  liveData: 'Sanntidsdata fra ombrix.no',
  noEmail: 'Ingen e-postadresse',
  openDashboard: 'Åpne dashbordet',
  userInfo: 'Brukerinformasjon',
  memberId: 'Medlemsnummer',
  memberSince: 'Medlem siden',
  editProfile: 'Rediger profilen på ombrix.no',
  credits: 'Kreditter',
  buyCredits: 'Kjøp kreditter',
  viewUsage: 'Se forbruket',
  apiKeys: 'API-nøkler',
  tarvoKey: 'TARVO-nøkkel',
  providerKey: 'Leverandørnøkkel',
  configured: 'Satt opp',
  notConfigured: 'Ikke satt opp',
  agent: 'Agent',
  agentCode: 'Agentkode',
  noAgent: 'Ingen agent tilknyttet',
  contactAgent: 'Kontakt agenten din',
  syncSection: 'Synkronisering og konto',
  lastSynced: 'Sist synkronisert',
  justNow: 'akkurat nå',
  debugTitle: 'Diagnostikk',
  debugShow: 'vis',
  debugHide: 'skjul',
  debugRunProbe: 'Test endepunktene',
  debugRunning: 'Tester…',
  debugCopyResult: 'Kopier resultatet',
  refreshError: 'Kunne ikke oppdatere profilen – sjekk tilkoblingen',
  gdprTitle: 'Dine data',
  gdprDesc: 'Last ned en kopi av brukshistorikken og kontodataene dine (GDPR).',
  gdprExportUsage: 'Eksporter forbruk (CSV)',
  gdprExportAccount: 'Eksporter konto (JSON)',
  wipe: {
    buttonLabel: 'Tilbakestill lokale testdata',
    helperText:
      'Sletter samtalene, meldingene, kunnskapsdokumentene, labresultatene, analysedataene og revisjonshendelsene som er lagret på denne datamaskinen for brukeren din. Ombrix-kontoen din berøres ikke.',
    confirmBody: 'Vil du slette alle lokale data for denne brukeren? Dette kan ikke angres.',
    statusDeleting: 'Sletter…',
    statusDone:
      'Ferdig. Slettet: {conversations} samtaler, {messages} meldinger, {knowledgeDocs} kunnskapsdokumenter, {labResults} labrader, {analyticsEvents} analysehendelser, {auditEvents} revisjonsrader.',
    statusErrorPrefix: 'Feil',
  },
  mirrorDebug: {
    run: 'Hent speildump fra serveren',
    fetching: 'Henter…',
  },
};

export const creditBalancePage: DictionaryTree['creditBalancePage'] = {
  title: 'Kredittsaldo',
  currentBalance: 'Nåværende saldo',
  bonusSuffix: 'inkl. bonus',
  bonusOnlyLow: 'Bare bonuskreditter igjen. Fyll på snart.',
  bonusOnlyCritical: 'Bonuskredittene dine er nesten brukt opp.',
  remaining: 'igjen',
  balanceLow: 'Saldoen begynner å bli lav',
  balanceCritical: 'Saldoen er kritisk lav',
  balanceEmpty: 'Saldoen er tom',
  balanceOk: 'Saldoen er god',
  emptyAlertTitle: 'Saldoen din er tom',
  emptyAlertBody:
    'Chatten er sperret til du kjøper kreditter eller bytter til din egen API-nøkkel fra en leverandør.',
  criticalAlertTitle: 'Saldoen er kritisk lav',
  criticalAlertBody: 'Fyll på nå, så neste melding ikke feiler.',
  buyNowCta: 'Kjøp nå',
  buyCredits: 'Kjøp kreditter',
  openDashboard: 'Åpne dashbordet',
  syncStatus: 'Saldoen din synkroniseres fra ombrix.no.',
  usageSummary: 'Forbruksoversikt',
  totalSpent: 'Totalt brukt',
  totalTokensUsed: 'Tokens brukt',
  avgCostPerChat: 'Snittkostnad per forespørsel',
  noUsageData: 'Ingen bruk ennå',
  creditsExplain:
    'Kredittene betaler for forespørsler via Tarvo-proxyen. Du kan når som helst kjøpe flere på ombrix.no.',
  refreshBalance: 'Oppdater saldoen',
  profileError: 'Kunne ikke oppdatere saldoen fra ombrix.no. Viser sist kjente saldo.',
  localCache: 'Lokale tall',
  loadingUsage: 'Laster inn forbruk…',
  usageError: 'Kunne ikke laste inn brukshistorikken din fra ombrix.no.',
  spendUnavailable: 'Forbruk er ikke tilgjengelig',
};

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

export const support: DictionaryTree['support'] = {
  title: 'Kundestøtte',
  chatWithAdvisor: 'Chat med rådgiveren din',
  advisorDesc:
    'Din personlige rådgiver i Ombrix hjelper deg med oppsett, fakturering og å få mest mulig ut av QUARN.',
  startChat: 'Start chat',
  enterprise: 'Enterprise',
  enterpriseDesc: 'Volumrabatter, fakturering og egen kundestøtte for team.',
  contactSales: 'Kontakt salg',
  noAgent:
    'Ingen rådgiver er knyttet til kontoen din. Send en e-post til support@ombrix.no, så hjelper vi deg.',
  loadingAgent: 'Laster inn rådgiveren din…',
  agentError: 'Kunne ikke laste inn rådgiveren din.',
};
