// The nine lab test definitions written at every start, in both languages. Edits to these rows do
// not survive a restart.

export interface SeededDefinition {
  id: string;
  sortOrder: number;
  category: string;
  runner: string;
  durationEstimate: string;
  icon: string;
  nameEn: string;
  nameNb: string;
  summaryEn: string;
  summaryNb: string;
  detailsEn: string;
  detailsNb: string;
  measuresEn: string;
  measuresNb: string;
  prerequisitesEn: string;
  prerequisitesNb: string;
}

const signedIn = 'Signed in with your Ombrix account';
const signedInNb = 'Innlogget med Ombrix-kontoen din';
const engineBuild = 'A proxy (DRENOX) build that sends the engine headers';
const engineBuildNb = 'En proxy-versjon (DRENOX) som sender motor-headerne';

// In the order they are written.
export const SEEDED_DEFINITIONS: readonly SeededDefinition[] = [
  {
    id: 'compression-savings',
    sortOrder: 100,
    category: 'compression',
    runner: 'in-app',
    durationEstimate: '~30s',
    icon: 'sliders-horizontal',
    nameEn: 'QUARN compression savings',
    nameNb: 'QUARN kompresjon-besparelse',
    summaryEn:
      'Runs a 10-turn conversation through QUARN and reports per-turn token compression. Verifies that QUARN actually shrinks the prompt sent to the LLM.',
    summaryNb:
      'Kjører en samtale på 10 turer gjennom QUARN og viser tokenkomprimeringen for hver tur. Bekrefter at QUARN faktisk krymper prompten som sendes til språkmodellen.',
    detailsEn:
      'The test sends ten turns of one conversation about a fictional project: five turns that state facts, then five questions about them. After each turn it reads the proxy headers X-Tarvo-Original-Tokens, X-Tarvo-Compressed-Tokens, X-Tarvo-Tokens-Saved, X-Tarvo-Compression-Ratio and X-Tarvo-Recall-Count and prints one table row.\n\nIt passes when at least five turns completed and the average compression ratio of the last five turns is at least 30%.\n\nA run costs about as much as ten short chat messages, billed like any other chat.',
    detailsNb:
      'Testen sender ti turer i én samtale om et oppdiktet prosjekt: fem turer med fakta og deretter fem spørsmål om dem. Etter hver tur leser den proxy-headerne X-Tarvo-Original-Tokens, X-Tarvo-Compressed-Tokens, X-Tarvo-Tokens-Saved, X-Tarvo-Compression-Ratio og X-Tarvo-Recall-Count og skriver én tabellrad.\n\nDen består når minst fem turer er fullført og snittet av komprimeringsgraden for de fem siste turene er minst 30 %.\n\nEn kjøring koster omtrent som ti korte chatmeldinger og faktureres som vanlig chat.',
    measuresEn: 'Original tokens per turn · Compressed tokens per turn · Tokens saved · Compression ratio · Recalls · Latency',
    measuresNb: 'Opprinnelige tokens per tur · Komprimerte tokens per tur · Sparte tokens · Komprimeringsgrad · Gjenkallinger · Svartid',
    prerequisitesEn: `${signedIn} · About 10 real model calls, roughly $0.02`,
    prerequisitesNb: `${signedInNb} · Omtrent 10 ekte modellkall, rundt 0,02 USD`,
  },
  {
    id: 'o1-token-bounded',
    sortOrder: 200,
    category: 'compression',
    runner: 'in-app',
    durationEstimate: '~90s',
    icon: 'flask-conical',
    nameEn: 'O(1) token-bounded proof',
    nameNb: 'O(1) token-bevis',
    summaryEn:
      'Runs a 30-turn conversation with linearly-growing facts. Proves QUARN compressed-token output stays bounded while the raw history grows linearly.',
    summaryNb:
      'Kjører en samtale på 30 turer med fakta som vokser lineært. Beviser at antall komprimerte tokens fra QUARN holder seg begrenset mens den rå historikken vokser lineært.',
    detailsEn:
      'Turns 1 to 20 each add one fact (a server address, a budget, a team member); turns 21 to 30 ask about earlier turns. After each turn the test reads X-Tarvo-Original-Tokens and X-Tarvo-Compressed-Tokens and plots both.\n\nIt compares the average compressed tokens of turns 25–30 with those of turns 5–10. It passes when at least 25 turns completed and the compressed tokens grew by more than 0 and at most 1.5×, while the raw history is expected to grow several times.\n\nA run costs about as much as thirty chat messages.',
    detailsNb:
      'Tur 1 til 20 legger hver til ett faktum (en serveradresse, et budsjett, et teammedlem); tur 21 til 30 spør om tidligere turer. Etter hver tur leser testen X-Tarvo-Original-Tokens og X-Tarvo-Compressed-Tokens og tegner begge.\n\nDen sammenligner snittet av komprimerte tokens i tur 25–30 med snittet i tur 5–10. Den består når minst 25 turer er fullført og de komprimerte tokenene vokste med mer enn 0 og høyst 1,5×, mens den rå historikken ventes å vokse flere ganger.\n\nEn kjøring koster omtrent som tretti chatmeldinger.',
    measuresEn: 'Original and compressed tokens per turn · Early and late averages · Growth factors',
    measuresNb: 'Opprinnelige og komprimerte tokens per tur · Tidlige og sene snitt · Vekstfaktorer',
    prerequisitesEn: `${signedIn} · About 30 real model calls, roughly $0.05`,
    prerequisitesNb: `${signedInNb} · Omtrent 30 ekte modellkall, rundt 0,05 USD`,
  },
  {
    id: 'memory-bounds-proof',
    sortOrder: 220,
    category: 'memory',
    runner: 'in-app',
    durationEstimate: '~2-3 min',
    icon: 'flask-conical',
    nameEn: 'QUARN memory bounds proof',
    nameNb: 'QUARN minne-bounds-bevis',
    summaryEn:
      'Runs 50 turns and plots QUARN oracle index, pinned facts, and per-session memory-KB. Verifies QUARNs internal state stays bounded — not just the prompt.',
    summaryNb:
      'Kjører 50 turer og tegner QUARNs oracle-indeks, pinnede fakta og minne-KB per sesjon. Bekrefter at QUARNs interne tilstand holder seg begrenset — ikke bare prompten.',
    detailsEn:
      'Each turn adds facts about a service; every fifth turn from turn 10 asks about an earlier one. After each turn the test reads the engine headers X-Tarvo-Quarn-Oracle-Size, X-Tarvo-Quarn-Pinned-Facts and X-Tarvo-Quarn-Memory-Kb.\n\nFor every figure the proxy reports it compares the average of turns 45–50 with that of turns 5–10. It passes when at least 48 turns completed and every reported figure grew by more than 0 and at most 1.5×. A proxy that sends none of the three headers fails the test with a note about the missing telemetry.\n\nA run costs about as much as fifty chat messages.',
    detailsNb:
      'Hver tur legger til fakta om en tjeneste; hver femte tur fra tur 10 spør om en tidligere tur. Etter hver tur leser testen motor-headerne X-Tarvo-Quarn-Oracle-Size, X-Tarvo-Quarn-Pinned-Facts og X-Tarvo-Quarn-Memory-Kb.\n\nFor hvert tall proxyen sender sammenlignes snittet i tur 45–50 med snittet i tur 5–10. Den består når minst 48 turer er fullført og hvert tall vokste med mer enn 0 og høyst 1,5×. En proxy som ikke sender noen av de tre headerne, gir ikke bestått med en merknad om manglende telemetri.\n\nEn kjøring koster omtrent som femti chatmeldinger.',
    measuresEn: 'Oracle index size · Pinned facts · Memory (KB) per session · Growth ratios',
    measuresNb: 'Størrelse på oracle-indeksen · Pinnede fakta · Minne (KB) per sesjon · Vekstforhold',
    prerequisitesEn: `${signedIn} · About 50 real model calls, roughly $0.10 · ${engineBuild}`,
    prerequisitesNb: `${signedInNb} · Omtrent 50 ekte modellkall, rundt 0,10 USD · ${engineBuildNb}`,
  },
  {
    id: 'ab-cost-savings',
    sortOrder: 270,
    category: 'compression',
    runner: 'in-app',
    durationEstimate: '~60s',
    icon: 'sliders-horizontal',
    nameEn: 'A/B cost savings (real)',
    nameNb: 'A/B kost-besparelse (ekte)',
    summaryEn:
      'Sends the same 8-turn prompt with QUARN on, then with QUARN bypassed. Compares the actual customer-charge totals. Real measurement, not calculation.',
    summaryNb:
      'Sender den samme samtalen på 8 turer med QUARN på, og deretter med QUARN forbikoblet. Sammenligner de faktiske belastningene. Ekte måling, ikke beregning.',
    detailsEn:
      'Run A sends eight turns normally; run B sends the same eight turns with the request header X-Tarvo-Bypass: true, which asks the proxy to skip compression. Each turn reads X-Tarvo-Customer-Charge-Usd, the token headers and, on run B, X-Tarvo-Bypassed.\n\nIt passes when run A cost less than run B. A proxy that does not answer X-Tarvo-Bypassed: true on run B fails the test with a note that it ignores the bypass.\n\nBoth runs are billed; the bypass run at the full provider price.',
    detailsNb:
      'Kjøring A sender åtte turer som vanlig; kjøring B sender de samme åtte turene med headeren X-Tarvo-Bypass: true, som ber proxyen hoppe over komprimeringen. Hver tur leser X-Tarvo-Customer-Charge-Usd, token-headerne og, i kjøring B, X-Tarvo-Bypassed.\n\nDen består når kjøring A kostet mindre enn kjøring B. En proxy som ikke svarer X-Tarvo-Bypassed: true i kjøring B, gir ikke bestått med en merknad om at den overser forbikoblingen.\n\nBegge kjøringene faktureres; kjøringen uten QUARN til full leverandørpris.',
    measuresEn: 'Customer charge with and without QUARN · Tokens · Latency · Measured savings',
    measuresNb: 'Belastning med og uten QUARN · Tokens · Svartid · Målt besparelse',
    prerequisitesEn: `${signedIn} · About 16 real model calls, roughly $0.04 · ${engineBuild}`,
    prerequisitesNb: `${signedInNb} · Omtrent 16 ekte modellkall, rundt 0,04 USD · ${engineBuildNb}`,
  },
  {
    id: 'first-turn-billing',
    sortOrder: 250,
    category: 'billing',
    runner: 'in-app',
    durationEstimate: '~5s',
    icon: 'target',
    nameEn: 'First-turn billing integrity',
    nameNb: 'Førsteturs-billing-integritet',
    summaryEn:
      'Sends one fresh chat turn and verifies DRENOX returns billing headers from message #1, including a clean 60/40 split.',
    summaryNb:
      'Sender én ny chattur og bekrefter at DRENOX sender billing-headere fra melding nr. 1, med en ren 60/40-splitt.',
    detailsEn:
      'One turn of a new conversation. The test reads X-Tarvo-Customer-Charge-Usd, X-Tarvo-Gross-Savings-Usd, X-Tarvo-Customer-Savings-Usd, X-Tarvo-Ombrix-Profit-Usd, X-Tarvo-Cost-Basis-Listprice-Usd, X-Tarvo-Tier and X-Tarvo-Request-Id.\n\nIt passes when some billing figure is above 0, the customer and Ombrix shares add up to the gross savings within 0.0001 USD, the customer share lies between 55% and 65% of the gross savings, and a request id is present.\n\nA run costs as much as one short chat message.',
    detailsNb:
      'Én tur i en ny samtale. Testen leser X-Tarvo-Customer-Charge-Usd, X-Tarvo-Gross-Savings-Usd, X-Tarvo-Customer-Savings-Usd, X-Tarvo-Ombrix-Profit-Usd, X-Tarvo-Cost-Basis-Listprice-Usd, X-Tarvo-Tier og X-Tarvo-Request-Id.\n\nDen består når minst ett billing-tall er over 0, kundens og Ombrix’ andel til sammen gir bruttobesparelsen innen 0,0001 USD, kundens andel ligger mellom 55 % og 65 % av bruttobesparelsen, og en forespørsels-id er med.\n\nEn kjøring koster som én kort chatmelding.',
    measuresEn: 'Customer charge · Gross savings · Customer savings · Ombrix share · Customer share of gross',
    measuresNb: 'Belastning · Bruttobesparelse · Kundens besparelse · Ombrix’ andel · Kundens andel av brutto',
    prerequisitesEn: `${signedIn} · 1 real model call, roughly $0.001`,
    prerequisitesNb: `${signedInNb} · 1 ekte modellkall, rundt 0,001 USD`,
  },
  {
    id: 'cross-session-isolation',
    sortOrder: 350,
    category: 'security',
    runner: 'in-app',
    durationEstimate: '~15s',
    icon: 'zap',
    nameEn: 'Cross-session isolation',
    nameNb: 'Kryss-sesjons-isolasjon',
    summaryEn:
      'Plants a secret in session A, then asks for it in fresh session B. Verifies QUARN memory does not leak across session boundaries.',
    summaryNb:
      'Planter en hemmelighet i sesjon A og spør etter den i en ny sesjon B. Bekrefter at QUARN-minnet ikke lekker mellom sesjoner.',
    detailsEn:
      'A random codeword is planted in session A (request header X-Tarvo-Session) and confirmed there. After a short pause a new conversation in session B asks whether any codeword was shared before.\n\nIt passes when session A repeats the codeword and session B does not. When session A does not confirm it, the run is inconclusive and fails.\n\nA run costs as much as three short chat messages.',
    detailsNb:
      'Et tilfeldig kodeord plantes i sesjon A (headeren X-Tarvo-Session) og bekreftes der. Etter en kort pause spør en ny samtale i sesjon B om noe kodeord er delt tidligere.\n\nDen består når sesjon A gjentar kodeordet og sesjon B ikke gjør det. Bekrefter ikke sesjon A kodeordet, er kjøringen ufullstendig og gir ikke bestått.\n\nEn kjøring koster som tre korte chatmeldinger.',
    measuresEn: 'Recall in session A · Leak into session B · Recall count in session B',
    measuresNb: 'Gjenkalling i sesjon A · Lekkasje til sesjon B · Gjenkallinger i sesjon B',
    prerequisitesEn: `${signedIn} · 3 real model calls, roughly $0.01`,
    prerequisitesNb: `${signedInNb} · 3 ekte modellkall, rundt 0,01 USD`,
  },
  {
    id: 'recall-accuracy',
    sortOrder: 400,
    category: 'accuracy',
    runner: 'in-app',
    durationEstimate: '~60s',
    icon: 'target',
    nameEn: 'Recall accuracy (real)',
    nameNb: 'Recall-nøyaktighet (ekte)',
    summaryEn:
      'Plants 8 facts, buries them under filler turns, asks recall questions. Scores how many QUARN retrieves correctly. Sends real traffic — not a simulation.',
    summaryNb:
      'Planter 8 fakta, begraver dem under fylturer og stiller spørsmål om dem. Teller hvor mange QUARN henter riktig. Sender ekte trafikk — ikke en simulering.',
    detailsEn:
      'Phase 1 plants eight facts, phase 2 sends six unrelated filler questions, phase 3 asks one question per fact in the same conversation. A reply counts as correct when it contains one of the fact’s keywords; the test also reads X-Tarvo-Recall-Count.\n\nIt passes when at least 75% of the questions are answered correctly.\n\nA run costs about as much as twenty-two chat messages.',
    detailsNb:
      'Fase 1 planter åtte fakta, fase 2 sender seks spørsmål som ikke har med dem å gjøre, og fase 3 stiller ett spørsmål per faktum i den samme samtalen. Et svar regnes som riktig når det inneholder ett av faktumets nøkkelord; testen leser også X-Tarvo-Recall-Count.\n\nDen består når minst 75 % av spørsmålene besvares riktig.\n\nEn kjøring koster omtrent som tjueto chatmeldinger.',
    measuresEn: 'Facts recalled · Accuracy · Average recall count',
    measuresNb: 'Gjenkalte fakta · Nøyaktighet · Snittlig antall gjenkallinger',
    prerequisitesEn: `${signedIn} · About 22 real model calls, roughly $0.04`,
    prerequisitesNb: `${signedInNb} · Omtrent 22 ekte modellkall, rundt 0,04 USD`,
  },
  {
    id: 'quarn-health-check',
    sortOrder: 300,
    category: 'health',
    runner: 'http-probe',
    durationEstimate: '~5s',
    icon: 'zap',
    nameEn: 'QUARN health-check',
    nameNb: 'QUARN helsesjekk',
    summaryEn: 'Checks that the configured proxy address answers, and how fast.',
    summaryNb: 'Sjekker at den innstilte proxy-adressen svarer, og hvor raskt.',
    detailsEn:
      'The probe sends GET to the proxy address followed by /health and then to the address itself. For each it reports the status, the latency, the size of the answer and every X-Tarvo-* header.\n\nIt passes when at least one of the two answers with a status from 200 to 399. Use it first when chat or another test fails, to tell a proxy that cannot be reached from one that answers wrongly.\n\nIt sends no chat and costs nothing.',
    detailsNb:
      'Sjekken sender GET til proxy-adressen etterfulgt av /health og deretter til selve adressen. For hver av dem viser den statusen, svartiden, størrelsen på svaret og alle X-Tarvo-*-headere.\n\nDen består når minst én av de to svarer med en status fra 200 til 399. Bruk den først når chatten eller en annen test feiler, for å skille en proxy som ikke kan nås fra en som svarer feil.\n\nDen sender ingen chat og koster ingenting.',
    measuresEn: 'Status · Latency · Answer size · X-Tarvo-* headers',
    measuresNb: 'Status · Svartid · Svarstørrelse · X-Tarvo-*-headere',
    prerequisitesEn: signedIn,
    prerequisitesNb: signedInNb,
  },
  {
    id: 'token-estimate',
    sortOrder: 400,
    category: 'estimation',
    runner: 'token-estimate',
    durationEstimate: 'instant',
    icon: 'sliders-horizontal',
    nameEn: 'Token & cost estimate',
    nameNb: 'Token- og kostnadsestimat',
    summaryEn: 'Estimates the tokens of a sample prompt and what it costs on each available model, offline.',
    summaryNb: 'Anslår tokenene i en eksempelprompt og hva den koster på hver tilgjengelig modell, uten nett.',
    detailsEn:
      'The estimate counts a quarter of the sample prompt’s characters as tokens, assumes a typical 60% compression, and prices both on every model you can use, by its input price.\n\nIt sends nothing and always passes.',
    detailsNb:
      'Estimatet regner en firedel av tegnene i eksempelprompten som tokens, antar en typisk komprimering på 60 % og priser begge på hver modell du kan bruke, etter inndataprisen.\n\nDet sender ingenting og består alltid.',
    measuresEn: 'Raw tokens · Compressed tokens · Input cost per model',
    measuresNb: 'Rå tokens · Komprimerte tokens · Inndatakostnad per modell',
    prerequisitesEn: 'A loaded model catalogue',
    prerequisitesNb: 'En innlastet modellkatalog',
  },
];
