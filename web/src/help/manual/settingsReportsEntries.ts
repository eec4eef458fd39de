// Page manual: settings, providers and keys, the green-AI page and the reports.
import type { PageManualEntry } from './manualTypes';

export const SETTINGS_REPORTS_ENTRIES: readonly PageManualEntry[] = [
  {
    route: '/settings',
    icon: 'settings',
    manualGroup: 'settings',
    manualOrder: 500,
    en: {
      title: 'Settings',
      intro: 'One section at a time, chosen with the tabs at the top or from the Settings menu.',
      sections: [
        {
          heading: 'Account',
          body: 'The profile tab shows your account, balance and sync frequency. The agent tab shows your status in the TarvoAgent programme.',
        },
        {
          heading: 'Payment mode',
          body:
            '• Tarvo Credits: a prepaid balance pays for every call through the proxy.\n' +
            '• Own API keys: your provider keys pay. Choose whether calls go via Tarvo (with compression and savings) or directly to the provider.',
        },
        {
          heading: 'Appearance',
          body: 'Dark or light theme, English or Norwegian, the currency amounts are shown in (Auto follows the language), and whether the savings box is shown under answers.',
        },
        {
          heading: 'Endpoints',
          body: 'The app talks to the Ombrix portal and proxy at the addresses built into this version. There is nothing to set up.',
        },
        {
          heading: 'Lab paths',
          body: 'Every test in Tarvo Lab is built into the app and runs without scripts or paths to configure.',
        },
        {
          heading: 'QuickChat hotkey',
          body: 'Alt+T opens QuickChat. The key is fixed, and works in X11 sessions; under Wayland there is no global shortcut.',
        },
      ],
      related: ['/settings/providers', '/my-api-keys', '/profile'],
    },
    nb: {
      title: 'Innstillinger',
      intro: 'Én del om gangen, valgt med fanene øverst eller fra Innstillinger-menyen.',
      sections: [
        {
          heading: 'Konto',
          body: 'Profilfanen viser kontoen, saldoen og synkroniseringsfrekvensen. Agentfanen viser statusen din i TarvoAgent-programmet.',
        },
        {
          heading: 'Betalingsmåte',
          body:
            '• Tarvo-kreditter: en forhåndsbetalt saldo betaler for hvert kall gjennom proxyen.\n' +
            '• Egne API-nøkler: leverandørnøklene dine betaler. Velg om kallene går via Tarvo (med komprimering og besparelser) eller rett til leverandøren.',
        },
        {
          heading: 'Utseende',
          body: 'Mørkt eller lyst tema, norsk eller engelsk, valutaen beløpene vises i (Auto følger språket), og om besparelsesboksen skal vises under svarene.',
        },
        {
          heading: 'Endepunkter',
          body: 'Programmet snakker med portalen og proxyen til Ombrix på adressene som er bygd inn i denne versjonen. Det er ingenting å sette opp.',
        },
        {
          heading: 'Lab-stier',
          body: 'Alle testene i Tarvo Lab er bygd inn i programmet og kjører uten skript eller stier som må settes opp.',
        },
        {
          heading: 'Hurtigtast for QuickChat',
          body: 'Alt+T åpner QuickChat. Tasten er fast og virker i X11-økter; under Wayland finnes ingen global hurtigtast.',
        },
      ],
      related: ['/settings/providers', '/my-api-keys', '/profile'],
    },
  },
  {
    route: '/settings/providers',
    icon: 'plug',
    manualGroup: 'settings',
    manualOrder: 510,
    en: {
      title: 'Providers',
      intro: 'The model providers available to your account and the number of models each offers.',
      sections: [
        {
          heading: "What's shown",
          body: 'One row per provider with its type (direct, aggregator or proxy) and its number of models. With your own keys you also see the key on file and whether its last test succeeded. Search by name at the top.',
        },
        {
          heading: 'Click a provider',
          body: 'A row opens the provider\'s page with its models and prices.',
        },
        {
          heading: 'For credit customers',
          body: 'With Tarvo Credits every listed provider is already paid from your balance; you need no keys of your own.',
        },
      ],
      related: ['/settings', '/my-api-keys'],
    },
    nb: {
      title: 'Leverandører',
      intro: 'Modelleverandørene kontoen din har tilgang til, og hvor mange modeller hver av dem har.',
      sections: [
        {
          heading: 'Hva som vises',
          body: 'Én rad per leverandør med type (direkte, aggregator eller proxy) og antall modeller. Med egne nøkler ser du også nøkkelen som er registrert, og om den siste testen gikk bra. Søk på navn øverst.',
        },
        {
          heading: 'Klikk på en leverandør',
          body: 'En rad åpner siden til leverandøren med modeller og priser.',
        },
        {
          heading: 'For kredittkunder',
          body: 'Med Tarvo-kreditter betales alle leverandørene i listen allerede fra saldoen din, så du trenger ingen egne nøkler.',
        },
      ],
      related: ['/settings', '/my-api-keys'],
    },
  },
  {
    route: '/settings/providers/:slug',
    icon: 'plug-zap',
    manualGroup: 'settings',
    manualOrder: 520,
    en: {
      title: 'Provider detail page',
      intro: 'One provider: its models, their prices and, with your own keys, the key you use for it.',
      sections: [
        {
          heading: 'Model catalog',
          body: 'Every model of the provider with its code, tier and price per 1,000 input and output tokens.',
        },
        {
          heading: 'API keys (Own Key mode only)',
          body: 'The start of your key for this provider, when it was last tested and when it was added. My API Keys is where you add, test or remove it.',
        },
        {
          heading: 'Fetch balance',
          body: 'Where the provider reports it, the remaining balance on your provider account is shown with the time it was last checked.',
        },
      ],
      related: ['/settings/providers', '/my-api-keys'],
    },
    nb: {
      title: 'Side for én leverandør',
      intro: 'Én leverandør: modellene, prisene og, med egne nøkler, nøkkelen du bruker hos den.',
      sections: [
        {
          heading: 'Modellkatalog',
          body: 'Alle modellene til leverandøren med kode, nivå og pris per 1000 tokens inn og ut.',
        },
        {
          heading: 'API-nøkler (bare med egen nøkkel)',
          body: 'Begynnelsen av nøkkelen din hos denne leverandøren, når den sist ble testet og når den ble lagt til. Under Mine API-nøkler legger du den til, tester den eller fjerner den.',
        },
        {
          heading: 'Hent saldo',
          body: 'Der leverandøren oppgir det, vises gjenværende saldo på leverandørkontoen din sammen med tidspunktet den sist ble sjekket.',
        },
      ],
      related: ['/settings/providers', '/my-api-keys'],
    },
  },
  {
    route: '/my-api-keys',
    icon: 'key',
    manualGroup: 'settings',
    manualOrder: 530,
    en: {
      title: 'My API Keys',
      intro: 'Your own provider keys, kept encrypted with your Ombrix account; the OpenAI and Anthropic keys also in the desktop keyring.',
      sections: [
        {
          heading: 'List',
          body: 'Each key shows its provider, the start of the key, its status and when it was last tested.',
        },
        {
          heading: 'Add a key',
          body: 'Paste a key from OpenAI, Anthropic, Google or xAI. The provider is recognised from the key itself; a new key for a provider replaces the old one.',
        },
        {
          heading: 'Revoke a key',
          body:
            '• Test checks that the key still works.\n' +
            '• Deactivate stops using a key without deleting it.\n' +
            '• Delete removes it after you confirm.',
        },
      ],
      tips: ['Only the start of a key is ever shown; no key is written to the app\'s database or to a file.'],
      related: ['/settings/providers'],
    },
    nb: {
      title: 'Mine API-nøkler',
      intro: 'Dine egne leverandørnøkler, lagret kryptert på Ombrix-kontoen din; nøklene til OpenAI og Anthropic også i skrivebordets nøkkelring.',
      sections: [
        {
          heading: 'Liste',
          body: 'Hver nøkkel viser leverandør, begynnelsen av nøkkelen, status og når den sist ble testet.',
        },
        {
          heading: 'Legg til en nøkkel',
          body: 'Lim inn en nøkkel fra OpenAI, Anthropic, Google eller xAI. Leverandøren kjennes igjen på selve nøkkelen, og en ny nøkkel for en leverandør erstatter den gamle.',
        },
        {
          heading: 'Trekk tilbake en nøkkel',
          body:
            '• Test sjekker at nøkkelen fortsatt virker.\n' +
            '• Deaktiver slutter å bruke nøkkelen uten å slette den.\n' +
            '• Slett fjerner den når du har bekreftet.',
        },
      ],
      tips: ['Bare begynnelsen av en nøkkel vises, og ingen nøkkel skrives til programmets database eller til en fil.'],
      related: ['/settings/providers'],
    },
  },
  {
    route: '/green-ai',
    icon: 'leaf',
    manualGroup: 'main-app',
    manualOrder: 250,
    en: {
      title: 'Green AI',
      intro: 'Saved tokens translated into energy, water, CO₂ and trees.',
      sections: [
        {
          heading: 'Calculation basis',
          body: 'The conversion factors per token come from Ombrix and are kept on this computer, with built-in values when they cannot be read. The personal view uses the tokens the proxy has saved for you.',
        },
        {
          heading: 'Comparison',
          body: 'The scale view projects a year from two sliders, requests per day and tokens per request, and puts the result into everyday terms such as kilometres driven, showers and phone charges.',
        },
      ],
      related: ['/analytics', '/reports/klima'],
    },
    nb: {
      title: 'Grønn AI',
      intro: 'Sparte tokens regnet om til energi, vann, CO₂ og trær.',
      sections: [
        {
          heading: 'Beregningsgrunnlag',
          body: 'Omregningsfaktorene per token kommer fra Ombrix og lagres på denne maskinen, med innebygde verdier når de ikke kan hentes. Den personlige visningen bruker tokenene proxyen har spart for deg.',
        },
        {
          heading: 'Sammenligning',
          body: 'Skalavisningen regner fram ett år ut fra to glidebrytere, forespørsler per dag og tokens per forespørsel, og oversetter resultatet til hverdagsmål som kjørte kilometer, dusjer og mobillading.',
        },
      ],
      related: ['/analytics', '/reports/klima'],
    },
  },
  {
    route: '/reports',
    icon: 'file-bar-chart',
    manualGroup: 'reports',
    manualOrder: 600,
    en: {
      title: 'Reports',
      intro: 'Your usage turned into readable reports that you can save as PDF files.',
      sections: [
        {
          heading: 'Available reports',
          body:
            '• Climate report: energy, CO₂, water, GPU time and data-centre area.\n' +
            '• Usage report: requests, tokens and money.\n' +
            '• Model distribution: usage per model.\n' +
            '• QUARN savings: compression, recall and money saved.\n' +
            '• Compliance export: climate figures for sustainability reporting.',
        },
        {
          heading: 'Export',
          body: 'Each report has a "Generate PDF" button; you choose where the file goes. Every export is recorded in your local audit log.',
        },
      ],
      related: ['/analytics', '/dashboard'],
    },
    nb: {
      title: 'Rapporter',
      intro: 'Bruken din gjort om til lesbare rapporter som kan lagres som PDF.',
      sections: [
        {
          heading: 'Tilgjengelige rapporter',
          body:
            '• Klimarapport: energi, CO₂, vann, GPU-tid og datasenterareal.\n' +
            '• Bruksrapport: forespørsler, tokens og penger.\n' +
            '• Modellfordeling: bruk per modell.\n' +
            '• QUARN-besparelser: komprimering, recall og sparte penger.\n' +
            '• Samsvarseksport: klimatall for bærekraftsrapportering.',
        },
        {
          heading: 'Eksport',
          body: 'Hver rapport har en knapp for å lage PDF, og du velger selv hvor filen lagres. Alle eksporter føres i den lokale revisjonsloggen din.',
        },
      ],
      related: ['/analytics', '/dashboard'],
    },
  },
  {
    route: '/reports/klima',
    icon: 'leaf',
    manualGroup: 'reports',
    manualOrder: 610,
    en: {
      title: 'Climate report',
      intro: 'The environmental effect of your usage for this month, the last 12 months or all time.',
      sections: [
        {
          heading: 'Contents',
          body: 'Tokens and requests for the period, then the energy, CO₂, water and GPU time saved and the data-centre area they stand for. "Generate PDF" saves the report as an A4 file.',
        },
      ],
      related: ['/green-ai', '/reports'],
    },
    nb: {
      title: 'Klimarapport',
      intro: 'Miljøeffekten av bruken din denne måneden, de siste 12 månedene eller for hele perioden.',
      sections: [
        {
          heading: 'Innhold',
          body: 'Tokens og forespørsler i perioden, deretter spart energi, CO₂, vann og GPU-tid og datasenterarealet det tilsvarer. Med knappen for PDF lagres rapporten som en A4-fil.',
        },
      ],
      related: ['/green-ai', '/reports'],
    },
  },
  {
    route: '/reports/total',
    icon: 'file-text',
    manualGroup: 'reports',
    manualOrder: 620,
    en: {
      title: 'Total report',
      intro: 'Requests, tokens and money for a period, from your Ombrix account.',
      sections: [
        {
          heading: "What's included",
          body: 'The totals of the period and, where there is daily data, one row per day with requests, tokens, cost and savings.',
        },
        {
          heading: 'Period',
          body: 'This month, the last 12 months or all time (at most 365 days). The PDF carries the period you chose.',
        },
      ],
      related: ['/analytics', '/reports'],
    },
    nb: {
      title: 'Totalrapport',
      intro: 'Forespørsler, tokens og penger for en periode, hentet fra Ombrix-kontoen din.',
      sections: [
        {
          heading: 'Hva som er med',
          body: 'Totalene for perioden og, der det finnes tall per dag, én rad per dag med forespørsler, tokens, kostnad og besparelse.',
        },
        {
          heading: 'Periode',
          body: 'Denne måneden, de siste 12 månedene eller hele perioden (høyst 365 dager). PDF-en viser perioden du valgte.',
        },
      ],
      related: ['/analytics', '/reports'],
    },
  },
  {
    route: '/reports/models',
    icon: 'cpu',
    manualGroup: 'reports',
    manualOrder: 630,
    en: {
      title: 'Models report',
      intro: 'How your usage is spread over models, from the conversation history on this computer.',
      sections: [
        {
          heading: 'Contents',
          body: 'One row per model with its provider, requests, tokens, cost, savings and share of the total.',
        },
        {
          heading: 'Use case',
          body: 'See which models carry your work and what they cost, for example before you choose favourites or hide models you never use.',
        },
      ],
      related: ['/analytics', '/reports'],
    },
    nb: {
      title: 'Modellrapport',
      intro: 'Hvordan bruken din fordeler seg på modeller, ut fra samtalehistorikken på denne maskinen.',
      sections: [
        {
          heading: 'Innhold',
          body: 'Én rad per modell med leverandør, forespørsler, tokens, kostnad, besparelse og andel av totalen.',
        },
        {
          heading: 'Bruksområde',
          body: 'Se hvilke modeller som bærer arbeidet ditt og hva de koster, for eksempel før du velger favoritter eller skjuler modeller du aldri bruker.',
        },
      ],
      related: ['/analytics', '/reports'],
    },
  },
];
