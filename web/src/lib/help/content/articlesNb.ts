// Hjelpeartiklene på norsk bokmål.
import type { ArticleTexts } from './articleSlots';

export const ARTICLES_NB: ArticleTexts = {
  'getting-started-100': {
    title: 'Hva er Tarvoline?',
    body:
      'Tarvoline er et skrivebordsprogram for samtaler med store språkmodeller som GPT, Claude, Gemini og Mistral.\n' +
      'Du kan chatte på to måter:\n' +
      '• Gjennom Ombrix-proxyen. Der komprimerer QUARN-motoren lange samtaler, bruken trekkes fra en forhåndsbetalt kredittsaldo, og hvert svar viser hva du sparte.\n' +
      '• Rett mot en modelleverandør med din egen API-nøkkel.\n' +
      'Rundt chatten finner du en kunnskapsbase med festede dokumenter, en samtalehistorikk som synkroniseres med Ombrix-kontoen din, rapporter om kostnader og klimatall, en lab med proxytester og denne brukerhåndboken. Programmet finnes på norsk og engelsk.',
  },
  'getting-started-110': {
    title: 'Første innlogging',
    body:
      'Trykk «Logg inn med Ombrix». Nettleseren åpner innloggingssiden til Ombrix, og når du er logget inn der, sender nettleseren resultatet tilbake til programmet på denne maskinen. Du skriver aldri passordet ditt inn i selve programmet.\n' +
      'Har du ikke konto ennå? Lenken under knappen tar deg til ombrix.no, der du kan opprette en.\n' +
      'Etter første innlogging velger du hvordan du vil betale: Tarvo-kreditter eller egne API-nøkler. Valget kan endres senere under Innstillinger.\n' +
      'Økten lagres i skrivebordets nøkkelring (Secret Service, for eksempel GNOME Keyring eller KWallet), så neste gang logges du inn uten å gå via nettleseren.',
  },
  'getting-started-120': {
    title: 'Slik er skjermbildet bygd opp',
    body:
      'Vinduet har sin egen ramme:\n' +
      '• Tittellinjen: saldoen din (klikk for å åpne saldosiden) med en oppdateringsknapp, hjelp for siden (F1), logg ut, tema, språk, valuta og vindusknappene. Dra i det tomme feltet for å flytte vinduet, og dobbeltklikk for å maksimere.\n' +
      '• Menylinjen: Fil, Rediger, Vis, Innstillinger og Hjelp, med hurtigtaster.\n' +
      '• Sidepanelet: sidene i programmet. Det kan slås sammen, og på chatsiden ligger samtalelisten der i stedet.\n' +
      '• Statuslinjen nederst og bannere: tilkobling, oppdateringer, ventende synkronisering og beskjeder om kontoen.',
  },
  'chat-200': {
    title: 'Sende meldinger',
    body:
      'Skriv i meldingsfeltet nederst på chatsiden og trykk Enter for å sende. Shift+Enter gir ny linje.\n' +
      'Svaret kommer fortløpende mens det skrives. Den første meldingen starter en ny samtale som får navn etter de første ordene, og etter den femte meldingen foreslås en kort tittel automatisk. Ctrl+N eller knappen for ny samtale starter en ny.\n' +
      'Tekstfiler kan legges ved med bindersknappen, ved å slippe dem på siden eller ved å lime inn en filsti i feltet.\n' +
      'Høyreklikk på en samtale i listen for å gi den nytt navn, eksportere den som JSON-fil eller slette den.',
  },
  'chat-210': {
    title: 'Hurtigkommandoer',
    body:
      'Kommandoer-knappen ved siden av meldingsfeltet har ferdige instruksjoner som settes foran det du skriver:\n' +
      '• Kort svar, Utfyllende svar og Punktliste styrer lengden og formen på svaret.\n' +
      '• Bare kode og Forklar enkelt passer til programmering og nye temaer.\n' +
      '• Oversett til engelsk, Oversett til norsk, Oppsummer og Rett grammatikken brukes på tekst du limer inn.\n' +
      'Velg en kommando, skriv eller lim inn teksten etter den, og send som vanlig. Den samme menyen finnes i QuickChat.',
  },
  'chat-220': {
    title: 'Recall-merket og QUARN-minnet',
    body:
      'Når du chatter gjennom Ombrix-proxyen, holder QUARN-motoren et kompakt minne av samtalen i stedet for å sende alt på nytt hver gang. Henter den fram noe fra tidligere i samtalen, får svaret et merke, for eksempel «QUARN hentet frem 2 minner».\n' +
      'Klikk på merket for å se hvilke minner som ble brukt, hvilke nøkkelord de traff på og teksten som ble hentet.\n' +
      'Den tynne grafen over meldingsfeltet viser minnebruken per tur. En flat linje betyr at samtalen ikke lenger blir dyrere for hver melding. I direktemodus er det ingen recall.',
  },
  'models-300': {
    title: 'Bytte AI-modell',
    body:
      'Velg modell i nedtrekkslisten øverst på chatsiden. Der ligger favorittene dine, modellene du har brukt nylig og alle modellene kontoen din har tilgang til.\n' +
      'En modell som ikke kan brukes akkurat nå, er merket med årsaken, for eksempel at du mangler API-nøkkel for den leverandøren i modus for egne nøkler.\n' +
      'Valget gjelder neste melding, så én samtale kan bruke flere modeller. Under Innstillinger → Modeller kan du stjernemerke favoritter og skjule modeller du aldri bruker. Dette lagres på Ombrix-kontoen din.',
  },
  'models-310': {
    title: 'Betalingsmåter: Tarvo-kreditter eller egen nøkkel',
    body:
      'Du kan betale for Tarvoline på to måter:\n' +
      '• Tarvo-kreditter: en forhåndsbetalt saldo kjøpt hos Ombrix betaler for hvert kall. Du trenger ingen kontoer hos leverandørene, og alle meldinger går gjennom proxyen med QUARN-komprimering.\n' +
      '• Egen nøkkel: dine egne nøkler fra OpenAI, Anthropic, Google eller Mistral betaler leverandørene. Går trafikken via Tarvo, komprimerer proxyen fortsatt, og Ombrix tar bare en andel av det du sparer. Sendes den rett til leverandøren, får du verken komprimering, besparelsestall eller tillitsvurdering.\n' +
      'Bytt under Innstillinger → Betalingsmåte.',
  },
  'savings-400': {
    title: 'Token-budsjettet',
    body:
      'Glidebryteren under meldingsfeltet bestemmer hvor hardt QUARN komprimerer, fra Sparing til venstre til Ytelse til høyre:\n' +
      '• 1: størst komprimering og størst besparelse, med litt lengre svartid.\n' +
      '• 3: balansert, anbefalt standardvalg.\n' +
      '• 5: best ytelse, de raskeste svarene med minimal komprimering.\n' +
      'Nivået sendes med hver melding og kan endres mellom meldingene. Det virker bare gjennom Ombrix-proxyen.',
  },
  'savings-410': {
    title: 'Slik sparer QUARN tokens',
    body:
      'En vanlig chatklient sender hele samtalen til modellen ved hver melding, så hvert svar koster mer enn det forrige. QUARN, motoren i Ombrix-proxyen, komprimerer historikken underveis og holder et minne av samtalen, der tidligere fakta hentes fram når de trengs. Konteksten modellen ser, holder seg omtrent like stor.\n' +
      'Resultatet ser du tre steder: under hvert svar (sparte tokens og penger), øverst på chatsiden (besparelsen i denne samtalen) og i totalene for kontoen. Uten besparelse betaler du ikke noe gebyr for bruk med egen nøkkel.',
  },
  'knowledge-base-500': {
    title: 'Laste opp dokumenter',
    body:
      'Kunnskapsbasen tar vare på referansedokumenter som ren tekst på denne maskinen.\n' +
      '• Last opp dokument: velg filer av typen .txt, .md, .json, .csv, .log eller .pdf. Teksten hentes ut av PDF-filer, men skannede PDF-er uten tekstlag kan ikke leses.\n' +
      '• Legg til URL: henter en offentlig https-side og lagrer den lesbare teksten (opptil 50 000 tegn).\n' +
      '• Bokmerker: velg en adresse blant Chrome- eller Edge-bokmerkene på denne maskinen.\n' +
      'Hvert dokument viser omtrent hvor mange tokens det utgjør. Åpne det for å se den lagrede teksten, eller slett det når du ikke trenger det lenger.',
  },
  'knowledge-base-510': {
    title: 'Feste dokumenter som kontekst',
    body:
      'Fest et dokument for å ta det med i alle samtaler: teksten sendes som bakgrunn for modellen sammen med hver melding, helt til du løsner det igjen.\n' +
      'Siden viser hvor mange tokens de festede dokumentene utgjør til sammen. Festet tekst teller med i hver melding du sender, så fest bare det du trenger nå, og løsne resten.\n' +
      'Gjennom Ombrix-proxyen merkes den festede teksten slik at QUARN lar den være urørt i stedet for å komprimere den bort.',
  },
  'lab-600': {
    title: 'Skaleringstester',
    body:
      'Tarvo Lab kjører målinger mot Ombrix-proxyen med din egen konto, så du kan etterprøve påstandene selv.\n' +
      'O(1) token-bevis sender en samtale på 30 turer der historikken hele tiden vokser, og sjekker at antallet tokens QUARN sender til modellen, holder seg innenfor en fast grense. Minne-bounds-beviset sjekker at også motorens egen tilstand holder seg begrenset.\n' +
      'Hver kjøring viser utskriften fortløpende og deretter en konklusjon, en graf og tallene. Live-tester gjør ekte modellkall og koster litt kreditt. Du kan lese kildekoden til hver test før du kjører den.',
  },
  'lab-610': {
    title: 'Test av recall-nøyaktighet',
    body:
      'Testen av recall-nøyaktighet i Tarvo Lab sjekker om QUARN husker det du har fortalt.\n' +
      'Den planter åtte fakta tidlig i en samtale, legger inn seks turer med fyllprat og spør deretter om hvert faktum. Et svar som inneholder det forventede, regnes som husket. Testen består når minst 75 % av faktaene kommer tilbake.\n' +
      'Resultatet viser hvert spørsmål med svaret og recall-tallet for den turen. En kjøring tar omtrent ett minutt og gjør rundt tjue ekte modellkall.',
  },
  'analytics-700': {
    title: 'Forstå analysesidene',
    body:
      'To sider viser hvordan bruken din utvikler seg:\n' +
      '• Dashbord: saldoen, bruken denne måneden og snarveier til sidene du bruker mest.\n' +
      '• Token-analyse: tokens og penger proxyen har spart i en periode du velger, med grafer. Øverst ligger skaleringsbeviset, som tegner kontekststørrelsen i den åpne samtalen mot det en klient uten QUARN ville sendt.\n' +
      'Tallene kommer fra Ombrix-kontoen din og oppdateres etter synkroniseringsfrekvensen du har valgt, eller når du trykker på oppdateringsknappen i tittellinjen.',
  },
  'settings-800': {
    title: 'Konto og API-nøkler',
    body:
      'Kontoen din er den du logger inn med på ombrix.no. Nøkkelen programmet bruker mot Ombrix-proxyen, hentes automatisk fra kontoen, så du trenger aldri lime den inn selv.\n' +
      'Betaler du med egne nøkler, legger du dem inn under Innstillinger → Leverandører eller på siden Mine API-nøkler. En nøkkel sjekkes når du legger den til, og kan trekkes tilbake når som helst.\n' +
      'Innloggingstokener og nøklene som lagres på denne maskinen, ligger i skrivebordets nøkkelring via Secret Service, aldri i programmets database eller som ren tekst. Ombrix lagrer en kryptert kopi, slik at nøklene følger kontoen din.',
  },
  'settings-810': {
    title: 'Tema, språk og utseende',
    body:
      'I tittellinjen bytter du mellom mørkt og lyst tema, mellom norsk og engelsk, og mellom valutaene NOK, USD, SEK, DKK og EUR. Alle beløp regnes om fra USD etter dagens kurser.\n' +
      'Under Innstillinger → Utseende finner du de samme valgene, i tillegg til «Auto» for valuta (den følger språket) og en bryter for besparelsesboksen under svarene.\n' +
      'Så lenge du er logget inn, lagres tema, språk og valuta på Ombrix-kontoen din, så de følger deg til en annen maskin.',
  },
  'profile-900': {
    title: 'Profilen din',
    body:
      'Profilsiden viser kontoen du er logget inn med: navn, e-post, medlems-ID og hvor lenge du har vært medlem, kredittsaldoen og statusen din i TarvoAgent-programmet.\n' +
      'Trykk på oppdater for å hente de nyeste tallene fra ombrix.no. Her velger du også hvor ofte programmet oppdaterer saldo og tall på sidene: fortløpende hver gang vinduet får fokus, hver time, hver dag eller bare når du ber om det.\n' +
      'Vil du endre selve kontoen, for eksempel navn eller passord, åpner du profilen din på ombrix.no.',
  },
  'profile-910': {
    title: 'Logge ut',
    body:
      'Bruk logg ut-knappen i tittellinjen eller nederst i sidepanelet, og bekreft.\n' +
      'Når du logger ut, avsluttes økten: innloggingstokenene og proxynøkkelen fjernes fra skrivebordets nøkkelring, og programmet går tilbake til innloggingssiden.\n' +
      'Samtalene, kunnskapsdokumentene og innstillingene blir liggende i den lokale databasen på denne maskinen. Logger du inn igjen med samme konto, er alt der som før. Logger du inn med en annen konto, starter den med sin egen historikk.',
  },
  'quickchat-1000': {
    title: 'Bruke QuickChat (Alt+T)',
    body:
      'QuickChat er et lite vindu som ligger over andre vinduer, for et raskt spørsmål uten at du må forlate det du holder på med.\n' +
      '• Trykk Alt+T for å åpne det, og Alt+T igjen eller Esc for å skjule det.\n' +
      '• Skriv spørsmålet og trykk Enter. Svaret vises når det er ferdig.\n' +
      '• «Åpne i hovedvinduet» fortsetter samtalen i den vanlige chatten.\n' +
      'Hvert spørsmål lagres som en egen samtale merket med ⚡. Alt+T virker i X11-økter; under Wayland kan programmet ikke registrere globale hurtigtaster.',
  },
  'troubleshooting-1100': {
    title: 'Tilkoblingsproblemer',
    body:
      'Mister programmet forbindelsen, vises et banner, og programmet prøver igjen hvert 30. sekund og hver gang vinduet får fokus. Endringer i historikken legges i en lokal kø og sendes når forbindelsen er tilbake; sidepanelet (på chatsiden statuslinjen) viser hvor mange som venter.\n' +
      'Blir banneret stående:\n' +
      '• Sjekk at maskinen når ombrix.no i en nettleser.\n' +
      '• En proxyserver hentes fra de vanlige proxy-miljøvariablene.\n' +
      '• Innloggingen krever at nettleseren når programmet på 127.0.0.1, port 19847. En lokal brannmur må slippe det gjennom.',
  },
  'troubleshooting-1110': {
    title: 'Trege svar',
    body:
      'Svarene tar lengre tid når det er mer å lese:\n' +
      '• Svært lange samtaler: start en ny når temaet skifter.\n' +
      '• Festede dokumenter sendes med hver melding, så løsne dem du ikke trenger.\n' +
      '• Budsjettnivå 1 komprimerer hardest og gir litt lengre svartid. Prøv 3 eller 5.\n' +
      '• Noen modeller er tregere enn andre. Prøv en raskere.\n' +
      'Kommer det ikke noe svar innen 120 sekunder, slutter programmet å vente og sier fra. Et banner om ratebegrensning forteller hvor lenge du må vente før neste melding.',
  },
  'troubleshooting-1120': {
    title: 'Besparelsestall mangler',
    body:
      'Det er Ombrix-proxyen som rapporterer besparelsene, så de finnes bare for meldinger som går gjennom den. I direktemodus (egen nøkkel, sendt rett til leverandøren) har svarene ingen besparelser, og chatsiden sier fra om det.\n' +
      'Korte samtaler sparer lite; QUARN lønner seg etter hvert som historikken vokser.\n' +
      'Totalene for kontoen hentes fra ombrix.no og følger synkroniseringsfrekvensen. Ser de utdaterte ut, trykker du på oppdateringsknappen i tittellinjen. Raske spørsmål i QuickChat går ikke via chatsiden og viser ingen besparelse per svar.',
  },
  'troubleshooting-1130': {
    title: 'QuickChat vises ikke',
    body:
      'Alt+T er en global hurtigtast som programmet registrerer når det starter:\n' +
      '• Den virker i X11-økter. Under Wayland finnes ingen global hurtigtast, så QuickChat kan ikke hentes fram; bruk chatsiden i stedet.\n' +
      '• Et annet program kan allerede bruke Alt+T. Lukk det eller gi det en annen hurtigtast, og start Tarvoline på nytt.\n' +
      '• Er vinduet åpent, men har mistet fokus, trykker du Alt+T to ganger: én gang for å skjule det og én gang for å hente det fram igjen.\n' +
      'Ikonet i systemstatusfeltet vises bare der skrivebordet har et slikt felt. Verktøytipset viser besparelsene dine, men ikonet åpner ikke QuickChat.',
  },
};
