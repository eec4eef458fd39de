// Norwegian texts of the test prompts page: the page texts, the categories and the twenty prompts.
// Every person and firm named in the prompts is invented.

import type { DictionaryTree } from '../textTree';

export const demoMessages: DictionaryTree['demoMessages'] = {
  title: 'Testmeldinger',
  subtitle:
    'Ferdige meldinger som viser komprimering, gjenkalling og tillitsvurdering. Kopier en inn i chatten.',
  copyAction: 'Kopier',
  copiedToast: 'Kopiert til utklippstavlen',
  previewMore: 'Vis hele teksten',
  previewLess: 'Vis mindre',
  filterAll: 'Alle',
  categories: {
    short: 'Korte meldinger',
    business: 'Forretningsmeldinger',
    long: 'Lange dokumenter (best komprimering)',
    reasoning: 'Resonnering (VRD-demo)',
    recall: 'Kontekst som bygger seg opp (gjenkallingsdemo)',
    norwegian: 'Norsk språk',
  },
  m01: {
    label: 'Modell-sammenligning',
    text: 'Sammenlign GPT-4o, Claude 3.5 Sonnet og Gemini 1.5 Pro for bruk i et nordisk konsulentselskap. Tre setninger per modell. Legg vekt på kostnad, kvalitet på norsk innhold og hva hver av dem er best til.',
  },
  m02: {
    label: 'LinkedIn-overskrifter',
    text: 'Skriv tre LinkedIn-overskrifter for en erfaren AI-konsulent som retter seg mot nordiske storbedrifter. Maks 12 ord hver. På engelsk.',
  },
  m03: {
    label: 'AGI på 30 sekunder',
    text: 'Forklar AGI på 30 sekunder for en administrerende direktør uten teknisk bakgrunn. Bruk én konkret sammenligning.',
  },
  m04: {
    label: 'E-post om forsinket levering',
    text: 'Skriv en formell e-post til en stor kunde som forklarer at leveransen er forsinket med tre dager på grunn av tollbehandling. Tilby 5 % kompensasjon. Tone: profesjonell, men varm. Maks 150 ord.',
  },
  m05: {
    label: 'Intervjuspørsmål for backend',
    text: 'Lag 10 intervjuspørsmål til en erfaren backend-utvikler (Node.js, Postgres, Kubernetes). Bland tekniske spørsmål, systemdesign og kulturell match.',
  },
  m06: {
    label: '14-dagers plan for TypeScript',
    text: 'Lag en 14-dagers plan som tar meg fra null til trygg i TypeScript med 1–2 timer om dagen. Gi konkrete mål for hver dag, og avslutt med et lite prosjekt.',
  },
  m07: {
    label: 'Refaktorering av Python',
    text: 'Refaktorer denne Python-funksjonen: legg til typehint og skikkelig feilhåndtering, og skriv en pytest-test for den.\n\ndef fetch(url):\n    import requests\n    r = requests.get(url)\n    return r.json()',
  },
  m08: {
    label: '5 etiske AI-prinsipper',
    text: 'Lag 5 etiske retningslinjer for en bedrift som tar i bruk språkmodeller i kundevendte roller. Dekk GDPR, åpenhet, menneskelig kontroll, skjevheter og hendelseshåndtering. 1–2 setninger per retningslinje.',
  },
  m09: {
    label: 'Oppsummer forskningsrapport',
    text: 'Trekk ut de fem viktigste funnene og anbefalingene til tilsynsmyndigheten fra dette utdraget av en rapport. Svar i punktform, og ta med tallene.\n\nKI I NORDISK HELSETJENESTE 2025 – UTDRAG\nNordlys institutt for helseforskning\n\nInnledning\nSykehus og kommunale helsetjenester i Norge, Sverige, Danmark og Finland flytter kunstig intelligens ut av pilotprosjekter og inn i den daglige driften. Rapporten kartlegger 214 helseorganisasjoner og følger 38 innføringer over atten måneder, innen radiologi, triage, klinisk dokumentasjon og kapasitetsplanlegging.\n\nViktigste funn\n1. 61 % av organisasjonene i undersøkelsen har minst ett KI-verktøy i produksjon, mot 34 % to år tidligere.\n2. Beslutningsstøtte i radiologi kortet ned tiden til ferdig beskrivelse med 27 % i snitt, uten målbart tap av diagnostisk presisjon.\n3. Tale-til-tekst i dokumentasjonen sparte legene for 41 minutter per dag, men bare 44 % av brukerne stolte på de genererte sammendragene uten å redigere dem.\n4. 72 % av prosjektene som stoppet opp, gjorde det på grunn av datatilgang og uklart juridisk ansvar, ikke på grunn av selve teknologien.\n5. Bare 19 % av organisasjonene hadde rutiner for å følge med på modellenes ytelse etter innføring, og færre enn én av ti målte skjevheter mellom pasientgrupper.\n\nAnbefalinger til tilsynsmyndigheten\n• Publiser et felles nordisk rammeverk for godkjenning og oppfølging av klinisk KI, i tråd med EUs KI-forordning.\n• Krev dokumentert oppfølging av presisjon, skjevheter og drift etter innføring for alle høyrisikosystemer.\n• Avklar det juridiske ansvaret til leverandører, helseforetak og den enkelte kliniker når KI-råd blir fulgt.\n• Finansier sikre datamiljøer der sykehus kan teste modeller på lokale pasientdata uten å flytte dem.\n• Still minimumskrav til opplæring av klinisk personell før et nytt KI-verktøy tas i bruk.',
  },
  m10: {
    label: 'Analyse av kundedata',
    text: 'Analyser disse kundedataene. Finn tre mønstre, og gi to konkrete anbefalinger for å redusere kundefrafallet.\n\n[\n  {"customer": "Fjordlys Design", "plan": "Basic", "mrr": 490, "users": 2, "days_since_login": 41, "feature_adoption": 0.18, "support_tickets": 0, "nps": 5},\n  {"customer": "Havbris Regnskap", "plan": "Pro", "mrr": 1890, "users": 9, "days_since_login": 2, "feature_adoption": 0.71, "support_tickets": 3, "nps": 9},\n  {"customer": "Tindevik Bygg", "plan": "Enterprise", "mrr": 5400, "users": 34, "days_since_login": 1, "feature_adoption": 0.83, "support_tickets": 7, "nps": 8},\n  {"customer": "Solberg Blomster", "plan": "Basic", "mrr": 490, "users": 1, "days_since_login": 63, "feature_adoption": 0.09, "support_tickets": 2, "nps": 3},\n  {"customer": "Nordvarp Media", "plan": "Pro", "mrr": 1890, "users": 6, "days_since_login": 19, "feature_adoption": 0.34, "support_tickets": 5, "nps": 4},\n  {"customer": "Kvist Kafé", "plan": "Basic", "mrr": 490, "users": 3, "days_since_login": 5, "feature_adoption": 0.52, "support_tickets": 0, "nps": 8},\n  {"customer": "Brattli Transport", "plan": "Enterprise", "mrr": 5400, "users": 28, "days_since_login": 12, "feature_adoption": 0.41, "support_tickets": 11, "nps": 5},\n  {"customer": "Lunde Tannklinikk", "plan": "Pro", "mrr": 1890, "users": 8, "days_since_login": 3, "feature_adoption": 0.66, "support_tickets": 1, "nps": 10}\n]',
  },
  m11: {
    label: 'Oppgaver fra møtet',
    text: 'Trekk ut alle oppgavene fra dette møtereferatet, gruppert etter ansvarlig og med frister. Marker alt som stopper lanseringen.\n\nUkentlig produktmøte – 14. oktober\nTil stede: Ingrid (daglig leder), Magnus (teknisk leder), Sofie (salg), Jonas (kundestøtte)\n\nStatus\n- Versjon 2.4 har alle funksjonene på plass. Magnus melder om to åpne ytelsesfeil i eksportmodulen.\n- Sofie har tre enterprise-avtaler i sluttfasen; alle tre vil ha single sign-on før de signerer.\n- Jonas forteller at antallet henvendelser har økt med 18 % siden prisendringen i september.\n- Ingrid vil ha en beslutning om lanseringsdatoen før månedsslutt.\n\nÅpne kundesaker\n- Bølgen Logistikk: fakturaer eksporteres med feil mva-sats. Ansvarlig: Jonas. Må rettes før månedsavslutningen.\n- Hansen & Berg Regnskap: brukerne blir logget ut hvert 15. minutt. Ansvarlig: Magnus.\n- Nordkapp Sjømat: ber om en eksport av alle brukerkontoer til en revisjon. Ansvarlig: Jonas.\n- Solvik Eiendom: dashbordet laster tregt med mer enn 50 brukere. Ansvarlig: Magnus.\n\nBeslutninger\n- Single sign-on flyttes inn i versjon 2.4; lanseringen kan skyves én uke om nødvendig.\n- Ingrid godkjenner en midlertidig rabatt til kundene som er rammet av mva-feilen.\n\nNeste steg\n- 16. oktober: Magnus leverer en plan og et estimat for single sign-on.\n- 18. oktober: Jonas sender korrigerte fakturaer til Bølgen Logistikk.\n- 21. oktober: Sofie avtaler demoer av single sign-on med de tre enterprise-kundene.\n- 25. oktober: Ingrid fastsetter endelig lanseringsdato ut fra estimatet til Magnus.',
  },
  m12: {
    label: 'Risikoanalyse av kontrakt',
    text: 'Finn leverandørens fem største risikoer i denne kontraktsklausulen, og foreslå et tiltak mot hver av dem.\n\nPunkt 7 – Tjenestenivå og ansvar\n7.1 Leverandøren garanterer en tilgjengelighet på 99,99 % per kalendermåned for plattformen, målt med kundens egne overvåkingsverktøy og uten unntak for planlagt vedlikehold.\n7.2 For hver påbegynte time med utilgjengelighet utover det garanterte nivået betaler leverandøren en kompensasjon på 10 % av månedsprisen. Kompensasjonen har ingen øvre grense og kommer i tillegg til alle andre krav.\n7.3 Leverandøren har ubegrenset ansvar for alle direkte og indirekte tap som skyldes feil i plattformen, inkludert tapt fortjeneste og tap av data.\n7.4 Leverandøren skal varsle kunden skriftlig om hver hendelse som påvirker tjenesten innen 30 minutter etter at den inntraff, uansett tid på døgnet.\n7.5 Kunden kan inspisere leverandørens lokaler, systemer og underleverandører med 24 timers varsel. Bryter leverandøren punkt 7.1 eller 7.4 to ganger i løpet av tolv måneder, kan kunden si opp avtalen med umiddelbar virkning og kreve dekket kostnadene ved å bytte leverandør.',
  },
  m13: {
    label: 'Logisk nøtt: tre brødre',
    text: 'Tre brødre. Den eldste er dobbelt så gammel som den yngste. Den mellomste er 4 år yngre enn den eldste. Summen av alderen deres er 38. Hvor gammel er hver av brødrene? Vis resonnementet steg for steg.',
  },
  m14: {
    label: 'Debatt: KI i rekruttering',
    text: 'Bør KI brukes til å sile CV-er i rekruttering? Argumenter for begge sider med konkrete eksempler fra det norske arbeidsmarkedet. Avslutt med det standpunktet som er lettest å forsvare, og hvilke vilkår det krever.',
  },
  m15: {
    label: 'Faktasjekk: fornybar energi i Norge',
    text: 'Stemmer det at Norge produserer mest fornybar energi per innbygger i verden? Faktasjekk med konkrete tall fra det siste året, og oppgi kilder.',
  },
  m16: {
    label: 'Regnestykke for SaaS-lansering',
    text: 'Vi lanserer en SaaS-tjeneste for byggenæringen i Norge. Det finnes rundt 4 000 bedrifter i segmentet vårt, og inntektsmålet for første år er 1 million kroner. Vi har tre prisnivåer: Basic til 800 kr, Pro til 1 500 kr og Enterprise til 3 500 kr i måneden. Hvor mange kunder trenger vi på hvert nivå, og hvilke konverteringsrater må salgstrakten ha i hvert steg? Vis utregningen.',
  },
  m17: {
    label: 'Hurtigbuffer for mikrotjenester',
    text: 'Plattformen vår har tre tjenester: en autentiseringstjeneste med 5 000 forespørsler i sekundet mot en relasjonsdatabase, en katalogtjeneste der 95 % av trafikken er lesing, og en brukstjeneste som skriver rundt 200 rader i sekundet. Hvor bør vi bruke hurtigbuffer, hvilken strategi passer for hver tjeneste, og hva er avveiningene? Begrunn svaret.',
  },
  m18: {
    label: 'Norsk uttrykk: bjørnetjeneste',
    text: 'Oversett denne setningen til naturlig engelsk, og forklar nyansen i uttrykket «bjørnetjeneste»: «Da sjefen lovet alle lønnsøkning før forhandlingene, gjorde han fagforeningen en bjørnetjeneste.» Hvilket engelsk uttrykk kommer nærmest?',
  },
  m19: {
    label: 'Høflig SMS til naboen',
    text: 'Skriv en høflig SMS på norsk (maks 200 tegn) til en nabo om at hunden deres har bjeffet hver natt denne uken. Du vil ikke virke konfronterende, men det går ut over søvnen til familien din.',
  },
  m20: {
    label: 'Bokmål: bok eller boka',
    text: 'Hva er forskjellen på «bok» og «boka» på bokmål? Når brukes hver form, og hva signaliserer valget om stilnivå? Gi tre eksempelsetninger for hver form, og forklar valget i hver av dem.',
  },
};
