// Page manual: the engine and compliance reports, the logs, help and QuickChat.
import type { PageManualEntry } from './manualTypes';

export const LOGS_SUPPORT_ENTRIES: readonly PageManualEntry[] = [
  {
    route: '/reports/quarn',
    icon: 'gauge',
    manualGroup: 'reports',
    manualOrder: 640,
    en: {
      title: 'QUARN report',
      intro: 'What the QUARN engine did for you, from the answers stored on this computer.',
      sections: [
        {
          heading: 'Compression pattern',
          body: 'Average and best compression, the tokens saved in total and how they are split between you and Ombrix, and the cost with Tarvo against the cost without it.',
        },
        {
          heading: 'Recall stats',
          body: 'How many memories QUARN recalled, in how many turns, and the keywords it matched most often.',
        },
      ],
      related: ['/analytics', '/lab'],
    },
    nb: {
      title: 'QUARN-rapport',
      intro: 'Hva QUARN-motoren har gjort for deg, ut fra svarene som er lagret på denne maskinen.',
      sections: [
        {
          heading: 'Komprimeringsmønster',
          body: 'Gjennomsnittlig og beste komprimering, sparte tokens totalt og hvordan de fordeles mellom deg og Ombrix, og kostnaden med Tarvo sammenlignet med uten.',
        },
        {
          heading: 'Recall-statistikk',
          body: 'Hvor mange minner QUARN har hentet fram, i hvor mange turer, og hvilke nøkkelord som traff oftest.',
        },
      ],
      related: ['/analytics', '/lab'],
    },
  },
  {
    route: '/reports/compliance',
    icon: 'shield-check',
    manualGroup: 'reports',
    manualOrder: 650,
    en: {
      title: 'Compliance report',
      intro: 'Your climate figures as an XBRL file tagged for ESRS E1, for CSRD reporting tools, or as a CSV file.',
      sections: [
        {
          heading: 'Data points',
          body: 'Energy, CO₂, water and GPU time for the period, with the tokens and requests behind them. The page shows a preview of every fact before you save.',
        },
        {
          heading: 'Use case',
          body: 'Hand the file to whoever prepares your sustainability report, or load it into a reporting tool. Each saved file is recorded in your local audit log.',
        },
      ],
      related: ['/logs/audit', '/reports'],
    },
    nb: {
      title: 'Samsvarsrapport',
      intro: 'Klimatallene dine som en XBRL-fil merket for ESRS E1, til CSRD-rapporteringsverktøy, eller som en CSV-fil.',
      sections: [
        {
          heading: 'Datapunkter',
          body: 'Energi, CO₂, vann og GPU-tid for perioden, med tokenene og forespørslene bak. Siden viser en forhåndsvisning av alle tallene før du lagrer.',
        },
        {
          heading: 'Bruksområde',
          body: 'Gi filen til den som lager bærekraftsrapporten, eller last den inn i et rapporteringsverktøy. Hver fil du lagrer, føres i den lokale revisjonsloggen.',
        },
      ],
      related: ['/logs/audit', '/reports'],
    },
  },
  {
    route: '/logs',
    icon: 'list-tree',
    manualGroup: 'logs',
    manualOrder: 700,
    en: {
      title: 'Logs',
      intro: 'Three histories kept on this computer. None of them is read from or sent to a server.',
      sections: [
        {
          heading: 'Pick a log',
          body:
            '• Request log: one row per answer with tokens, recall and cost.\n' +
            '• Audit log: sign-ins, sign-outs and exports.\n' +
            '• Recall details: answers where QUARN recalled earlier context.',
        },
      ],
      related: ['/logs/requests', '/logs/audit', '/logs/recall'],
    },
    nb: {
      title: 'Logger',
      intro: 'Tre historikker som ligger på denne maskinen. Ingen av dem hentes fra eller sendes til en server.',
      sections: [
        {
          heading: 'Velg en logg',
          body:
            '• Forespørselslogg: én rad per svar med tokens, recall og kostnad.\n' +
            '• Revisjonslogg: innlogginger, utlogginger og eksporter.\n' +
            '• Recall-detaljer: svar der QUARN hentet fram tidligere kontekst.',
        },
      ],
      related: ['/logs/requests', '/logs/audit', '/logs/recall'],
    },
  },
  {
    route: '/logs/requests',
    icon: 'list',
    manualGroup: 'logs',
    manualOrder: 710,
    en: {
      title: 'Request log',
      intro: 'Your latest answers, newest first: up to 500 of them.',
      sections: [
        {
          heading: 'Columns',
          body: 'When, the model, the tokens in and out, the number of memories recalled and the cost in your currency.',
        },
        {
          heading: 'Filtering',
          body: 'The page lists every answer as it is. To narrow it down, press Export CSV and sort or filter the file in a spreadsheet.',
        },
      ],
      related: ['/logs', '/analytics'],
    },
    nb: {
      title: 'Forespørselslogg',
      intro: 'De siste svarene dine, nyeste først: opptil 500.',
      sections: [
        {
          heading: 'Kolonner',
          body: 'Tidspunkt, modell, tokens inn og ut, antall minner som ble hentet fram, og kostnaden i valutaen din.',
        },
        {
          heading: 'Filtrering',
          body: 'Siden viser alle svarene slik de er. Vil du snevre inn, trykker du Eksporter CSV og sorterer eller filtrerer filen i et regneark.',
        },
      ],
      related: ['/logs', '/analytics'],
    },
  },
  {
    route: '/logs/audit',
    icon: 'shield',
    manualGroup: 'logs',
    manualOrder: 720,
    en: {
      title: 'Audit log',
      intro: 'Security-relevant events of your account on this computer: sign-in, sign-out and every export. Kept for two years.',
      sections: [
        {
          heading: 'Use case',
          body: 'Check when this computer was used to sign in and what was exported, for example for an internal review. Export CSV saves the list; the log itself is never sent anywhere.',
        },
      ],
      related: ['/logs', '/profile'],
    },
    nb: {
      title: 'Revisjonslogg',
      intro: 'Sikkerhetsrelevante hendelser for kontoen din på denne maskinen: innlogging, utlogging og alle eksporter. Lagres i to år.',
      sections: [
        {
          heading: 'Bruksområde',
          body: 'Se når maskinen ble brukt til å logge inn og hva som ble eksportert, for eksempel til en intern gjennomgang. Eksporter CSV lagrer listen; selve loggen sendes aldri noe sted.',
        },
      ],
      related: ['/logs', '/profile'],
    },
  },
  {
    route: '/logs/recall',
    icon: 'brain',
    manualGroup: 'logs',
    manualOrder: 730,
    en: {
      title: 'Recall log',
      intro: 'The answers in which QUARN brought back earlier context.',
      sections: [
        {
          heading: 'Contents',
          body: 'When, the conversation with the start of the answer, the number of memories and the keywords they matched. Up to 1,000 answers, newest first; Export CSV saves them.',
        },
      ],
      related: ['/logs', '/lab'],
    },
    nb: {
      title: 'Recall-logg',
      intro: 'Svarene der QUARN hentet fram tidligere kontekst.',
      sections: [
        {
          heading: 'Innhold',
          body: 'Tidspunkt, samtalen med begynnelsen av svaret, antall minner og nøkkelordene de traff på. Opptil 1000 svar, nyeste først; Eksporter CSV lagrer dem.',
        },
      ],
      related: ['/logs', '/lab'],
    },
  },
  {
    route: '/help',
    icon: 'help-circle',
    manualGroup: 'support',
    manualOrder: 800,
    en: {
      title: 'Help',
      intro: 'The full user manual: articles by topic, frequently asked questions and the keyboard shortcuts.',
      sections: [
        {
          heading: 'Search',
          body: 'Type in the search field to search the titles and texts of all articles and questions. Results show shortly after you stop typing; clear the field to see everything again.',
        },
        {
          heading: 'Categories',
          body: 'The buttons under the search field show one topic at a time; All shows every article. A chosen topic also narrows a search.',
        },
        {
          heading: 'Demo messages',
          body: 'Help → Test Prompts in the menu opens twenty ready prompts that show compression, recall and trust scoring.',
        },
        {
          heading: 'Shortcuts',
          body: 'The last section lists the keyboard shortcuts. Help → Keyboard Shortcuts in the menu jumps straight to it.',
        },
      ],
      shortcuts: [{ keys: 'F1', description: 'Open page-specific help' }],
      related: ['/help/demo'],
    },
    nb: {
      title: 'Hjelp',
      intro: 'Hele brukerhåndboken: artikler etter tema, vanlige spørsmål og hurtigtastene.',
      sections: [
        {
          heading: 'Søk',
          body: 'Skriv i søkefeltet for å søke i titler og tekst i alle artikler og spørsmål. Treffene vises kort tid etter at du slutter å skrive; tøm feltet for å se alt igjen.',
        },
        {
          heading: 'Kategorier',
          body: 'Knappene under søkefeltet viser ett tema om gangen, og Alle viser alle artiklene. Et valgt tema snevrer også inn et søk.',
        },
        {
          heading: 'Testmeldinger',
          body: 'Hjelp → Testmeldinger i menyen åpner tjue ferdige meldinger som viser komprimering, recall og tillitsvurdering.',
        },
        {
          heading: 'Tastatursnarveier',
          body: 'Den siste delen viser hurtigtastene. Hjelp → Hurtigtaster i menyen går rett dit.',
        },
      ],
      shortcuts: [{ keys: 'F1', description: 'Åpne hjelp for siden du er på' }],
      related: ['/help/demo'],
    },
  },
  {
    route: '/help/demo',
    icon: 'message-square',
    manualGroup: 'support',
    manualOrder: 810,
    en: {
      title: 'Demo messages',
      intro: 'Twenty ready prompts that show what the proxy does with different kinds of text.',
      sections: [
        {
          heading: 'Use',
          body: 'Press Copy on a card: the prompt goes to the clipboard and into the chat\'s message box, and the chat opens. Nothing is sent until you press Enter.',
        },
        {
          heading: 'Demo types',
          body:
            '• Short and business prompts: everyday tasks.\n' +
            '• Long documents: the best compression.\n' +
            '• Reasoning: trust scoring at work.\n' +
            '• Context buildup: recall across turns.\n' +
            '• Norwegian language: idioms and Bokmål forms.',
        },
      ],
      related: ['/chat', '/help'],
    },
    nb: {
      title: 'Testmeldinger',
      intro: 'Tjue ferdige meldinger som viser hva proxyen gjør med ulike typer tekst.',
      sections: [
        {
          heading: 'Bruk',
          body: 'Trykk Kopier på et kort: meldingen legges på utklippstavlen og i meldingsfeltet i chatten, og chatten åpnes. Ingenting sendes før du trykker Enter.',
        },
        {
          heading: 'Typer',
          body:
            '• Korte meldinger og forretningsmeldinger: hverdagsoppgaver.\n' +
            '• Lange dokumenter: best komprimering.\n' +
            '• Resonnering: tillitsvurdering i praksis.\n' +
            '• Kontekstoppbygging: recall over flere turer.\n' +
            '• Norsk språk: idiomer og bokmålsformer.',
        },
      ],
      related: ['/chat', '/help'],
    },
  },
  {
    route: '/quickchat',
    icon: 'zap',
    manualGroup: 'main-app',
    manualOrder: 260,
    en: {
      title: 'QuickChat',
      intro: 'A small window on top of the others, for one quick question.',
      sections: [
        {
          heading: 'Open QuickChat',
          body: 'Press Alt+T anywhere on the desktop. Press it again, or Esc, to hide the window; it keeps your last answer.',
        },
        {
          heading: 'Send a message',
          body: 'Type the question and press Enter. The answer appears when it is complete and is saved as a conversation marked with ⚡. "Open in main window" continues it in the chat.',
        },
        {
          heading: 'Requirements',
          body: 'You must be signed in, with credits or a provider key. Alt+T works in X11 sessions; under Wayland there is no global shortcut.',
        },
      ],
      shortcuts: [
        { keys: 'Alt+T', description: 'Open/close QuickChat' },
        { keys: 'Enter', description: 'Send message' },
        { keys: 'Esc', description: 'Close QuickChat' },
      ],
      related: ['/chat'],
    },
    nb: {
      title: 'QuickChat',
      intro: 'Et lite vindu over de andre, for ett raskt spørsmål.',
      sections: [
        {
          heading: 'Åpne QuickChat',
          body: 'Trykk Alt+T hvor som helst på skrivebordet. Trykk igjen, eller Esc, for å skjule vinduet; det siste svaret blir stående.',
        },
        {
          heading: 'Send en melding',
          body: 'Skriv spørsmålet og trykk Enter. Svaret vises når det er ferdig, og lagres som en samtale merket med ⚡. «Åpne i hovedvinduet» fortsetter den i chatten.',
        },
        {
          heading: 'Krav',
          body: 'Du må være logget inn og ha kreditter eller en leverandørnøkkel. Alt+T virker i X11-økter; under Wayland finnes ingen global hurtigtast.',
        },
      ],
      shortcuts: [
        { keys: 'Alt+T', description: 'Åpne/lukk QuickChat' },
        { keys: 'Enter', description: 'Send meldingen' },
        { keys: 'Esc', description: 'Lukk QuickChat' },
      ],
      related: ['/chat'],
    },
  },
];
