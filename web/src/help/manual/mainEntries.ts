// Page manual: sign-in, the get-started step, the chat and the main pages around it.
import type { PageManualEntry } from './manualTypes';

export const MAIN_APP_ENTRIES: readonly PageManualEntry[] = [
  {
    route: '/onboarding',
    icon: 'log-in',
    manualGroup: 'getting-started',
    manualOrder: 100,
    en: {
      title: 'Sign-in and first-time setup',
      intro: 'The first page you see: sign in with your Ombrix account to start chatting.',
      sections: [
        {
          heading: 'Sign in with Ombrix',
          body:
            'Press "Sign in with Ombrix". Your web browser opens the Ombrix sign-in page; once you have signed in there, the browser hands the result back to the app and you return to Tarvoline. Your password is never typed into the app.',
        },
        {
          heading: 'Create an account',
          body: 'No account yet? The link under the button opens the registration page at ombrix.no in your browser.',
        },
        {
          heading: 'Pick language and theme',
          body: 'The buttons at the top switch between English and Norwegian and between the dark and the light theme before you sign in.',
        },
      ],
      tips: [
        'Press Cancel if the browser window was closed before you finished; you can start again at once.',
        'Your session is kept in the desktop keyring, so the next start signs you in without the browser.',
      ],
    },
    nb: {
      title: 'Innlogging og første oppsett',
      intro: 'Den første siden du ser: logg inn med Ombrix-kontoen din for å begynne å chatte.',
      sections: [
        {
          heading: 'Logg inn med Ombrix',
          body:
            'Trykk «Logg inn med Ombrix». Nettleseren åpner innloggingssiden til Ombrix, og når du er logget inn der, sender nettleseren resultatet tilbake til programmet. Passordet skriver du aldri inn i selve programmet.',
        },
        {
          heading: 'Opprett en konto',
          body: 'Har du ikke konto ennå? Lenken under knappen åpner registreringssiden på ombrix.no i nettleseren.',
        },
        {
          heading: 'Velg språk og tema',
          body: 'Knappene øverst bytter mellom norsk og engelsk og mellom mørkt og lyst tema før du logger inn.',
        },
      ],
      tips: [
        'Trykk Avbryt hvis nettleservinduet ble lukket før du var ferdig, så kan du starte på nytt med en gang.',
        'Økten lagres i skrivebordets nøkkelring, så neste oppstart logger deg inn uten nettleseren.',
      ],
    },
  },
  {
    route: '/welcome',
    icon: 'sparkles',
    manualGroup: 'getting-started',
    manualOrder: 110,
    en: {
      title: 'Welcome wizard',
      intro: 'After your first sign-in you choose how to pay before the chat opens.',
      sections: [
        {
          heading: 'Choose payment mode',
          body:
            '• Tarvo Credits: a prepaid balance pays for every model, with no provider accounts needed.\n' +
            '• Own API keys: your own provider keys pay the providers directly.',
        },
        {
          heading: 'What do you get?',
          body: 'Your Ombrix account gives you a dashboard at ombrix.no with usage, savings and climate figures, prepaid credits with no monthly fee and the option to bring your own keys.',
        },
        {
          heading: 'Finish and get going',
          body: 'Press Continue. Your choice is saved with your account and the chat opens. You can switch later under Settings → Payment method.',
        },
      ],
    },
    nb: {
      title: 'Velkomstveiviser',
      intro: 'Etter første innlogging velger du hvordan du vil betale før chatten åpnes.',
      sections: [
        {
          heading: 'Velg betalingsmåte',
          body:
            '• Tarvo-kreditter: en forhåndsbetalt saldo dekker alle modeller, og du trenger ingen kontoer hos leverandørene.\n' +
            '• Egne API-nøkler: dine egne nøkler betaler leverandørene direkte.',
        },
        {
          heading: 'Hva får du?',
          body: 'Med Ombrix-kontoen får du et dashbord på ombrix.no med bruk, besparelser og klimatall, forhåndsbetalte kreditter uten månedsavgift og muligheten til å bruke egne nøkler.',
        },
        {
          heading: 'Fullfør og kom i gang',
          body: 'Trykk Fortsett. Valget lagres på kontoen din, og chatten åpnes. Du kan bytte senere under Innstillinger → Betalingsmåte.',
        },
      ],
    },
  },
  {
    route: '/chat',
    icon: 'message-square',
    manualGroup: 'main-app',
    manualOrder: 200,
    en: {
      title: 'Chat — your main workspace',
      intro: 'Talk to the model of your choice. Your conversations are listed on the left and synced with your account.',
      sections: [
        {
          heading: 'Send a message',
          body:
            'Type in the box at the bottom and press Enter; Shift+Enter adds a line. The answer streams in. Attach text files with the paperclip, by dropping them on the page or by pasting a file path.',
        },
        {
          heading: 'Switch models',
          body: 'Choose the model in the drop-down at the top. The choice applies to the next message, so one conversation can use several models.',
        },
        {
          heading: 'Token Budget slider',
          body: 'The slider under the box runs from Saving (1, strongest compression) to Performance (5, fastest). 3 is the balanced default. It only matters through the Ombrix proxy.',
        },
        {
          heading: 'Quick commands',
          body: 'The Commands button puts a ready instruction in front of your text: brief or detailed answer, bullet points, code only, explain simply, translate, summarize or fix grammar.',
        },
        {
          heading: 'Savings ticker and memory graph',
          body:
            'The top bar shows the tokens and money saved in this conversation and, for your account, the energy, water, CO₂ and compute saved. The thin graph above the box shows QUARN\'s memory per turn.',
        },
        {
          heading: 'Recall badge',
          body: 'When QUARN brings back something from earlier in the conversation, the answer shows a recall badge. Click it to see the memories and the keywords they matched.',
        },
      ],
      shortcuts: [
        { keys: 'Ctrl+N', description: 'New conversation' },
        { keys: 'Enter', description: 'Send message' },
        { keys: 'Shift+Enter', description: 'New line without sending' },
        { keys: 'Esc', description: 'Close open menus' },
        { keys: 'Alt+T', description: 'Open QuickChat overlay' },
        { keys: 'F1', description: 'Help for this page' },
      ],
      related: ['/knowledge', '/credit-balance', '/settings'],
    },
    nb: {
      title: 'Chat — arbeidsflaten din',
      intro: 'Snakk med modellen du velger. Samtalene dine ligger til venstre og synkroniseres med kontoen din.',
      sections: [
        {
          heading: 'Send en melding',
          body:
            'Skriv i feltet nederst og trykk Enter; Shift+Enter gir ny linje. Svaret kommer fortløpende. Legg ved tekstfiler med bindersen, ved å slippe dem på siden eller ved å lime inn en filsti.',
        },
        {
          heading: 'Bytt modell',
          body: 'Velg modell i nedtrekkslisten øverst. Valget gjelder neste melding, så én samtale kan bruke flere modeller.',
        },
        {
          heading: 'Token-budsjettet',
          body: 'Glidebryteren under feltet går fra Sparing (1, hardest komprimering) til Ytelse (5, raskest). 3 er det balanserte standardvalget. Den har bare betydning gjennom Ombrix-proxyen.',
        },
        {
          heading: 'Hurtigkommandoer',
          body: 'Kommandoer-knappen setter en ferdig instruksjon foran teksten din: kort eller utfyllende svar, punktliste, bare kode, forklar enkelt, oversett, oppsummer eller rett grammatikken.',
        },
        {
          heading: 'Besparelser og minnegraf',
          body:
            'Linjen øverst viser sparte tokens og penger i denne samtalen og, for hele kontoen, spart energi, vann, CO₂ og regnetid. Den tynne grafen over feltet viser QUARN-minnet per tur.',
        },
        {
          heading: 'Recall-merket',
          body: 'Når QUARN henter fram noe fra tidligere i samtalen, får svaret et recall-merke. Klikk på det for å se minnene og nøkkelordene de traff på.',
        },
      ],
      shortcuts: [
        { keys: 'Ctrl+N', description: 'Ny samtale' },
        { keys: 'Enter', description: 'Send meldingen' },
        { keys: 'Shift+Enter', description: 'Ny linje uten å sende' },
        { keys: 'Esc', description: 'Lukk åpne menyer' },
        { keys: 'Alt+T', description: 'Åpne QuickChat' },
        { keys: 'F1', description: 'Hjelp for denne siden' },
      ],
      related: ['/knowledge', '/credit-balance', '/settings'],
    },
  },
  {
    route: '/dashboard',
    icon: 'layout-dashboard',
    manualGroup: 'main-app',
    manualOrder: 210,
    en: {
      title: 'Dashboard',
      intro: 'An overview of your balance, usage, savings and environmental effect, from your Ombrix account.',
      sections: [
        {
          heading: 'Balance card',
          body: 'Your credit balance in your currency, with the amount in USD beside it. Beside it: the number of API keys on your account and this month\'s savings in per cent.',
        },
        {
          heading: 'Usage this month',
          body:
            '• Usage of the last 30 days in USD, day by day.\n' +
            '• Saved today, this month and in total, and the tokens of this month.\n' +
            '• Cost this month with and without Ombrix, and the energy, CO₂, water and GPU time saved.',
        },
        {
          heading: 'Shortcuts',
          body: 'Buy credits opens the payment dialog. The figures follow your sync frequency; the refresh button in the title bar reads them again at once.',
        },
      ],
      related: ['/credit-balance', '/analytics', '/profile'],
    },
    nb: {
      title: 'Dashbord',
      intro: 'En oversikt over saldo, bruk, besparelser og miljøeffekt, hentet fra Ombrix-kontoen din.',
      sections: [
        {
          heading: 'Saldokortet',
          body: 'Kredittsaldoen i valutaen din, med beløpet i USD ved siden av. Ved siden av ligger antall API-nøkler på kontoen og månedens besparelse i prosent.',
        },
        {
          heading: 'Bruk denne måneden',
          body:
            '• Bruken de siste 30 dagene i USD, dag for dag.\n' +
            '• Spart i dag, denne måneden og totalt, og tokens denne måneden.\n' +
            '• Månedens kostnad med og uten Ombrix, og spart energi, CO₂, vann og GPU-tid.',
        },
        {
          heading: 'Snarveier',
          body: 'Kjøp kreditter åpner betalingsdialogen. Tallene følger synkroniseringsfrekvensen din, og oppdateringsknappen i tittellinjen henter dem på nytt med en gang.',
        },
      ],
      related: ['/credit-balance', '/analytics', '/profile'],
    },
  },
  {
    route: '/credit-balance',
    icon: 'wallet',
    manualGroup: 'economy',
    manualOrder: 300,
    en: {
      title: 'Balance and buying credits',
      intro: 'Your credit balance, how to top it up and what you have used.',
      sections: [
        {
          heading: 'Balance types',
          body:
            '• Purchased credits: what you have bought. Unspent purchased credit can be refunded.\n' +
            '• Bonus credits: free credits that come with a new account or a campaign. They are used like purchased credits.',
        },
        {
          heading: 'Buy credits',
          body: 'Buy credits opens a dialog where you choose the amount. The payment itself opens at ombrix.no in your browser; the new balance shows when it is done.',
        },
        {
          heading: 'Refunds',
          body: 'Unspent purchased credit can be refunded from this page. Bonus credits cannot be refunded.',
        },
        {
          heading: 'Low balance',
          body: 'The balance changes colour as it runs low, and a banner in the chat warns you. At zero, chat through the proxy stops until you top up or switch to your own API key.',
        },
      ],
      tips: [
        'With auto top-up switched on, credits are bought for you when the balance falls below the level shown beside the switch.',
        'The usage summary shows what you have spent, the tokens used and the average cost per chat.',
      ],
      related: ['/dashboard', '/profile'],
    },
    nb: {
      title: 'Saldo og kjøp av kreditter',
      intro: 'Kredittsaldoen din, hvordan du fyller på, og hva du har brukt.',
      sections: [
        {
          heading: 'Typer saldo',
          body:
            '• Kjøpte kreditter: det du har betalt for. Ubrukt kjøpt kreditt kan refunderes.\n' +
            '• Bonuskreditter: gratis kreditter som følger med en ny konto eller en kampanje. De brukes på samme måte som kjøpte kreditter.',
        },
        {
          heading: 'Kjøp kreditter',
          body: 'Kjøp kreditter åpner en dialog der du velger beløp. Selve betalingen åpnes på ombrix.no i nettleseren, og den nye saldoen vises når den er fullført.',
        },
        {
          heading: 'Refusjon',
          body: 'Ubrukt kjøpt kreditt kan refunderes fra denne siden. Bonuskreditter refunderes ikke.',
        },
        {
          heading: 'Lav saldo',
          body: 'Saldoen skifter farge når den begynner å bli lav, og et banner i chatten varsler deg. På null stopper chatten gjennom proxyen til du fyller på eller bytter til egen API-nøkkel.',
        },
      ],
      tips: [
        'Når automatisk påfylling er slått på, kjøpes det kreditter for deg når saldoen faller under nivået som står ved bryteren.',
        'Bruksoversikten viser hva du har brukt, antall tokens og gjennomsnittlig kostnad per chat.',
      ],
      related: ['/dashboard', '/profile'],
    },
  },
  {
    route: '/profile',
    icon: 'user',
    manualGroup: 'main-app',
    manualOrder: 220,
    en: {
      title: 'Profile and account',
      intro: 'Who you are signed in as, and how the app keeps your figures up to date.',
      sections: [
        {
          heading: "What's shown",
          body: 'Your name, e-mail, member ID and member-since date, your credit balance and your status in the TarvoAgent programme.',
        },
        {
          heading: 'Refresh',
          body: 'The refresh button reads your profile from ombrix.no again. The sync frequency decides how often balance and page figures are read on their own: live on every focus, hourly, daily or only when you ask.',
        },
        {
          heading: "Open the maker's site",
          body: 'Changes to the account itself, such as your name or password, are made on your profile page at ombrix.no, which opens in your browser.',
        },
        {
          heading: 'Log out',
          body: 'Log out ends the session on this computer after you confirm. Your local conversations and documents stay.',
        },
      ],
      related: ['/credit-balance', '/dashboard'],
    },
    nb: {
      title: 'Profil og konto',
      intro: 'Hvem du er logget inn som, og hvordan programmet holder tallene dine oppdatert.',
      sections: [
        {
          heading: 'Hva som vises',
          body: 'Navn, e-post, medlems-ID og dato for når du ble medlem, kredittsaldoen og statusen din i TarvoAgent-programmet.',
        },
        {
          heading: 'Oppdater',
          body: 'Oppdateringsknappen henter profilen fra ombrix.no på nytt. Synkroniseringsfrekvensen bestemmer hvor ofte saldo og tall hentes av seg selv: hver gang vinduet får fokus, hver time, hver dag eller bare når du ber om det.',
        },
        {
          heading: 'Åpne nettsiden til Ombrix',
          body: 'Endringer i selve kontoen, for eksempel navn eller passord, gjør du på profilsiden din på ombrix.no, som åpnes i nettleseren.',
        },
        {
          heading: 'Logg ut',
          body: 'Logg ut avslutter økten på denne maskinen når du har bekreftet. Samtalene og dokumentene dine blir liggende lokalt.',
        },
      ],
      related: ['/credit-balance', '/dashboard'],
    },
  },
  {
    route: '/knowledge',
    icon: 'book-open',
    manualGroup: 'knowledge',
    manualOrder: 400,
    en: {
      title: 'Knowledge Base',
      intro: 'Reference documents kept as text on this computer. Pinned documents go with every message.',
      sections: [
        {
          heading: 'Upload documents',
          body: 'Upload Document takes .txt, .md, .json, .csv, .log and .pdf files. Text is taken out of PDF files; scanned PDFs without a text layer cannot be read.',
        },
        {
          heading: 'Pin documents',
          body: 'Pin a document to send its text with every message, in every conversation. The page shows the estimated tokens of everything pinned.',
        },
        {
          heading: 'Add URL',
          body: 'Add URL fetches a public https page and keeps its readable text. Bookmarks lets you pick an address from your Chrome or Edge bookmarks.',
        },
        {
          heading: 'Delete documents',
          body: 'Delete removes a document from this computer. Open a document first to preview the text the model sees.',
        },
      ],
      tips: ['Pinned text counts towards every message, so pin only what you need right now.'],
      related: ['/chat'],
    },
    nb: {
      title: 'Kunnskapsbase',
      intro: 'Referansedokumenter lagret som tekst på denne maskinen. Festede dokumenter sendes med hver melding.',
      sections: [
        {
          heading: 'Last opp dokumenter',
          body: 'Last opp dokument tar filer av typen .txt, .md, .json, .csv, .log og .pdf. Teksten hentes ut av PDF-filer, men skannede PDF-er uten tekstlag kan ikke leses.',
        },
        {
          heading: 'Fest dokumenter',
          body: 'Fest et dokument for å sende teksten med hver melding, i alle samtaler. Siden viser omtrent hvor mange tokens alt det festede utgjør.',
        },
        {
          heading: 'Legg til URL',
          body: 'Legg til URL henter en offentlig https-side og lagrer den lesbare teksten. Med Bokmerker velger du en adresse blant Chrome- eller Edge-bokmerkene dine.',
        },
        {
          heading: 'Slett dokumenter',
          body: 'Slett fjerner et dokument fra denne maskinen. Åpne dokumentet først for å se teksten modellen får.',
        },
      ],
      tips: ['Festet tekst teller med i hver melding, så fest bare det du trenger akkurat nå.'],
      related: ['/chat'],
    },
  },
  {
    route: '/analytics',
    icon: 'bar-chart-3',
    manualGroup: 'main-app',
    manualOrder: 230,
    en: {
      title: 'Token Analytics',
      intro: 'What the proxy saved you over a period you choose, with the figures of your Ombrix account.',
      sections: [
        {
          heading: 'Top cards',
          body:
            '• Total spent, your savings and the Ombrix share of them.\n' +
            '• Tokens saved, gross savings and the average recall per turn.',
        },
        {
          heading: 'Charts',
          body: 'The scaling proof draws the context size of your open conversation against what a client without QUARN would send. Below it: compression over time and your most active conversations.',
        },
      ],
      tips: ['Choose the period with the buttons at the top; the charts need at least two data points.'],
      related: ['/dashboard', '/reports/total'],
    },
    nb: {
      title: 'Token-analyse',
      intro: 'Hva proxyen har spart deg i en periode du velger, med tallene fra Ombrix-kontoen din.',
      sections: [
        {
          heading: 'Kortene øverst',
          body:
            '• Totalt brukt, besparelsen din og andelen Ombrix tar av den.\n' +
            '• Sparte tokens, brutto besparelse og gjennomsnittlig recall per tur.',
        },
        {
          heading: 'Grafer',
          body: 'Skaleringsbeviset tegner kontekststørrelsen i den åpne samtalen mot det en klient uten QUARN ville sendt. Under det: komprimering over tid og de mest aktive samtalene dine.',
        },
      ],
      tips: ['Velg periode med knappene øverst; grafene trenger minst to datapunkter.'],
      related: ['/dashboard', '/reports/total'],
    },
  },
  {
    route: '/lab',
    icon: 'flask-conical',
    manualGroup: 'main-app',
    manualOrder: 240,
    en: {
      title: 'Tarvo Lab',
      intro: 'Tests built into the app that measure the Ombrix proxy with your own account. You can read the source of each before you run it.',
      sections: [
        {
          heading: 'Scalability test',
          body: 'The O(1) token-bounded proof runs a 30-turn conversation and checks that the tokens sent to the model stay bounded while the history grows. The memory bounds proof checks the engine\'s own state.',
        },
        {
          heading: 'Recall accuracy test',
          body: 'Plants eight facts, adds filler turns and asks about each fact. It passes when at least 75 % come back correctly.',
        },
        {
          heading: 'Interpreting results',
          body:
            '• The verdict says whether the test passed, with the key figure.\n' +
            '• The chart and the metrics show each turn; the output shows every step.\n' +
            '• Live tests make real model calls and cost a little credit. Earlier runs are listed under the test and can be exported as JSON.',
        },
      ],
      related: ['/settings'],
    },
    nb: {
      title: 'Tarvo Lab',
      intro: 'Tester bygd inn i programmet som måler Ombrix-proxyen med din egen konto. Du kan lese kildekoden til hver test før du kjører den.',
      sections: [
        {
          heading: 'Skaleringstest',
          body: 'O(1) token-bevis kjører en samtale på 30 turer og sjekker at antallet tokens som sendes til modellen, holder seg begrenset mens historikken vokser. Minne-bounds-beviset sjekker motorens egen tilstand.',
        },
        {
          heading: 'Test av recall-nøyaktighet',
          body: 'Planter åtte fakta, legger inn fyllprat og spør om hvert faktum. Testen består når minst 75 % kommer riktig tilbake.',
        },
        {
          heading: 'Tolke resultatene',
          body:
            '• Konklusjonen sier om testen bestod, med nøkkeltallet.\n' +
            '• Grafen og måltallene viser hver tur, og utskriften viser hvert steg.\n' +
            '• Live-tester gjør ekte modellkall og koster litt kreditt. Tidligere kjøringer vises under testen og kan eksporteres som JSON.',
        },
      ],
      related: ['/settings'],
    },
  },
];
